/*
 * Builds the SQL console widget and keeps it in step with a shared WorkspaceViewModel and an
 * AppStore that may be null. The constructor puts the editor pane (editor, toolbar, info line) and
 * the results pane into a vertical split and installs the Ctrl+Return shortcuts. It then
 * subscribes to model signals and renders once, so the widgets start from the model's state. Edits
 * flow from the editor and page-size stepper into the model, and model signals flow back into the
 * editor, toolbar and results pane. While the view writes model values into its own widgets,
 * applyingModel_ stops those writes from echoing back. The history popover is built on demand and
 * forgotten again when it closes.
 */
#include "ui/QueryConsoleView.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/AppStore.h"
#include "core/DetachedTask.h"
#include "core/QueryHistoryItem.h"
#include "core/WorkspaceViewModel.h"
#include "ui/HistoryPanel.h"
#include "ui/ResultsPane.h"
#include "ui/SqlEditor.h"
#include "ui/platform/Divider.h"
#include "ui/platform/Popover.h"
#include "ui/platform/ProminentButton.h"
#include "ui/platform/SplitView.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

constexpr int kToolbarPadding = 8;
constexpr int kToolbarSpacing = 12;
constexpr int kPageSizeSpacing = 4;
constexpr int kInfoSidePadding = 8;
constexpr int kInfoBottomPadding = 6;

}  // namespace

