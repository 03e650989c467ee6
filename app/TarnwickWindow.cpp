#include "app/TarnwickWindow.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>
#include <array>
#include <utility>

#include "app/WindowPlacement.h"
#include "core/SystemKeychain.h"
#include "ui/ContentView.h"
#include "ui/CopyableTableView.h"

namespace tarnwick {

namespace {

using EditCommand = TarnwickWindow::EditCommand;

// The grid that holds the focus widget, if any.
CopyableTableView* gridOf(QWidget* focus) {
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<CopyableTableView*>(w))
            return grid;
    }
    return nullptr;
}

bool clipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

bool lineEditCan(const QLineEdit* line, EditCommand command) {
    // A password field never gives its text away, but may still be typed into.
    const bool revealsText = line->echoMode() == QLineEdit::Normal;
    const bool editable = !line->isReadOnly();
    switch (command) {
        case EditCommand::Undo:
            return editable && line->isUndoAvailable();
        case EditCommand::Redo:
            return editable && line->isRedoAvailable();
        case EditCommand::Cut:
            return editable && revealsText && line->hasSelectedText();
        case EditCommand::Copy:
            return revealsText && line->hasSelectedText();
        case EditCommand::Paste:
            return editable && clipboardHasText();
        case EditCommand::Delete:
            return editable && line->hasSelectedText();
        case EditCommand::SelectAll:
            return !line->text().isEmpty();
    }
    return false;
}

// QPlainTextEdit and QTextEdit share their editing slots but no base class that has them.
template <typename Editor>
bool textEditorCan(const Editor* editor, EditCommand command) {
    const bool editable = !editor->isReadOnly();
    const bool selected = editor->textCursor().hasSelection();
    const QTextDocument* document = editor->document();
    switch (command) {
        case EditCommand::Undo:
            return editable && document->isUndoAvailable();
        case EditCommand::Redo:
            return editable && document->isRedoAvailable();
        case EditCommand::Cut:
        case EditCommand::Delete:
            return editable && selected;
        case EditCommand::Copy:
            return selected;
        case EditCommand::Paste:
            return editor->canPaste();
        case EditCommand::SelectAll:
            return !document->isEmpty();
    }
    return false;
}

template <typename Editor>
void runOnTextEditor(Editor* editor, EditCommand command) {
    switch (command) {
        case EditCommand::Undo:
            editor->undo();
            break;
        case EditCommand::Redo:
            editor->redo();
            break;
        case EditCommand::Cut:
            editor->cut();
            break;
        case EditCommand::Copy:
            editor->copy();
            break;
        case EditCommand::Paste:
            editor->paste();
            break;
        case EditCommand::Delete:
            editor->textCursor().removeSelectedText();
            break;
        case EditCommand::SelectAll:
            editor->selectAll();
            break;
    }
}

void runOnLineEdit(QLineEdit* line, EditCommand command) {
    switch (command) {
        case EditCommand::Undo:
            line->undo();
            break;
        case EditCommand::Redo:
            line->redo();
            break;
        case EditCommand::Cut:
            line->cut();
            break;
        case EditCommand::Copy:
            line->copy();
            break;
        case EditCommand::Paste:
            line->paste();
            break;
        case EditCommand::Delete:
            line->del();
            break;
        case EditCommand::SelectAll:
            line->selectAll();
            break;
    }
}

bool gridCan(const CopyableTableView* grid, EditCommand command) {
    switch (command) {
        case EditCommand::Copy:
            return grid->canCopy();
        case EditCommand::SelectAll:
            return grid->model() && grid->model()->rowCount() > 0;
        default:
            return false;
    }
}

bool widgetCan(QWidget* focus, EditCommand command) {
    if (!focus)
        return false;
    if (const CopyableTableView* grid = gridOf(focus))
        return gridCan(grid, command);
    if (const auto* line = qobject_cast<QLineEdit*>(focus))
        return lineEditCan(line, command);
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(focus))
        return textEditorCan(plain, command);
    if (const auto* rich = qobject_cast<QTextEdit*>(focus))
        return textEditorCan(rich, command);
    return false;
}

struct EditItem {
    EditCommand command;
    const char* text;
    QKeySequence::StandardKey key;
    bool separatorBefore;
};

constexpr std::array<EditItem, 7> kEditItems{{
    {EditCommand::Undo, "Undo", QKeySequence::Undo, false},
    {EditCommand::Redo, "Redo", QKeySequence::Redo, false},
    {EditCommand::Cut, "Cut", QKeySequence::Cut, true},
    {EditCommand::Copy, "Copy", QKeySequence::Copy, false},
    {EditCommand::Paste, "Paste", QKeySequence::Paste, false},
    {EditCommand::Delete, "Delete", QKeySequence::Delete, false},
    {EditCommand::SelectAll, "Select All", QKeySequence::SelectAll, true},
}};

}  // namespace

TarnwickWindow::TarnwickWindow(QWidget* parent) : TarnwickWindow(systemKeychainBackend(), parent) {}

