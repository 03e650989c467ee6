#include "ui/ResultsPane.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <initializer_list>

#include "ui/ResultsTableView.h"
#include "ui/platform/Divider.h"
#include "ui/platform/EmptyStateView.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/Symbols.h"
#include "ui/platform/SystemColors.h"
#include "ui/platform/TextStyles.h"

namespace tarnwick {

namespace {

// Tab goes through the pane as it reads: the error text, the grid, then the page buttons. A
// new grid joins the window's focus chain at its end, after the page buttons; this puts the
// buttons back behind it.
void keepReadingOrder(QWidget* before, QWidget* grid, std::initializer_list<QWidget*> after) {
    QWidget* last = before;
    for (QWidget* part : grid->findChildren<QWidget*>()) {
        if (part->focusPolicy() & Qt::TabFocus) {
            QWidget::setTabOrder(last, part);
            last = part;
        }
    }
    for (QWidget* next : after) {
        QWidget::setTabOrder(last, next);
        last = next;
    }
}

constexpr int kBannerPadding = 8;
constexpr int kBarPadding = 8;
constexpr int kBarSpacing = 12;

// The band behind the error text: red at 12 % over the full width.
class ErrorBanner : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QColor band = platform::color(platform::SystemColor::Red, palette());
        band.setAlphaF(0.12f);
        QPainter(this).fillRect(rect(), band);
    }
};

}  // namespace

ResultsPane::ResultsPane(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    buildErrorBanner();
    column->addWidget(errorBanner_);

    mainArea_ = new QStackedWidget(this);
    column->addWidget(mainArea_, 1);
    buildGridBlock();
    mainArea_->addWidget(gridBlock_);

    // Large spinner, centred.
    loadingArea_ = new QWidget(mainArea_);
    largeSpinner_ = platform::addCentredSpinner(loadingArea_, platform::ControlSize::Regular);
    mainArea_->addWidget(loadingArea_);

    // Blank space under an error.
    blankArea_ = new QWidget(mainArea_);
    mainArea_->addWidget(blankArea_);

    // Empty state.
    emptyState_ =
        platform::EmptyStateView::message(QStringLiteral("tablecells"), QString(), mainArea_);
    mainArea_->addWidget(emptyState_);

    render();
}

// ---- Building the parts