QueryConsoleView::QueryConsoleView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                                   QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), store_(store) {
    // Every method dereferences vm_ without checking it, so a null model is a programming error,
    // caught here only in debug builds.
    Q_ASSERT(vm_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    splitter_ = new platform::SplitView(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("consoleSplitter"));
    outer->addWidget(splitter_);

    QWidget* editorPane = buildEditorPane();
    installRunShortcuts();
    buildResultsPane();
    splitter_->addWidget(editorPane);
    splitter_->addWidget(resultsPane_);
    // Stretch 0 for the editor pane and 1 for the results pane: when the splitter grows, all extra
    // height goes to the results.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    // Subscribing and the first render come last because their slots touch editor_, pageSize_,
    // executeButton_ and resultsPane_, which must already exist; without the first render the view
    // would stay blank until the model's first signal.
    observeModel();
    applySqlToEditor();
    renderToolbar();
    renderResults();
}

// ---- Building the parts

// The editor over a divider, the toolbar and the info line.
QWidget* QueryConsoleView::buildEditorPane() {
    // The editor pane asks for its ideal height; the results pane takes the rest.
    auto* pane = new platform::SplitPane(Qt::Vertical, kEditorPaneIdealHeight, splitter_);
    pane->setMinimumHeight(kEditorPaneMinimumHeight);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    editor_ = new SqlEditor(pane);
    editor_->setObjectName(QStringLiteral("sqlEditor"));
    editor_->setFont(platform::monospacedStyleFont(platform::TextStyle::Body));
    editor_->setFrameShape(QFrame::NoFrame);
    // A tab is four spaces wide in the editor's font, measured in fractional pixels.
    editor_->setTabStopDistance(QFontMetricsF(editor_->font()).horizontalAdvance(u' ') * 4);
    editor_->document()->setDocumentMargin(8);
    editor_->setMinimumHeight(0);
    // Every document change emits textChanged, including the replacement made by applySqlToEditor;
    // editorTextChanged ignores that one through applyingModel_.
    connect(editor_, &QPlainTextEdit::textChanged, this, &QueryConsoleView::editorTextChanged);
    column->addWidget(editor_, 1);

    column->addWidget(new platform::Divider(Qt::Horizontal, pane));
    column->addLayout(buildToolbar(pane));
    column->addLayout(buildInfoLine(pane));
    return pane;
}

// "Query History" on the left; "Page size" with its stepper and "Execute" on the right.
QLayout* QueryConsoleView::buildToolbar(QWidget* pane) {
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(kToolbarPadding, kToolbarPadding, kToolbarPadding, kToolbarPadding);
    toolbar->setSpacing(kToolbarSpacing);
    historyButton_ = new QPushButton(platform::symbolIcon(QStringLiteral("clock.arrow.circlepath")),
                                     QStringLiteral("Query History"), pane);
    historyButton_->setObjectName(QStringLiteral("historyButton"));
    historyButton_->setAutoDefault(false);
    // Toggles the popover. A press on this button while the popover is open closes it, and
    // eventFilter keeps that same press from reopening it.
    connect(historyButton_, &QPushButton::clicked, this,
            [this] { setShowingHistory(!showingHistory()); });
    toolbar->addWidget(historyButton_, 0, Qt::AlignVCenter);
    toolbar->addStretch(1);

    auto* pageSizeGroup = new QHBoxLayout;
    pageSizeGroup->setSpacing(kPageSizeSpacing);
    auto* pageSizeTitle = new QLabel(QStringLiteral("Page size"), pane);
    pageSizeTitle->setFont(platform::styleFont(platform::TextStyle::Caption));
    platform::setForegroundColor(pageSizeTitle,
                                 platform::color(platform::SystemColor::SecondaryLabel, palette()));
    pageSizeGroup->addWidget(pageSizeTitle, 0, Qt::AlignVCenter);
    pageSize_ = new QSpinBox(pane);
    pageSize_->setObjectName(QStringLiteral("pageSizeStepper"));
    // With a range of 10 to 1000 and a step of 50, the arrows go 10, 60, 110, … 960 and then stop
    // at 1000.
    pageSize_->setRange(kMinimumPageSize, kMaximumPageSize);
    pageSize_->setSingleStep(kPageSizeStep);
    pageSize_->setGroupSeparatorShown(false);
    // Typed digits commit only on Return or focus loss, so typing "250" does not send 2 and 25 to
    // the model first.
    pageSize_->setKeyboardTracking(false);
    pageSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pageSize_->setFont(platform::styleFont(platform::TextStyle::Caption));
    pageSize_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pageSize_->setAccelerated(false);
    connect(pageSize_, &QSpinBox::valueChanged, this, [this](int value) {
        // While renderToolbar copies the model's value into the stepper, applyingModel_ is true,
        // so that copy is not written back as a user change.
        if (!applyingModel_)
            vm_->setPageSize(value);
    });
    pageSizeGroup->addWidget(pageSize_, 0, Qt::AlignVCenter);
    toolbar->addLayout(pageSizeGroup);

    executeButton_ =
        new platform::ProminentButton(QStringLiteral("play.fill"), QStringLiteral("Execute"), pane);
    executeButton_->setObjectName(QStringLiteral("executeButton"));
    executeButton_->setAutoDefault(false);
    connect(executeButton_, &QPushButton::clicked, this, &QueryConsoleView::execute);
    toolbar->addWidget(executeButton_, 0, Qt::AlignVCenter);
    return toolbar;
}

// The centred note on the Data API's limits under the toolbar.
QLayout* QueryConsoleView::buildInfoLine(QWidget* pane) {
    auto* info = new QHBoxLayout;
    info->setContentsMargins(kInfoSidePadding, 0, kInfoSidePadding, kInfoBottomPadding);
    info->setSpacing(4);
    info->addStretch(1);
    const QFont caption2 = platform::styleFont(platform::TextStyle::Caption2);
    const QColor secondary = platform::color(platform::SystemColor::SecondaryLabel, palette());
    info->addWidget(new platform::SymbolView(QStringLiteral("info.circle"),
                                             QFontMetrics(caption2).height(), secondary, pane),
                    0, Qt::AlignVCenter);
    infoLabel_ = new QLabel(QStringLiteral("RDS Data API: max 1000 rows / 1 MB per call ") +
                                QChar(0x2014) + QStringLiteral(" paginated with LIMIT/OFFSET."),
                            pane);
    infoLabel_->setObjectName(QStringLiteral("consoleInfoLabel"));
    infoLabel_->setFont(caption2);
    // Plain text, so nothing in the note is read as markup.
    infoLabel_->setTextFormat(Qt::PlainText);
    platform::setForegroundColor(infoLabel_, secondary);
    info->addWidget(infoLabel_, 0, Qt::AlignVCenter);
    info->addStretch(1);
    return info;
}

void QueryConsoleView::buildResultsPane() {
    resultsPane_ = new ResultsPane(splitter_);
    resultsPane_->setObjectName(QStringLiteral("consoleResultsPane"));
    resultsPane_->setMinimumHeight(kResultsMinimumHeight);
    // The pane's page buttons only emit requests; the console turns them into runs of the
    // neighbouring page.
    connect(resultsPane_, &ResultsPane::previousRequested, this, &QueryConsoleView::previousPage);
    connect(resultsPane_, &ResultsPane::nextRequested, this, &QueryConsoleView::nextPage);
}

// Ctrl+Return anywhere in the window (the editor included) runs the statement while the console
// is shown and "Execute" is enabled.
void QueryConsoleView::installRunShortcuts() {
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        // A window shortcut fires wherever focus is in the window that holds the view, not only
        // when the editor has focus.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The shortcut itself is never disabled, so it checks the button, whose enabled state
            // renderToolbar keeps equal to canRun().
            if (executeButton_->isEnabled())
                execute();
        });
    }
}

