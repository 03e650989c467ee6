#include "TarnwickApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <utility>

#include "AppIdentity.h"
#include "ContentView.h"
#include "CopyableTableView.h"

namespace tarnwick {

namespace {

// The grid that holds the focus widget, if any.
CopyableTableView* gridOf(QWidget* focus) {
    for (QWidget* w = focus; w; w = w->parentWidget()) {
        if (auto* grid = qobject_cast<CopyableTableView*>(w))
            return grid;
    }
    return nullptr;
}

bool textWidgetCanCopy(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w))
        return line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w))
        return plain->textCursor().hasSelection();
    if (auto* rich = qobject_cast<QTextEdit*>(w))
        return rich->textCursor().hasSelection();
    return false;
}

}  // namespace

TarnwickWindow::TarnwickWindow(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tarnwick"));
    content_ = new ContentView(this);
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

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    copy_ = edit->addAction(QStringLiteral("Copy"));
    copy_->setShortcut(QKeySequence::Copy);
    connect(copy_, &QAction::triggered, this, &TarnwickWindow::copyFromFocus);
    connect(edit, &QMenu::aboutToShow, this, &TarnwickWindow::updateCopyAction);
    focusFollow_ = connect(qApp, &QApplication::focusChanged, this, &TarnwickWindow::followFocus);
    followFocus();
}

TarnwickWindow::~TarnwickWindow() {
    // QWidget's destructor still moves the focus away from this window; by then this part of
    // the object is gone and must hear nothing.
    disconnect(focusFollow_);
    disconnect(copySource_);
}

QWidget* TarnwickWindow::focusInThisWindow() const {
    QWidget* focus = QApplication::focusWidget();
    return focus && focus->window() == this ? focus : nullptr;
}

void TarnwickWindow::followFocus() {
    // Copy stays in step with what the focused widget can copy: a grid's selection, a text
    // field's selected text.
    disconnect(copySource_);
    copySource_ = {};
    QWidget* focus = focusInThisWindow();
    if (CopyableTableView* grid = gridOf(focus)) {
        copySource_ = connect(grid, &CopyableTableView::copyAvailableChanged, this,
                              &TarnwickWindow::updateCopyAction);
    } else if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        copySource_ =
            connect(line, &QLineEdit::selectionChanged, this, &TarnwickWindow::updateCopyAction);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        copySource_ =
            connect(plain, &QPlainTextEdit::copyAvailable, this, &TarnwickWindow::updateCopyAction);
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        copySource_ =
            connect(rich, &QTextEdit::copyAvailable, this, &TarnwickWindow::updateCopyAction);
    }
    updateCopyAction();
}

void TarnwickWindow::updateCopyAction() {
    // Text fields and the grid take the Copy key themselves while focused; the menu item follows
    // whatever has the focus, so it is enabled exactly when that can copy something.
    QWidget* focus = focusInThisWindow();
    if (CopyableTableView* grid = gridOf(focus)) {
        copy_->setEnabled(grid->canCopy());
        return;
    }
    copy_->setEnabled(focus && textWidgetCanCopy(focus));
}

void TarnwickWindow::copyFromFocus() {
    QWidget* focus = focusInThisWindow();
    if (CopyableTableView* grid = gridOf(focus)) {
        if (grid->canCopy())
            grid->copySelection();
        return;
    }
    if (focus && textWidgetCanCopy(focus))
        QMetaObject::invokeMethod(focus, "copy");
}

void TarnwickApp::configureApplication() {
    QApplication::setApplicationName(QStringLiteral("Tarnwick"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tarnwick"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(kApplicationId)));
}

TarnwickApp::TarnwickApp(QObject* parent) : QObject(parent) {}

TarnwickApp::~TarnwickApp() {
    // Deleting a window shrinks windows_ (its destroyed signal), so work from a copy.
    const QList<QObject*> open = std::exchange(windows_, {});
    qDeleteAll(open);
}

TarnwickWindow* TarnwickApp::newWindow() {
    auto* window = new TarnwickWindow();
    windows_.append(window);
    connect(window, &TarnwickWindow::newWindowRequested, this, [this] { newWindow()->show(); });
    // By the time destroyed() comes the window is a plain QObject: it is only compared.
    connect(window, &QObject::destroyed, this, [this](QObject* gone) { windows_.removeAll(gone); });
    return window;
}

QList<TarnwickWindow*> TarnwickApp::windows() const {
    QList<TarnwickWindow*> out;
    out.reserve(windows_.size());
    for (QObject* w : windows_)
        out.append(static_cast<TarnwickWindow*>(w));
    return out;
}

}  // namespace tarnwick
