#include "ui/QueryConsoleView.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/AppStore.h"
#include "core/QueryHistoryItem.h"
#include "core/WorkspaceViewModel.h"
#include "core/DetachedTask.h"
#include "ui/ResultsPane.h"
#include "ui/platform/DateDisplay.h"
#include "ui/platform/Divider.h"
#include "ui/platform/LineLimitedLabel.h"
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
constexpr int kHistoryHeaderPadding = 10;
constexpr int kHistoryRowSpacing = 8;
constexpr int kHistoryTextSpacing = 2;

// The editor pane asks for its ideal height; the results pane takes the rest.
class EditorPane : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override {
        return {QWidget::sizeHint().width(), QueryConsoleView::kEditorPaneIdealHeight};
    }
};

// The SQL editor. Tab and Shift+Tab edit the text (a tab is inserted, as in any code editor);
// Ctrl+Tab and Ctrl+Shift+Tab move the focus on to the next or previous control instead, as in
// Qt's other text editors, so the keyboard can leave the editor.
class SqlEditor : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool control = key->modifiers().testFlag(Qt::ControlModifier);
            const bool alt = key->modifiers().testFlag(Qt::AltModifier);
            if (control && !alt && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
                const bool forward =
                    key->key() == Qt::Key_Tab && !key->modifiers().testFlag(Qt::ShiftModifier);
                // The widget's own focus move: the editor's override keeps Tab for the text.
                QWidget::focusNextPrevChild(forward);
                return true;
            }
        }
        return QPlainTextEdit::event(event);
    }
};

// The statement of a history row, cut after two lines. Small monospaced fonts draw the
// underscore below their descent, so the lines are drawn unclipped with room for it below.
class SqlPreviewLabel : public platform::LineLimitedLabel {
public:
    using LineLimitedLabel::LineLimitedLabel;

    int heightForWidth(int width) const override {
        return LineLimitedLabel::heightForWidth(width) + overhang();
    }
    QSize sizeHint() const override {
        const QSize natural = LineLimitedLabel::sizeHint();
        return {natural.width(), heightForWidth(natural.width())};
    }
    QSize minimumSizeHint() const override {
        const QSize least = LineLimitedLabel::minimumSizeHint();
        return {least.width(), least.height() + overhang()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QFontMetrics metrics = fontMetrics();
        int y = 0;
        for (const QString& line : displayedLines()) {
            painter.drawText(QRect(0, y, width(), metrics.lineSpacing()),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line);
            y += metrics.lineSpacing();
        }
    }

private:
    int overhang() const {
        const QFontMetrics metrics = fontMetrics();
        return std::max(0, metrics.boundingRect(QLatin1Char('_')).bottom() + 1 - metrics.descent());
    }
};

// One history entry: the whole row is a plain button (only its content is drawn, with a soft
// highlight under the pointer or the keyboard). Return, Enter and Space choose it; the up and
// down arrows move to the row above or below.
class HistoryRow : public QAbstractButton {
public:
    HistoryRow(const QueryHistoryItem& item, QWidget* parent) : QAbstractButton(parent) {
        setAttribute(Qt::WA_Hover, true);
        setFocusPolicy(Qt::TabFocus);
        // As wide as the list; as high as the wrapped text needs at that width.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(kHistoryRowSpacing);

        const QFont sqlFont = platform::monospacedStyleFont(platform::TextStyle::Caption);
        const QColor tint = platform::color(
            item.succeeded ? platform::SystemColor::Green : platform::SystemColor::Red, palette());
        auto* symbol = new platform::SymbolView(
            item.succeeded ? QStringLiteral("checkmark.circle") : QStringLiteral("xmark.circle"),
            QFontMetrics(sqlFont).lineSpacing(), tint, this);
        symbol->setObjectName(QStringLiteral("historySymbol"));
        row->addWidget(symbol, 0, Qt::AlignTop);

        auto* texts = new QVBoxLayout;
        texts->setSpacing(kHistoryTextSpacing);
        sql_ = new SqlPreviewLabel(2, this);
        sql_->setObjectName(QStringLiteral("historySql"));
        sql_->setFont(sqlFont);
        sql_->setText(QueryConsoleView::oneLine(item.sql));
        texts->addWidget(sql_);
        date_ = new QLabel(QueryConsoleView::historyDateText(item.ranAt), this);
        date_->setObjectName(QStringLiteral("historyDate"));
        date_->setFont(platform::styleFont(platform::TextStyle::Caption2));
        date_->setTextFormat(Qt::PlainText);
        platform::setForegroundColor(
            date_, platform::color(platform::SystemColor::SecondaryLabel, palette()));
        texts->addWidget(date_);
        row->addLayout(texts, 1);

        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        setAccessibleName(item.sql);
    }

    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (!plain)
                    break;
                event->accept();
                click();
                return;
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (!plain)
                    break;
                event->accept();
                focusSibling(event->key() == Qt::Key_Down ? 1 : -1);
                return;
            default:
                break;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void focusInEvent(QFocusEvent* event) override {
        QAbstractButton::focusInEvent(event);
        // The row the keyboard reaches is scrolled into view.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(this, 0, 0);
                break;
            }
        }
    }

    void paintEvent(QPaintEvent*) override {
        if (!underMouse() && !isDown() && !hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(isDown() ? 0.12f : 0.06f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 5, 5);
        painter.fillPath(path, fill);
    }

private:
    void focusSibling(int step) {
        const QList<HistoryRow*> rows =
            parentWidget()->findChildren<HistoryRow*>(QString(), Qt::FindDirectChildrenOnly);
        QList<HistoryRow*> shown;
        for (HistoryRow* row : rows) {
            if (!row->isHidden())
                shown.append(row);
        }
        const qsizetype at = shown.indexOf(this) + step;
        if (at >= 0 && at < shown.size())
            shown.at(at)->setFocus(Qt::TabFocusReason);
    }

    platform::LineLimitedLabel* sql_ = nullptr;
    QLabel* date_ = nullptr;
};

}  // namespace