void QueryConsoleView::observeModel() {
    WorkspaceViewModel* model = vm_.get();
    connect(model, &WorkspaceViewModel::sqlChanged, this, [this] {
        // The Execute button's enabled state is recomputed from canRun() after every text change.
        applySqlToEditor();
        renderToolbar();
    });
    connect(model, &WorkspaceViewModel::pageSizeChanged, this, &QueryConsoleView::renderToolbar);
    connect(model, &WorkspaceViewModel::isRunningConsoleChanged, this,
            &QueryConsoleView::renderToolbar);
    // isRunningConsoleChanged also reaches renderToolbar above, so one running-state change
    // updates both the button and the results.
    for (auto signal :
         {&WorkspaceViewModel::consolePageChanged, &WorkspaceViewModel::consoleCurrentPageChanged,
          &WorkspaceViewModel::isRunningConsoleChanged, &WorkspaceViewModel::consoleErrorChanged})
        connect(model, signal, this, &QueryConsoleView::renderResults);
    // Without a store there are no history updates, and rebuildHistory shows an empty list.
    if (store_)
        connect(store_, &AppStore::historyChanged, this, &QueryConsoleView::rebuildHistory);
}

QueryConsoleView::~QueryConsoleView() = default;

// ---- Editor binding

QString QueryConsoleView::editorText() const {
    // The raw text keeps every character as typed (non-breaking spaces too); only the block
    // separators and the soft line breaks of Shift+Return become line feeds.
    QString text = editor_->document()->toRawText();
    // This normalisation must produce the same text the model holds, because applySqlToEditor
    // compares the two to decide whether to touch the editor.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void QueryConsoleView::editorTextChanged() {
    // Skips the text change caused by applySqlToEditor, which would otherwise write the model's
    // own text straight back to it.
    if (applyingModel_)
        return;
    vm_->setSql(editorText());
}

void QueryConsoleView::applySqlToEditor() {
    const QString& sql = vm_->sql();
    // When a typed change comes back as sqlChanged, the texts already match, so the document is
    // left alone and the cursor and undo history survive.
    if (editorText() == sql)
        return;
    // A text from elsewhere (a history entry, a saved query, "Open in SQL") replaces the whole
    // editor text as one undoable step and leaves the cursor at its end.
    applyingModel_ = true;
    QTextCursor cursor(editor_->document());
    // The edit block makes the removal and the insertion one undo step.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(sql);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::End);
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
    // Cleared only after the cursor moves, so every textChanged emitted during the replacement is
    // ignored.
    applyingModel_ = false;
}

// ---- Rendering

void QueryConsoleView::renderToolbar() {
    executeButton_->setEnabled(vm_->canRun());
    // The stepper shows the model's value clamped to its range without changing the model: 5000
    // shows as 1000, 3 shows as 10. Clamping in qint64 before the cast keeps large values from
    // overflowing int.
    const qint64 size = std::clamp<qint64>(vm_->pageSize(), kMinimumPageSize, kMaximumPageSize);
    if (pageSize_->value() != size) {
        // Without the flag, setValue's valueChanged would call setPageSize and overwrite the model
        // with the clamped number.
        applyingModel_ = true;
        pageSize_->setValue(static_cast<int>(size));
        applyingModel_ = false;
    }
}

