// The results pane: what it shows for each combination of page, error and loading flag.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ResultBuilders.h"
#include "ui/CopyableTableView.h"
#include "ui/ResultsPane.h"
#include "ui/ResultsTableView.h"
#include "ui/platform/EmptyStateView.h"
#include "ui/platform/Spinner.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Shows a real window whose zero-margin layout makes the pane fill it, so geometry checks can
// compare pane coordinates with the pane's own rect.
class Pane : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        pane = new ResultsPane(&window);
        layout->addWidget(pane);
        window.resize(800, 500);
        window.show();
        // Waiting for exposure lets the first layout run before any test reads sizes or positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // setState may leave layout requests posted. Delivering them here makes geometry read right
    // after apply reflect the new state.
    void apply(const ResultsPaneState& s) {
        pane->setState(s);
        QApplication::sendPostedEvents();
    }

    // A default state has five numbered rows under the columns id and name, plus a row range.
    // canPrevious and canNext keep their defaults, which leave both buttons disabled.
    static ResultsPaneState withPage(QueryResult r = numberedResult({"id", "name"}, 5)) {
        ResultsPaneState s;
        s.page = page(std::move(r));
        s.rowRange = QStringLiteral("Rows 1\u20135");
        s.emptyText = "Run a query to see results.";
        return s;
    }

    // Visibility is judged relative to the test window, so a hidden parent inside the pane hides
    // the widget too.
    bool shown(QWidget* w) const { return w->isVisibleTo(&window); }

    QWidget window;
    ResultsPane* pane = nullptr;
};