// The error text in red beside a warning sign, on a red band over the full width.
void ResultsPane::buildErrorBanner() {
    errorBanner_ = new ErrorBanner(this);
    auto* bannerRow = new QHBoxLayout(errorBanner_);
    bannerRow->setContentsMargins(kBannerPadding, kBannerPadding, kBannerPadding, kBannerPadding);
    bannerRow->setSpacing(6);
    const QFont callout = platform::styleFont(platform::TextStyle::Callout);
    const QColor red = platform::color(platform::SystemColor::Red, palette());
    auto* bannerSymbol =
        new platform::SymbolView(QStringLiteral("exclamationmark.triangle.fill"),
                                 QFontMetrics(callout).height(), red, errorBanner_);
    bannerRow->addWidget(bannerSymbol, 0, Qt::AlignTop);
    errorLabel_ = new QLabel(errorBanner_);
    errorLabel_->setFont(callout);
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Tab reaches the error text too, so it can be selected and copied from the keyboard.
    errorLabel_->setFocusPolicy(Qt::StrongFocus);
    errorLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Any width will do: the text wraps (a long unbroken word is clipped rather than widening
    // the pane), and the banner takes the height the wrapped text needs.
    QSizePolicy wrapping(QSizePolicy::Ignored, QSizePolicy::Preferred);
    wrapping.setHeightForWidth(true);
    errorLabel_->setSizePolicy(wrapping);
    platform::setForegroundColor(errorLabel_, red);
    bannerRow->addWidget(errorLabel_, 1);
}

// The grid, a divider and the page bar.
void ResultsPane::buildGridBlock() {
    gridBlock_ = new QWidget(mainArea_);
    auto* block = new QVBoxLayout(gridBlock_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(0);
    table_ = new ResultsTableView(gridBlock_);
    block->addWidget(table_, 1);
    block->addWidget(new platform::Divider(Qt::Horizontal, gridBlock_));
    buildPageBar();
    block->addWidget(pageBar_);
}

// "Previous", the page number, "Next" and the small spinner on the left; the row range on the
// right.
void ResultsPane::buildPageBar() {
    pageBar_ = new QWidget(gridBlock_);
    auto* bar = new QHBoxLayout(pageBar_);
    bar->setContentsMargins(kBarPadding, kBarPadding, kBarPadding, kBarPadding);
    bar->setSpacing(kBarSpacing);
    previousButton_ = new QPushButton(platform::symbolIcon(QStringLiteral("chevron.left")),
                                      QStringLiteral("Previous"), pageBar_);
    connect(previousButton_, &QPushButton::clicked, this, &ResultsPane::previousRequested);
    bar->addWidget(previousButton_, 0, Qt::AlignVCenter);
    pageLabel_ = new QLabel(pageBar_);
    pageLabel_->setFont(platform::styleFont(platform::TextStyle::Caption));
    pageLabel_->setTextFormat(Qt::PlainText);
    bar->addWidget(pageLabel_, 0, Qt::AlignVCenter);
    nextButton_ = new QPushButton(platform::symbolIcon(QStringLiteral("chevron.right")),
                                  QStringLiteral("Next"), pageBar_);
    connect(nextButton_, &QPushButton::clicked, this, &ResultsPane::nextRequested);
    bar->addWidget(nextButton_, 0, Qt::AlignVCenter);
    smallSpinner_ = new platform::Spinner(platform::ControlSize::Small, pageBar_);
    bar->addWidget(smallSpinner_, 0, Qt::AlignVCenter);
    bar->addStretch(1);
    rowRangeLabel_ = new QLabel(pageBar_);
    rowRangeLabel_->setFont(platform::styleFont(platform::TextStyle::Caption));
    rowRangeLabel_->setTextFormat(Qt::PlainText);
    platform::setForegroundColor(rowRangeLabel_,
                                 platform::color(platform::SystemColor::SecondaryLabel, palette()));
    bar->addWidget(rowRangeLabel_, 0, Qt::AlignVCenter);
}

void ResultsPane::setState(const ResultsPaneState& state) {
    state_ = state;
    render();
}

void ResultsPane::setPage(std::optional<QueryPage> page) {
    state_.page = std::move(page);
    render();
}

void ResultsPane::setError(std::optional<QString> error) {
    state_.error = std::move(error);
    render();
}

void ResultsPane::setLoading(bool loading) {
    state_.isLoading = loading;
    render();
}

void ResultsPane::setRowRange(std::optional<QString> rowRange) {
    state_.rowRange = std::move(rowRange);
    render();
}

void ResultsPane::setCurrentPage(qint64 currentPage) {
    state_.currentPage = currentPage;
    render();
}

void ResultsPane::setCanPrevious(bool canPrevious) {
    state_.canPrevious = canPrevious;
    render();
}

void ResultsPane::setCanNext(bool canNext) {
    state_.canNext = canNext;
    render();
}

void ResultsPane::setEmptyText(const QString& emptyText) {
    state_.emptyText = emptyText;
    render();
}

ResultsPane::MainArea ResultsPane::mainArea() const {
    QWidget* current = mainArea_->currentWidget();
    if (current == gridBlock_)
        return MainArea::Grid;
    if (current == loadingArea_)
        return MainArea::LargeSpinner;
    if (current == blankArea_)
        return MainArea::Blank;
    return MainArea::EmptyState;
}

void ResultsPane::render() {
    errorBanner_->setVisible(state_.error.has_value());
    const QString errorText = state_.error.value_or(QString());
    if (errorLabel_->text() != errorText) {
        errorLabel_->setText(errorText);
        // The pane's layout keeps the banner's height for a width until the banner itself
        // reports a change; a new text may need another number of lines.
        errorBanner_->updateGeometry();
    }

    if (state_.page) {
        table_->setResult(state_.page->result);
        keepReadingOrder(errorLabel_, table_, {previousButton_, nextButton_});
        pageLabel_->setText(QStringLiteral("Page ") + QString::number(state_.currentPage + 1));
        previousButton_->setEnabled(state_.canPrevious);
        nextButton_->setEnabled(state_.canNext);
        smallSpinner_->setVisible(state_.isLoading);
        rowRangeLabel_->setVisible(state_.rowRange.has_value());
        rowRangeLabel_->setText(state_.rowRange.value_or(QString()));
        mainArea_->setCurrentWidget(gridBlock_);
        return;
    }

    // Without a page the grid goes away; the next page gets a fresh one.
    table_->setResult(QueryResult{});
    if (state_.isLoading) {
        mainArea_->setCurrentWidget(loadingArea_);
    } else if (state_.error) {
        mainArea_->setCurrentWidget(blankArea_);
    } else {
        emptyState_->setText(state_.emptyText);
        mainArea_->setCurrentWidget(emptyState_);
    }
}

}  // namespace tarnwick