// ---- The history popover's content: header, divider, then "No history yet" or the rows.

class HistoryPanel : public QWidget {
public:
    explicit HistoryPanel(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("historyPanel"));
        setFixedWidth(QueryConsoleView::kHistoryWidth);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

        auto* header = new QHBoxLayout;
        header->setContentsMargins(kHistoryHeaderPadding, kHistoryHeaderPadding,
                                   kHistoryHeaderPadding, kHistoryHeaderPadding);
        auto* title = new QLabel(QStringLiteral("Query History"), this);
        title->setFont(platform::styleFont(platform::TextStyle::Headline));
        header->addWidget(title);
        header->addStretch(1);
        clear_ = new QPushButton(QStringLiteral("Clear"), this);
        clear_->setObjectName(QStringLiteral("historyClearButton"));
        clear_->setAutoDefault(false);
        header->addWidget(clear_);
        column->addLayout(header);
        column->addWidget(new platform::Divider(Qt::Horizontal, this));

        empty_ = new QLabel(QStringLiteral("No history yet"), this);
        empty_->setObjectName(QStringLiteral("historyEmptyLabel"));
        empty_->setTextFormat(Qt::PlainText);
        empty_->setContentsMargins(16, 12, 16, 12);
        platform::setForegroundColor(
            empty_, platform::color(platform::SystemColor::SecondaryLabel, palette()));
        column->addWidget(empty_);

        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("historyList"));
        scroll_->setFixedSize(QueryConsoleView::kHistoryListWidth,
                              QueryConsoleView::kHistoryListHeight);
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidgetResizable(true);
        scroll_->viewport()->setAutoFillBackground(false);
        rows_ = new QWidget;
        rows_->setAutoFillBackground(false);
        rowLayout_ = new QVBoxLayout(rows_);
        rowLayout_->setContentsMargins(4, 4, 4, 4);
        rowLayout_->setSpacing(0);
        rowLayout_->addStretch(1);
        scroll_->setWidget(rows_);
        column->addWidget(scroll_, 0, Qt::AlignHCenter);
    }

    QPushButton* clearButton() const { return clear_; }

protected:
    // The popover gives its content the focus: it goes on to the newest entry, so the arrows
    // and Return work at once, or to "Clear" when there is nothing else.
    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        const QList<QAbstractButton*> rows =
            rows_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
        for (QAbstractButton* row : rows) {
            if (!row->isHidden()) {
                row->setFocus(event->reason());
                return;
            }
        }
        if (clear_->isEnabled())
            clear_->setFocus(event->reason());
    }