TEST_F(Pane, ErrorAndPageShowTheBannerAboveTheGridAndPageBar) {
    ResultsPaneState s = withPage();
    s.error = "Database error: relation \"x\" does not exist";
    apply(s);

    EXPECT_TRUE(shown(pane->errorBanner()));
    EXPECT_EQ(pane->errorLabel()->text(), *s.error);
    EXPECT_EQ(pane->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_TRUE(shown(pane->pageBar()));
    ASSERT_NE(pane->resultsTable()->tableView(), nullptr);
    EXPECT_EQ(pane->resultsTable()->tableView()->model()->rowCount(), 5);
    // Stacked without spacing: the banner ends where the grid begins.
    const QRect banner = pane->errorBanner()->geometry();
    // The grid may sit inside other widgets, so its origin is mapped into pane coordinates before
    // comparing.
    const QRect grid(pane->resultsTable()->mapTo(pane, QPoint(0, 0)), pane->resultsTable()->size());
    EXPECT_EQ(banner.top(), 0);
    // QRect::bottom is top + height - 1, hence the + 1 when checking that no gap is left.
    EXPECT_EQ(banner.bottom() + 1, grid.top());
    EXPECT_EQ(banner.width(), pane->width());
}

// With an error and no page, the loading flag decides what fills the area under the banner.
TEST_F(Pane, ErrorWithoutPageWhileLoadingShowsTheBannerAboveTheLargeSpinner) {
    ResultsPaneState s;
    s.error = "Throttled";
    s.isLoading = true;
    apply(s);
    EXPECT_TRUE(shown(pane->errorBanner()));
    EXPECT_EQ(pane->mainArea(), ResultsPane::MainArea::LargeSpinner);
    EXPECT_TRUE(shown(pane->largeSpinner()));
    // The large spinner uses the regular control size; the one in the page bar uses the small
    // size.
    EXPECT_EQ(pane->largeSpinner()->controlSize(), platform::ControlSize::Regular);
    EXPECT_TRUE(pane->largeSpinner()->isAnimating());
}

TEST_F(Pane, ErrorWithoutPageOrLoadingShowsOnlyTheBanner) {
    ResultsPaneState s;
    s.error = "Failed";
    s.emptyText = "Run a query to see results.";
    apply(s);
    EXPECT_TRUE(shown(pane->errorBanner()));
    // An error with neither a page nor loading blanks the main area: the empty-state text is set
    // yet not shown.
    EXPECT_EQ(pane->mainArea(), ResultsPane::MainArea::Blank);
    EXPECT_FALSE(shown(pane->emptyState()));
    EXPECT_FALSE(shown(pane->largeSpinner()));
    EXPECT_FALSE(shown(pane->pageBar()));
    EXPECT_EQ(pane->errorBanner()->geometry().top(), 0);
}

// A page keeps the grid even while loading, and loading then only shows the small spinner.
TEST_F(Pane, APageWinsOverLoadingWhichOnlyShowsTheSmallSpinnerInThePageBar) {
    ResultsPaneState s = withPage();
    s.isLoading = true;
    apply(s);
    EXPECT_EQ(pane->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_FALSE(shown(pane->largeSpinner()));
    ASSERT_TRUE(shown(pane->smallSpinner()));
    EXPECT_EQ(pane->smallSpinner()->controlSize(), platform::ControlSize::Small);
    EXPECT_TRUE(pane->smallSpinner()->isAnimating());
    // Between "Next" and the row range.
    EXPECT_GT(pane->smallSpinner()->x(), pane->nextButton()->geometry().right());
    EXPECT_LT(pane->smallSpinner()->geometry().right(), pane->rowRangeLabel()->x());

    s.isLoading = false;
    apply(s);
    EXPECT_FALSE(shown(pane->smallSpinner()));
    // Hiding the spinner also stops its animation.
    EXPECT_FALSE(pane->smallSpinner()->isAnimating());
}

TEST_F(Pane, NothingToShowGivesTheEmptyStateWithItsText) {
    ResultsPaneState s;
    s.emptyText = "Select a table to see its rows.";
    apply(s);
    EXPECT_FALSE(shown(pane->errorBanner()));
    EXPECT_EQ(pane->mainArea(), ResultsPane::MainArea::EmptyState);
    EXPECT_TRUE(shown(pane->emptyState()));
    EXPECT_EQ(pane->emptyState()->symbol(), "tablecells");
    EXPECT_EQ(pane->emptyState()->text(), "Select a table to see its rows.");
    // With neither an error nor a page, the empty state takes the pane's whole rect.
    EXPECT_EQ(pane->emptyState()->geometry(), pane->rect());
}

TEST_F(Pane, ThePageBarCountsFromOneAndShowsTheRowRangeWhenGiven) {
    ResultsPaneState s = withPage();
    // currentPage is zero-based and the label adds one, so 0 shows "Page 1" and 4 shows "Page 5".
    s.currentPage = 0;
    apply(s);
    EXPECT_EQ(pane->pageLabel()->text(), "Page 1");
    EXPECT_TRUE(shown(pane->rowRangeLabel()));
    EXPECT_EQ(pane->rowRangeLabel()->text(), QStringLiteral("Rows 1\u20135"));

    s.currentPage = 4;
    // Without a row range the label is hidden rather than left empty.
    s.rowRange.reset();
    apply(s);
    EXPECT_EQ(pane->pageLabel()->text(), "Page 5");
    EXPECT_FALSE(shown(pane->rowRangeLabel()));
}

TEST_F(Pane, ButtonsFollowTheirFlagsAndOnlyAskTheParent) {
    QSignalSpy previous(pane, &ResultsPane::previousRequested);
    QSignalSpy next(pane, &ResultsPane::nextRequested);
    ResultsPaneState s = withPage();
    apply(s);
    EXPECT_TRUE(shown(pane->previousButton()));
    EXPECT_TRUE(shown(pane->nextButton()));
    EXPECT_FALSE(pane->previousButton()->isEnabled());
    EXPECT_FALSE(pane->nextButton()->isEnabled());
    EXPECT_EQ(pane->previousButton()->text(), "Previous");
    EXPECT_EQ(pane->nextButton()->text(), "Next");
    QTest::mouseClick(pane->previousButton(), Qt::LeftButton);
    QTest::mouseClick(pane->nextButton(), Qt::LeftButton);
    // The default state disables both buttons, so the two clicks emit neither signal.
    EXPECT_EQ(previous.count() + next.count(), 0);

    s.canPrevious = true;
    s.canNext = true;
    s.currentPage = 2;
    apply(s);
    QTest::mouseClick(pane->previousButton(), Qt::LeftButton);
    QTest::mouseClick(pane->nextButton(), Qt::LeftButton);
    QTest::mouseClick(pane->nextButton(), Qt::LeftButton);
    // Each click on an enabled button emits one request: one previous, two next.
    EXPECT_EQ(previous.count(), 1);
    EXPECT_EQ(next.count(), 2);
    // The label still shows currentPage 2 plus one until the parent sets a new state.
    EXPECT_EQ(pane->pageLabel()->text(), "Page 3");  // the pane itself changes nothing
}

// An empty QueryResult has no columns and gives the NoColumns placeholder, and one column without
// rows gives NoRows. In both cases the page bar stays.
TEST_F(Pane, APageWithoutColumnsOrRowsKeepsThePageBarUnderThePlaceholder) {
    apply(withPage(QueryResult{}));
    EXPECT_EQ(pane->resultsTable()->content(), ResultsTableView::Content::NoColumns);
    EXPECT_TRUE(shown(pane->pageBar()));

    apply(withPage(result({"id"}, {})));
    EXPECT_EQ(pane->resultsTable()->content(), ResultsTableView::Content::NoRows);
    EXPECT_TRUE(shown(pane->pageBar()));
}

TEST_F(Pane, ALongErrorWrapsAndTheBannerGrowsAroundEveryLine) {
    ResultsPaneState s = withPage();
    s.error = "first line of the error\nsecond line of the error";
    apply(s);
    const int lineHeight = pane->errorLabel()->fontMetrics().height();
    // The least the banner may take is two lines of text plus 16 pixels around the label.
    EXPECT_GE(pane->errorBanner()->height(), 2 * lineHeight + 16);

    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += "The statement could not be run because the cluster is resuming. ";
    s.error = longText;
    apply(s);
    // Integer division counts the whole lines that fit in the label's height; at least four means
    // the text wrapped.
    const int lines = pane->errorLabel()->height() / lineHeight;
    EXPECT_GE(lines, 4);
    EXPECT_GE(pane->errorBanner()->height(), pane->errorLabel()->height() + 16);
    EXPECT_EQ(pane->errorLabel()->text(), longText);
    // Wrapping keeps the banner within the window width instead of widening it.
    EXPECT_LE(pane->errorBanner()->width(), window.width());
}

TEST_F(Pane, TheErrorTextCanBeSelectedAndCopied) {
    ResultsPaneState s;
    s.error = "Access denied for user";
    apply(s);
    QLabel* label = pane->errorLabel();
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    // A double click five pixels from the left edge, at mid-height, lands in the first word and
    // selects just that word.
    QTest::mouseDClick(label, Qt::LeftButton, {}, QPoint(5, label->height() / 2));
    EXPECT_EQ(label->selectedText(), "Access");
}

// When a page stays present through a loading state, the grid object is kept, so a width set on a
// column survives the next page.
TEST_F(Pane, PagingKeepsTheGridAndItsColumnWidths) {
    apply(withPage(numberedResult({"id", "name"}, 5)));
    CopyableTableView* grid = pane->resultsTable()->tableView();
    ASSERT_NE(grid, nullptr);
    grid->horizontalHeader()->resizeSection(1, 222);

    // Loading with the old page still present, as during paging.
    ResultsPaneState loading = withPage(numberedResult({"id", "name"}, 5));
    loading.isLoading = true;
    apply(loading);
    apply(withPage(numberedResult({"id", "name"}, 4)));
    EXPECT_EQ(pane->resultsTable()->tableView(), grid);
    EXPECT_EQ(grid->columnWidth(1), 222);

    // Without a page in between, the next page gets a new grid.
    ResultsPaneState none;
    // A state with no page drops the grid, so the following page builds a new one whose column 1
    // is no longer 222 wide.
    none.isLoading = true;
    apply(none);
    apply(withPage(numberedResult({"id", "name"}, 5)));
    ASSERT_NE(pane->resultsTable()->tableView(), nullptr);
    EXPECT_NE(pane->resultsTable()->tableView()->columnWidth(1), 222);
}

}  // namespace