TarnwickWindow::TarnwickWindow(KeychainBackend& keyring, QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tarnwick"));
    content_ = new ContentView(keyring, this);
    setCentralWidget(content_);
    resize(1200, 760);

    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    newWindow_ = file->addAction(QStringLiteral("New Window"));
    newWindow_->setShortcut(QKeySequence::New);
    connect(newWindow_, &QAction::triggered, this, &TarnwickWindow::newWindowRequested);
    closeWindow_ = file->addAction(QStringLiteral("Close Window"));
    closeWindow_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeWindow_, &QAction::triggered, this, &QWidget::close);
    file->addSeparator();
    quit_ = file->addAction(QStringLiteral("Quit"));
    // Not QKeySequence::Quit: some platform themes give it no key at all.
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit_->setMenuRole(QAction::QuitRole);
    connect(quit_, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    edit_ = menuBar()->addMenu(QStringLiteral("&Edit"));
    for (const EditItem& item : kEditItems) {
        if (item.separatorBefore)
            edit_->addSeparator();
        QAction* action = edit_->addAction(QString::fromLatin1(item.text));
        // A focused text field or grid claims these keys itself, so the window-wide shortcut
        // only fires where nothing else takes the key; both roads end in the same command.
        action->setShortcut(item.key);
        const EditCommand command = item.command;
        connect(action, &QAction::triggered, this, [this, command] { runEditCommand(command); });
        editActions_.append(action);
    }
    connect(edit_, &QMenu::aboutToShow, this, [this] { updateEditActions(); });
    focusFollow_ = connect(qApp, &QApplication::focusChanged, this, &TarnwickWindow::followFocus);
    clipboardFollow_ = connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                               [this] { updateEditActions(); });
    followFocus();
}

TarnwickWindow::~TarnwickWindow() {
    // QWidget's destructor still moves the focus away from this window; by then this part of
    // the object is gone and must hear nothing.
    disconnect(focusFollow_);
    disconnect(clipboardFollow_);
    for (const QMetaObject::Connection& c : std::as_const(focusSources_))
        disconnect(c);
}

QAction* TarnwickWindow::editAction(EditCommand command) const {
    return editActions_.value(static_cast<int>(command));
}

void TarnwickWindow::closeEvent(QCloseEvent* event) {
    // The last window closed sets the size and place of the first one at the next start.
    const bool maximized = isMaximized() || isFullScreen();
    WindowPlacement::remember({maximized ? normalGeometry() : geometry(),
                               WindowPlacement::frameMargins(this), isMaximized()});
    QMainWindow::closeEvent(event);
}

QWidget* TarnwickWindow::focusInThisWindow() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return nullptr;
    // A spin box or an editable combo box keeps the focus itself and edits through the text
    // field inside it; the Edit items work on that field.
    if (qobject_cast<QAbstractSpinBox*>(focus))
        return focus->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    if (auto* combo = qobject_cast<QComboBox*>(focus))
        return combo->lineEdit();
    return focus;
}

void TarnwickWindow::followFocus() {
    // The Edit items stay in step with what the focused widget can do: its selection, its
    // undo history, its text, a grid's selection.
    for (const QMetaObject::Connection& c : std::as_const(focusSources_))
        disconnect(c);
    focusSources_.clear();
    QWidget* focus = focusInThisWindow();
    // Typing and selecting change every item but Paste, which follows the clipboard and the
    // focus: asking the clipboard goes to the display server (on X11 perhaps on to the program
    // that owns it), which has no place in every key press.
    const auto follow = [this](auto* sender, auto signal) {
        focusSources_.append(connect(sender, signal, this, [this] { updateEditActions(false); }));
    };
    if (CopyableTableView* grid = gridOf(focus)) {
        follow(grid, &CopyableTableView::copyAvailableChanged);
        if (grid->model()) {
            follow(grid->model(), &QAbstractItemModel::modelReset);
            follow(grid->model(), &QAbstractItemModel::rowsInserted);
            follow(grid->model(), &QAbstractItemModel::rowsRemoved);
        }
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        follow(line, &QLineEdit::selectionChanged);
        follow(line, &QLineEdit::textChanged);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        follow(plain, &QPlainTextEdit::copyAvailable);
        follow(plain, &QPlainTextEdit::undoAvailable);
        follow(plain, &QPlainTextEdit::redoAvailable);
        follow(plain, &QPlainTextEdit::textChanged);
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        follow(rich, &QTextEdit::copyAvailable);
        follow(rich, &QTextEdit::undoAvailable);
        follow(rich, &QTextEdit::redoAvailable);
        follow(rich, &QTextEdit::textChanged);
    }
    updateEditActions();
}

void TarnwickWindow::updateEditActions(bool includingPaste) {
    QWidget* focus = focusInThisWindow();
    for (const EditItem& item : kEditItems) {
        if (includingPaste || item.command != EditCommand::Paste)
            editAction(item.command)->setEnabled(widgetCan(focus, item.command));
    }
}

void TarnwickWindow::runEditCommand(EditCommand command) {
    QWidget* focus = focusInThisWindow();
    // A shortcut may arrive before the enabled state caught up: check again.
    if (!widgetCan(focus, command))
        return;
    if (CopyableTableView* grid = gridOf(focus)) {
        if (command == EditCommand::Copy)
            grid->copySelection();
        else if (command == EditCommand::SelectAll)
            grid->selectAll();
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        runOnLineEdit(line, command);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        runOnTextEditor(plain, command);
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        runOnTextEditor(rich, command);
    }
    updateEditActions();
}

}  // namespace tarnwick