public:
    // Shows `entries` in order; `choose` runs when a row is pressed.
    template <typename Choose>
    void setEntries(const QList<QueryHistoryItem>& entries, Choose choose) {
        // Old rows go later: one of them may be the button whose press led here.
        for (QAbstractButton* old :
             rows_->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            old->hide();
            rowLayout_->removeWidget(old);
            old->setParent(nullptr);
            old->deleteLater();
        }
        int position = 0;
        for (const QueryHistoryItem& item : entries) {
            auto* row = new HistoryRow(item, rows_);
            row->setObjectName(QStringLiteral("historyRow"));
            const QString sql = item.sql;
            QObject::connect(row, &QAbstractButton::clicked, this, [choose, sql] { choose(sql); });
            rowLayout_->insertWidget(position++, row);
        }
        clear_->setEnabled(!entries.isEmpty());
        empty_->setVisible(entries.isEmpty());
        scroll_->setVisible(!entries.isEmpty());
        layout()->activate();
        adjustSize();
    }

private:
    QPushButton* clear_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rows_ = nullptr;
    QVBoxLayout* rowLayout_ = nullptr;
};

// ---- The console

QString QueryConsoleView::oneLine(const QString& sql) {
    QString line = sql;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString QueryConsoleView::historyDateText(Instant ranAt) {
    return platform::abbreviatedDateStandardTime(dateTimeFromInstant(ranAt));
}

QueryConsoleView::QueryConsoleView(std::shared_ptr<WorkspaceViewModel> vm, AppStore* store,
                                   QWidget* parent)
    : QWidget(parent), vm_(std::move(vm)), store_(store) {
    Q_ASSERT(vm_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    splitter_ = new platform::SplitView(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("consoleSplitter"));
    outer->addWidget(splitter_);

    // ---- Editor pane
    auto* pane = new EditorPane(splitter_);
    pane->setMinimumHeight(kEditorPaneMinimumHeight);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    editor_ = new SqlEditor(pane);
    editor_->setObjectName(QStringLiteral("sqlEditor"));
    editor_->setFont(platform::monospacedStyleFont(platform::TextStyle::Body));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setTabStopDistance(QFontMetricsF(editor_->font()).horizontalAdvance(u' ') * 4);
    editor_->document()->setDocumentMargin(8);
    editor_->setMinimumHeight(0);
    connect(editor_, &QPlainTextEdit::textChanged, this, &QueryConsoleView::editorTextChanged);
    column->addWidget(editor_, 1);

    column->addWidget(new platform::Divider(Qt::Horizontal, pane));

    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(kToolbarPadding, kToolbarPadding, kToolbarPadding, kToolbarPadding);
    toolbar->setSpacing(kToolbarSpacing);
    historyButton_ = new QPushButton(platform::symbolIcon(QStringLiteral("clock.arrow.circlepath")),
                                     QStringLiteral("Query History"), pane);
    historyButton_->setObjectName(QStringLiteral("historyButton"));
    historyButton_->setAutoDefault(false);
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
    pageSize_->setRange(kMinimumPageSize, kMaximumPageSize);
    pageSize_->setSingleStep(kPageSizeStep);
    pageSize_->setGroupSeparatorShown(false);
    pageSize_->setKeyboardTracking(false);
    pageSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pageSize_->setFont(platform::styleFont(platform::TextStyle::Caption));
    pageSize_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    pageSize_->setAccelerated(false);
    connect(pageSize_, &QSpinBox::valueChanged, this, [this](int value) {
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
    column->addLayout(toolbar);

    // Ctrl+Return anywhere in the window (the editor included) runs the statement while the
    // console is shown and "Execute" is enabled.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (executeButton_->isEnabled())
                execute();
        });
    }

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
    infoLabel_->setTextFormat(Qt::PlainText);
    platform::setForegroundColor(infoLabel_, secondary);
    info->addWidget(infoLabel_, 0, Qt::AlignVCenter);
    info->addStretch(1);
    column->addLayout(info);

    // ---- Results pane
    resultsPane_ = new ResultsPane(splitter_);
    resultsPane_->setObjectName(QStringLiteral("consoleResultsPane"));
    resultsPane_->setMinimumHeight(kResultsMinimumHeight);
    connect(resultsPane_, &ResultsPane::previousRequested, this, &QueryConsoleView::previousPage);
    connect(resultsPane_, &ResultsPane::nextRequested, this, &QueryConsoleView::nextPage);

    splitter_->addWidget(pane);
    splitter_->addWidget(resultsPane_);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    // ---- Observation
    WorkspaceViewModel* model = vm_.get();
    connect(model, &WorkspaceViewModel::sqlChanged, this, [this] {
        applySqlToEditor();
        renderToolbar();
    });
    connect(model, &WorkspaceViewModel::pageSizeChanged, this, &QueryConsoleView::renderToolbar);
    connect(model, &WorkspaceViewModel::isRunningConsoleChanged, this,
            &QueryConsoleView::renderToolbar);
    for (auto signal :
         {&WorkspaceViewModel::consolePageChanged, &WorkspaceViewModel::consoleCurrentPageChanged,
          &WorkspaceViewModel::isRunningConsoleChanged, &WorkspaceViewModel::consoleErrorChanged})
        connect(model, signal, this, &QueryConsoleView::renderResults);
    if (store_)
        connect(store_, &AppStore::historyChanged, this, &QueryConsoleView::rebuildHistory);

    applySqlToEditor();
    renderToolbar();
    renderResults();
}

QueryConsoleView::~QueryConsoleView() = default;

// ---- Editor binding

QString QueryConsoleView::editorText() const {
    // The raw text keeps every character as typed (non-breaking spaces too); only the block
    // separators and the soft line breaks of Shift+Return become line feeds.
    QString text = editor_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void QueryConsoleView::editorTextChanged() {
    if (applyingModel_)
        return;
    vm_->setSql(editorText());
}

void QueryConsoleView::applySqlToEditor() {
    const QString& sql = vm_->sql();
    if (editorText() == sql)
        return;
    // A text from elsewhere (a history entry, a saved query, "Open in SQL") replaces the whole
    // editor text as one undoable step and leaves the cursor at its end.
    applyingModel_ = true;
    QTextCursor cursor(editor_->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(sql);
    cursor.endEditBlock();
    cursor.movePosition(QTextCursor::End);
    editor_->setTextCursor(cursor);
    editor_->ensureCursorVisible();
    applyingModel_ = false;
}

// ---- Rendering

void QueryConsoleView::renderToolbar() {
    executeButton_->setEnabled(vm_->canRun());
    const qint64 size = std::clamp<qint64>(vm_->pageSize(), kMinimumPageSize, kMaximumPageSize);
    if (pageSize_->value() != size) {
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
    state.currentPage = vm_->consoleCurrentPage();
    state.canPrevious = vm_->canGoToPreviousConsolePage();
    state.canNext = vm_->canGoToNextConsolePage();
    state.emptyText = QStringLiteral("Run a query to see results");
    resultsPane_->setState(state);
}

// ---- Runs

void QueryConsoleView::execute() {
    startDetached(vm_->runConsole(0));
}

void QueryConsoleView::previousPage() {
    startDetached(vm_->runConsole(std::max<qint64>(vm_->consoleCurrentPage() - 1, 0)));
}

void QueryConsoleView::nextPage() {
    startDetached(vm_->runConsole(vm_->consoleCurrentPage() + 1));
}

// ---- History popover

bool QueryConsoleView::showingHistory() const {
    return popover_ != nullptr;
}

platform::Popover* QueryConsoleView::historyPopover() const {
    return popover_.data();
}

void QueryConsoleView::setShowingHistory(bool showing) {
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
    historyContent_ = panel;
    connect(panel->clearButton(), &QPushButton::clicked, this, [this] {
        if (store_)
            store_->clearHistory();
    });
    connect(popover, &platform::Popover::closed, this, [this, popover] {
        if (popover_ == popover) {
            popover_ = nullptr;
            historyContent_ = nullptr;
        }
    });
    // A press on the history button closes the popover; it must not open it again at once.
    popover->installEventFilter(this);
    popover_ = popover;
    rebuildHistory();
    popover->showAnchored(historyButton_, historyButton_->rect(), Qt::BottomEdge);
}

bool QueryConsoleView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == popover_ && event->type() == QEvent::MouseButtonPress) {
        // The popover closes on a press outside it and passes the press on to the widget under
        // the pointer; a press on the history button would open it again at once.
        const QPointF global = static_cast<QMouseEvent*>(event)->globalPosition();
        const QRect button(historyButton_->mapToGlobal(QPoint(0, 0)), historyButton_->size());
        if (button.contains(global.toPoint()))
            popover_->setAttribute(Qt::WA_NoMouseReplay, true);
    }
    return QWidget::eventFilter(watched, event);
}

void QueryConsoleView::rebuildHistory() {
    if (!popover_ || !historyContent_)
        return;
    QList<QueryHistoryItem> entries;
    if (store_)
        entries = store_->historyForConnection(vm_->config().id);
    static_cast<HistoryPanel*>(historyContent_)->setEntries(entries, [this](const QString& sql) {
        vm_->setSql(sql);
        setShowingHistory(false);
    });
    if (popover_->isVisible())
        popover_->showAnchored(historyButton_, historyButton_->rect(), popover_->shownEdge());
}

}  // namespace tarnwick