void QueryConsoleView::renderResults() {
    ResultsPaneState state;
    state.page = vm_->consolePage();
    state.error = vm_->consoleError();
    state.isLoading = vm_->isRunningConsole();
    state.rowRange =
        WorkspaceViewModel::rowRangeText(vm_->consolePage(), vm_->consoleCurrentPage());
    // The page index is zero-based; the pane shows it plus one, so index 0 reads "Page 1".
    state.currentPage = vm_->consoleCurrentPage();
    state.canPrevious = vm_->canGoToPreviousConsolePage();
    state.canNext = vm_->canGoToNextConsolePage();
    state.emptyText = QStringLiteral("Run a query to see results");
    resultsPane_->setState(state);
}

// ---- Runs

void QueryConsoleView::execute() {
    // Execute always starts again from the first page, index 0.
    startDetached(vm_->runConsole(0));
}

void QueryConsoleView::previousPage() {
    // Clamped at 0: from page 0 this reruns page 0 instead of asking for page −1.
    startDetached(vm_->runConsole(std::max<qint64>(vm_->consoleCurrentPage() - 1, 0)));
}

void QueryConsoleView::nextPage() {
    // Not bounded here; the Next button is enabled only when canGoToNextConsolePage() allows it.
    startDetached(vm_->runConsole(vm_->consoleCurrentPage() + 1));
}

// ---- History popover

bool QueryConsoleView::showingHistory() const {
    // The popover counts as open while the guarded pointer is set; it is cleared by the closed
    // handler, or by QPointer itself once the popover is destroyed.
    return popover_ != nullptr;
}

platform::Popover* QueryConsoleView::historyPopover() const {
    return popover_.data();
}

void QueryConsoleView::setShowingHistory(bool showing) {
    // Asking for the current state does nothing, so repeated calls never stack a second popover.
    if (showing == showingHistory())
        return;
    if (!showing) {
        popover_->close();  // deletes itself; `closed` clears the pointer
        return;
    }
    auto* popover = new platform::Popover(this);
    popover->setObjectName(QStringLiteral("historyPopover"));
    auto* panel = new HistoryPanel(popover);
    popover->setContentWidget(panel);
    // Raw pointer into the popover's children; it is only valid while popover_ is set and is
    // cleared together with it.
    historyContent_ = panel;
    connect(panel->clearButton(), &QPushButton::clicked, this, [this] {
        if (store_)
            store_->clearHistory();
    });
    connect(popover, &platform::Popover::closed, this, [this, popover] {
        // Compares against the captured popover, so a late closed signal from an earlier popover
        // cannot clear a newer one.
        if (popover_ == popover) {
            popover_ = nullptr;
            historyContent_ = nullptr;
        }
    });
    // A press on the history button closes the popover; it must not open it again at once.
    popover->installEventFilter(this);
    // Set before rebuildHistory, which returns at once while popover_ is null.
    popover_ = popover;
    rebuildHistory();
    popover->showAnchored(historyButton_, historyButton_->rect(), Qt::BottomEdge);
}

bool QueryConsoleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popover_ && event->type() == QEvent::MouseButtonPress) {
        // The popover closes on a press outside it and passes the press on to the widget under
        // the pointer; a press on the history button would open it again at once.
        const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
        // The button's rectangle in global coordinates, built from its top-left corner and size,
        // to test against the press position.
        const QRect button(historyButton_->mapToGlobal(QPoint(0, 0)), historyButton_->size());
        if (button.contains(global.toPoint()))
            popover_->setAttribute(Qt::WA_NoMouseReplay, true);
    }
    // The press is not consumed; the popover still receives it and closes.
    return QWidget::eventFilter(watched, event);
}

void QueryConsoleView::rebuildHistory() {
    // historyChanged can arrive while the popover is closed; there is nothing to fill then.
    if (!popover_ || !historyContent_)
        return;
    QList<QueryHistoryItem> entries;
    if (store_)
        entries = store_->historyForConnection(vm_->config().id);
    historyContent_->setEntries(entries, [this](const QString& sql) {
        // Choosing an entry only sets the model's text, which reaches the editor through
        // sqlChanged; nothing runs.
        vm_->setSql(sql);
        setShowingHistory(false);
    });
    if (popover_->isVisible())
        popover_->showAnchored(historyButton_, historyButton_->rect(), popover_->shownEdge());
}

}  // namespace tarnwick
