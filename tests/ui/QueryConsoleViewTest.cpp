// The SQL console on the offscreen platform: a real editor, stepper, buttons and history popover
// over a workspace on the local Data API endpoint (real PostgreSQL), with its store in a
// private data folder.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSplitter>
#include <QTest>
#include <QTextCursor>
#include <QWindow>
#include <memory>

#include "Monospace.h"
#include "WorkspaceScreenTestSupport.h"
#include "ui/QueryConsoleView.h"
#include "ui/ResultsPane.h"
#include "ui/platform/DateDisplay.h"
#include "ui/platform/EmptyStateView.h"
#include "ui/platform/LineLimitedLabel.h"
#include "ui/platform/Popover.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/Symbols.h"

namespace tarnwick {
namespace {

using testing::settle;
using testing::spinUntil;

// The fixture opens the workspace in SetUp but builds the console only in openConsole, so tests
// can first create tables or history entries.
class QueryConsoleViewTest : public testing::WorkspaceScreenTest {
protected:
    void SetUp() override {
        WorkspaceScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        vm = openWorkspace();
    }

    void TearDown() override {
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    // The wait is for an active window, not just an exposed one, because the tests below rely on
    // keyboard focus and shortcuts.
    void openConsole() {
        view = std::make_unique<QueryConsoleView>(vm, store.get());
        view->resize(960, 640);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    QPlainTextEdit* editor() const { return view->editor(); }
    QPushButton* execute() const { return view->executeButton(); }
    ResultsPane* pane() const { return view->resultsPane(); }

    void typeInEditor(const QString& text) {
        editor()->setFocus();
        QTest::keyClicks(editor(), text);
    }

    // spinUntil returns false if the run is still going when it gives up, and the ASSERT then ends
    // the calling test.
    void waitForRun() {
        ASSERT_TRUE(spinUntil([&] { return !vm->isRunningConsole(); }));
    }

    // Without a popover the list is empty; only historyRow buttons visible within the popover
    // count, sorted by their y position since findChildren gives no layout order.
    QList<QAbstractButton*> historyRows() const {
        QList<QAbstractButton*> rows;
        if (!view->historyPopover())
            return rows;
        for (QAbstractButton* b :
             view->historyPopover()->findChildren<QAbstractButton*>(QStringLiteral("historyRow"))) {
            if (b->parentWidget() && b->isVisibleTo(view->historyPopover()))
                rows.append(b);
        }
        // Layout order, top to bottom.
        std::sort(rows.begin(), rows.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->y() < b->y(); });
        return rows;
    }
    // Both lookups use historyPopover() without a null check, so they are only called once the
    // popover has been shown.
    QPushButton* clearButton() const {
        return view->historyPopover()->findChild<QPushButton*>(
            QStringLiteral("historyClearButton"));
    }
    QLabel* emptyHistoryLabel() const {
        return view->historyPopover()->findChild<QLabel*>(QStringLiteral("historyEmptyLabel"));
    }
    static QString rowSql(QAbstractButton* row) {
        return row->findChild<platform::LineLimitedLabel*>(QStringLiteral("historySql"))->text();
    }

    // The table gets the values 1 to count; seedNumbers(3) inserts 1, 2 and 3.
    void seedNumbers(int count) {
        api->execAdminSql("CREATE TABLE nums (n int PRIMARY KEY)");
        api->execAdminSql("INSERT INTO nums SELECT generate_series(1, " + std::to_string(count) +
                          ")");
    }

    std::unique_ptr<QueryConsoleView> view;
};

// ---- Layout and texts

TEST_F(QueryConsoleViewTest, ShowsTheFixedPartsAndSizes) {
    openConsole();
    EXPECT_EQ(view->splitter()->orientation(), Qt::Vertical);
    QWidget* editorPane = view->splitter()->widget(0);
    // The editor pane may shrink to 140 pixels and asks for 200; the results pane needs at least
    // 200; the splitter starts the editor at 200.
    EXPECT_EQ(editorPane->minimumHeight(), 140);
    EXPECT_EQ(editorPane->sizeHint().height(), 200);
    EXPECT_EQ(view->splitter()->widget(1), pane());
    EXPECT_EQ(pane()->minimumHeight(), 200);
    EXPECT_EQ(view->splitter()->sizes().value(0), 200);

    EXPECT_TRUE(testing::drawsMonospaced(editor()->font()));
    EXPECT_EQ(view->historyButton()->text(), "Query History");
    EXPECT_EQ(execute()->text(), "Execute");
    EXPECT_EQ(
        view->infoLabel()->text(),
        QString::fromUtf8(
            "RDS Data API: max 1000 rows / 1 MB per call \u2014 paginated with LIMIT/OFFSET."));
    // Before the first run: the empty state with its text.
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::EmptyState);
    EXPECT_EQ(pane()->emptyState()->text(), "Run a query to see results");
}

// ---- The editor binding

TEST_F(QueryConsoleViewTest, EditsGoToTheWorkspaceAndItsDraft) {
    openConsole();
    // The console opens showing the workspace's SQL, here SELECT 1.
    EXPECT_EQ(editor()->toPlainText(), "SELECT 1");
    editor()->selectAll();
    typeInEditor(QStringLiteral("SELECT 42"));
    // Typing reaches both the workspace's SQL and the open profile's stored draft.
    EXPECT_EQ(vm->sql(), "SELECT 42");
    EXPECT_EQ(store->draft(profile.id), std::optional<QString>("SELECT 42"));

    // Characters that a plain-text conversion would change stay as typed.
    const QString nbsp = QStringLiteral("SELECT\u00a0'a\u00a0b'");
    editor()->selectAll();
    editor()->insertPlainText(nbsp);
    // The workspace keeps the U+00A0 no-break spaces as inserted, so the editor's text is not
    // handed on through a conversion that turns them into plain spaces.
    EXPECT_EQ(vm->sql(), nbsp);

    // Return and Shift+Return both give a line feed.
    editor()->selectAll();
    typeInEditor(QStringLiteral("SELECT 1"));
    QTest::keyClick(editor(), Qt::Key_Return);
    typeInEditor(QStringLiteral("UNION ALL"));
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ShiftModifier);
    typeInEditor(QStringLiteral("SELECT 2"));
    EXPECT_EQ(vm->sql(), "SELECT 1\nUNION ALL\nSELECT 2");
}

TEST_F(QueryConsoleViewTest, TextFromElsewhereReplacesTheEditorTextWithoutAnEcho) {
    openConsole();
    typeInEditor(QStringLiteral(" -- draft"));
    QSignalSpy sqlChanges(vm.get(), &WorkspaceViewModel::sqlChanged);

    const QString loaded = QStringLiteral("SELECT a,\n       b\nFROM t");
    vm->setSql(loaded);
    // The spy is set up after the typing, so only setSql itself is counted.
    EXPECT_EQ(sqlChanges.count(), 1);  // no write-back from the editor
    EXPECT_EQ(editor()->toPlainText(), loaded);
    EXPECT_EQ(vm->sql(), loaded);
    EXPECT_EQ(store->draft(profile.id), std::optional<QString>(loaded));
    // The cursor sits at the end of the new text, and typing goes on from there.
    EXPECT_EQ(editor()->textCursor().position(), loaded.size());
    typeInEditor(QStringLiteral(" x"));
    EXPECT_EQ(vm->sql(), loaded + " x");
    // The replacement is one undoable step.
    editor()->undo();  // " x" typed
    // The second undo reverts the whole replacement at once, so the SQL is no longer the loaded
    // text.
    editor()->undo();
    EXPECT_NE(vm->sql(), loaded);
}

// ---- Execute and its enablement

struct EnablementCase {
    // name labels the case in gtest output, text is the SQL set before the check, and enabled is
    // the expected state of Execute.
    const char* name;
    const char* text;
    bool enabled;
};

void PrintTo(const EnablementCase& c, std::ostream* os) {
    *os << c.name;
}

class ExecuteEnablementTest : public QueryConsoleViewTest,
                              public ::testing::WithParamInterface<EnablementCase> {};

// Execute is on only when something other than whitespace and semicolons remains: "", "   ", " ;\n
// ;;\t" and "\n\n" leave it off, while "SELECT 7" and ";SELECT 7;" turn it on.
TEST_P(ExecuteEnablementTest, FollowsTheNormalisedStatement) {
    openConsole();
    vm->setSql(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(execute()->isEnabled(), GetParam().enabled);
    // The call count taken before the shortcut tells whether the key press sent anything.
    const int calls = api->callCount();
    editor()->setFocus();
    // Counts run starts even when the reply comes back before the key press returns.
    QSignalSpy started(vm.get(), &WorkspaceViewModel::isRunningConsoleChanged);
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    if (GetParam().enabled) {
        // At least one change of the running state shows that Ctrl+Return started a run.
        EXPECT_GE(started.count(), 1);
        waitForRun();
        EXPECT_EQ(api->callCount(), calls + 1);
        EXPECT_TRUE(vm->consolePage().has_value());
    } else {
        settle();
        EXPECT_EQ(started.count(), 0);
        EXPECT_EQ(api->callCount(), calls);
        // No run means no history entry either.
        EXPECT_TRUE(store->history().isEmpty());
    }
    // The editor got no line break from the shortcut.
    EXPECT_EQ(vm->sql(), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Texts, ExecuteEnablementTest,
                         ::testing::Values(EnablementCase{"Empty", "", false},
                                           EnablementCase{"Blanks", "   ", false},
                                           EnablementCase{"Semicolons", " ;\n ;;\t", false},
                                           EnablementCase{"LineBreaks", "\n\n", false},
                                           EnablementCase{"Statement", "SELECT 7", true},
                                           EnablementCase{"Wrapped", ";SELECT 7;", true}),
                         [](const ::testing::TestParamInfo<EnablementCase>& param) {
                             return std::string(param.param.name);
                         });

// Three rows fit on the first page at the default page size, so the labels read Page 1 and Rows
// 1–3, both page buttons are off, and one successful history entry is written.
TEST_F(QueryConsoleViewTest, ExecuteRunsPageZeroAndShowsTheResult) {
    seedNumbers(3);
    openConsole();
    vm->setSql(QStringLiteral("SELECT n FROM nums ORDER BY n"));
    QTest::mouseClick(execute(), Qt::LeftButton);
    waitForRun();
    ASSERT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 1");
    EXPECT_EQ(pane()->rowRangeLabel()->text(), QString::fromUtf8("Rows 1\u20133"));
    EXPECT_FALSE(pane()->previousButton()->isEnabled());
    EXPECT_FALSE(pane()->nextButton()->isEnabled());
    ASSERT_EQ(store->history().size(), 1);
    EXPECT_TRUE(store->history().first().succeeded);
}

TEST_F(QueryConsoleViewTest, AFailedRunShowsTheBannerOverBlankSpace) {
    openConsole();
    vm->setSql(QStringLiteral("SELECT * FROM no_such_table"));
    QTest::mouseClick(execute(), Qt::LeftButton);
    waitForRun();
    ASSERT_TRUE(vm->consoleError().has_value());
    EXPECT_TRUE(pane()->errorBanner()->isVisible());
    EXPECT_EQ(pane()->errorLabel()->text(), *vm->consoleError());
    EXPECT_TRUE(pane()->errorLabel()->text().contains("no_such_table"));
    // On failure the banner shows the workspace's error text and the main area is left blank,
    // neither grid nor empty state.
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::Blank);
}

TEST_F(QueryConsoleViewTest, WhileARunIsUnderWayTheRunControlsAreOffButEditingAndHistoryWork) {
    seedNumbers(30);
    openConsole();
    // With 30 rows and pages of 10, moving to the second page (index 1) leaves both Previous and
    // Next enabled.
    view->pageSizeStepper()->setValue(10);
    vm->setSql(QStringLiteral("SELECT n FROM nums ORDER BY n"));
    QTest::mouseClick(execute(), Qt::LeftButton);
    waitForRun();
    QTest::mouseClick(pane()->nextButton(), Qt::LeftButton);
    waitForRun();
    ASSERT_EQ(vm->consoleCurrentPage(), 1);
    ASSERT_TRUE(pane()->previousButton()->isEnabled());
    ASSERT_TRUE(pane()->nextButton()->isEnabled());

    // From here calls on nums are held: the next run stays under way until release(), and
    // heldCount() counts the held calls.
    holding->hold("nums");
    QTest::mouseClick(execute(), Qt::LeftButton);
    ASSERT_TRUE(vm->isRunningConsole());
    EXPECT_FALSE(execute()->isEnabled());
    EXPECT_FALSE(pane()->previousButton()->isEnabled());
    EXPECT_FALSE(pane()->nextButton()->isEnabled());
    // The earlier page stays, with the small spinner in the page bar.
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);
    // The previous page's grid stays in place and only the small spinner in the page bar shows the
    // run.
    EXPECT_FALSE(pane()->smallSpinner()->isHidden());
    // Ctrl+Return does nothing more while the run is under way.
    editor()->setFocus();
    QTest::keyClick(editor(), Qt::Key_Return, Qt::ControlModifier);
    // The editor stays editable and the history popover usable.
    EXPECT_FALSE(editor()->isReadOnly());
    typeInEditor(QStringLiteral(" "));
    // Typing still reaches the workspace while the run is under way.
    EXPECT_EQ(vm->sql(), "SELECT n FROM nums ORDER BY n ");
    QTest::mouseClick(view->historyButton(), Qt::LeftButton);
    EXPECT_TRUE(view->showingHistory());
    view->setShowingHistory(false);

    // Release waits until the held call has actually arrived, otherwise it could come too early
    // and leave the call held.
    ASSERT_TRUE(spinUntil([&] { return holding->heldCount() >= 1; }));
    holding->release();
    waitForRun();
    EXPECT_TRUE(execute()->isEnabled());
    // Execute always shows page zero, so the run lands on the first page, with Next on because 30
    // rows exceed one page of 10.
    EXPECT_EQ(vm->consoleCurrentPage(), 0);
    EXPECT_FALSE(pane()->previousButton()->isEnabled());
    EXPECT_TRUE(pane()->nextButton()->isEnabled());
    // One call for the one Execute pressed while running: the shortcut started nothing.
    EXPECT_EQ(holding->heldCount(), 1);
}

// 25 rows in pages of 10 give rows 1–10, 11–20 and 21–25; the second page is marked as having
// more, the third turns Next off.
TEST_F(QueryConsoleViewTest, PreviousAndNextPageThroughTheResult) {
    seedNumbers(25);
    openConsole();
    view->pageSizeStepper()->setValue(10);
    ASSERT_EQ(vm->pageSize(), 10);
    vm->setSql(QStringLiteral("SELECT n FROM nums ORDER BY n"));
    QTest::mouseClick(execute(), Qt::LeftButton);
    waitForRun();
    EXPECT_FALSE(pane()->previousButton()->isEnabled());
    ASSERT_TRUE(pane()->nextButton()->isEnabled());

    QTest::mouseClick(pane()->nextButton(), Qt::LeftButton);
    waitForRun();
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 2");
    EXPECT_EQ(pane()->rowRangeLabel()->text(),
              QString::fromUtf8("Rows 11\u201320 (more available)"));
    QTest::mouseClick(pane()->nextButton(), Qt::LeftButton);
    waitForRun();
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 3");
    EXPECT_EQ(pane()->rowRangeLabel()->text(), QString::fromUtf8("Rows 21\u201325"));
    EXPECT_FALSE(pane()->nextButton()->isEnabled());

    QTest::mouseClick(pane()->previousButton(), Qt::LeftButton);
    waitForRun();
    EXPECT_EQ(vm->consoleCurrentPage(), 1);
    QTest::mouseClick(pane()->previousButton(), Qt::LeftButton);
    waitForRun();
    EXPECT_EQ(vm->consoleCurrentPage(), 0);
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 1");
    // Execute and the Previous back to the first page made history entries; the rest did not.
    EXPECT_EQ(store->historyForConnection(profile.id).size(), 2);
    const std::vector<std::string> sent = api->receivedSql();
    ASSERT_FALSE(sent.empty());
    // The last statement asks for 11 rows, one more than the page size of 10, at offset 0 for the
    // first page.
    EXPECT_NE(sent.back().find("LIMIT 11 OFFSET 0"), std::string::npos) << sent.back();
}

// ---- The page-size stepper

TEST_F(QueryConsoleViewTest, StepperMovesInFiftiesAndNeverLeavesItsRange) {
    openConsole();
    QSpinBox* stepper = view->pageSizeStepper();
    // The stepper starts at 200 and shows it as plain text.
    EXPECT_EQ(stepper->value(), 200);
    EXPECT_EQ(stepper->text(), "200");

    struct Step {
        int from;
        int steps;
        int to;
    };
    // Steps are 50 and results are held to the range 10 to 1000: 10 + 50 = 60, 30 - 50 clamps to
    // 10, 960 + 50 and 990 + 3 * 50 clamp to 1000, and 1000 - 50 gives 950.
    const Step steps[] = {
        {200, 1, 250},  {200, -1, 150},  {10, 1, 60},     {60, -1, 10}, {10, -1, 10},
        {960, 1, 1000}, {1000, 1, 1000}, {1000, -1, 950}, {30, -1, 10}, {990, 3, 1000},
    };
    for (const Step& s : steps) {
        vm->setPageSize(s.from);
        ASSERT_EQ(stepper->value(), s.from);
        stepper->stepBy(s.steps);
        EXPECT_EQ(stepper->value(), s.to) << "from " << s.from << " by " << s.steps;
        // Each step also reaches the workspace's page size, not only the stepper.
        EXPECT_EQ(vm->pageSize(), s.to) << "from " << s.from << " by " << s.steps;
    }

    // The arrow keys step too; typed values are held to the range.
    vm->setPageSize(200);
    stepper->setFocus();
    QTest::keyClick(stepper, Qt::Key_Up);
    EXPECT_EQ(vm->pageSize(), 250);
    // A typed 5000 is held to 1000 and a typed 1 to 10, and the workspace gets the held value.
    stepper->setValue(5000);
    EXPECT_EQ(vm->pageSize(), 1000);
    stepper->setValue(1);
    EXPECT_EQ(vm->pageSize(), 10);
    // Large values show without group separators.
    EXPECT_EQ(stepper->text(), "10");
    vm->setPageSize(1000);
    // 1000 shows as "1000" with no group separator.
    EXPECT_EQ(stepper->text(), "1000");
}

// Stepping the page size changes only the setting; no call is made and no run starts.
TEST_F(QueryConsoleViewTest, ChangingThePageSizeRunsNothing) {
    openConsole();
    const int calls = api->callCount();
    view->pageSizeStepper()->stepBy(1);
    settle();
    EXPECT_EQ(api->callCount(), calls);
    EXPECT_FALSE(vm->isRunningConsole());
}

// ---- The history popover

TEST_F(QueryConsoleViewTest, HistoryShowsOnlyThisProfilesEntriesNewestFirst) {
    // The entries mix this profile, another profile and no profile, with one failure, at spread
    // times.
    const QUuid other = newUuid();
    const Instant now = instantNow();
    // appendHistory puts each entry first, so the last appended is the newest.
    store->appendHistory(historyEntry("SELECT 'mine, oldest'", profile.id, true, now - 30));
    store->appendHistory(historyEntry("SELECT 'theirs'", other, true, now - 20));
    store->appendHistory(historyEntry("SELECT 'nobody'", std::nullopt, true, now - 15));
    store->appendHistory(historyEntry("SELECT 'mine, failed'", profile.id, false, now - 10));
    store->appendHistory(historyEntry("SELECT 'mine, newest'", profile.id, true, now));
    openConsole();

    QTest::mouseClick(view->historyButton(), Qt::LeftButton);
    ASSERT_TRUE(view->showingHistory());
    ASSERT_TRUE(view->historyPopover()->isVisible());
    // The popover's content is 440 pixels wide and its scroll list 420 by 320.
    EXPECT_EQ(view->historyPopover()->contentWidget()->width(), 440);
    const QList<QAbstractButton*> rows = historyRows();
    // Only this profile's three entries show, newest first; the other profile's and the
    // profile-less entries are left out.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rowSql(rows[0]), "SELECT 'mine, newest'");
    EXPECT_EQ(rowSql(rows[1]), "SELECT 'mine, failed'");
    EXPECT_EQ(rowSql(rows[2]), "SELECT 'mine, oldest'");
    auto symbolOf = [](QAbstractButton* row) {
        return row->findChild<platform::SymbolView*>(QStringLiteral("historySymbol"))->symbol();
    };
    // Successful entries show the check symbol and failed ones the cross.
    EXPECT_EQ(symbolOf(rows[0]), "checkmark.circle");
    EXPECT_EQ(symbolOf(rows[1]), "xmark.circle");
    // The date line, in the user's locale and time zone.
    EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("historyDate"))->text(),
              platform::abbreviatedDateStandardTime(dateTimeFromInstant(now)));
    EXPECT_TRUE(clearButton()->isEnabled());
    auto* list = view->historyPopover()->findChild<QScrollArea*>(QStringLiteral("historyList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->size(), QSize(420, 320));
}

TEST_F(QueryConsoleViewTest, MultiLineEntriesShowOnOneLineCutAfterTwoAndLoadInFull) {
    const QString longSql =
        QStringLiteral("SELECT customer_id,\n       sum(total) AS revenue\nFROM orders\n") +
        QStringLiteral("WHERE placed_at > now() - interval '30 days'\n") +
        QStringLiteral("GROUP BY customer_id\nHAVING sum(total) > 1000\nORDER BY revenue DESC");
    store->appendHistory(historyEntry(longSql, profile.id, false, instantNow()));
    openConsole();
    const int calls = api->callCount();

    view->setShowingHistory(true);
    const QList<QAbstractButton*> rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    auto* sqlLabel = rows[0]->findChild<platform::LineLimitedLabel*>(QStringLiteral("historySql"));
    // The row shows the statement with each line feed as a space, limited to two displayed lines
    // and marked truncated.
    EXPECT_EQ(sqlLabel->text(), QString(longSql).replace('\n', ' '));
    EXPECT_EQ(sqlLabel->maximumLines(), 2);
    EXPECT_EQ(sqlLabel->displayedLines().size(), 2);
    EXPECT_TRUE(sqlLabel->isTruncated());

    // Choosing the (failed) entry puts the whole text into the editor and closes the popover;
    // nothing runs.
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_FALSE(view->showingHistory());
    EXPECT_EQ(editor()->toPlainText(), longSql);
    EXPECT_EQ(vm->sql(), longSql);
    EXPECT_EQ(store->draft(profile.id), std::optional<QString>(longSql));
    settle();
    EXPECT_FALSE(vm->isRunningConsole());
    // Loading from history made no call and started no run.
    EXPECT_EQ(api->callCount(), calls);
}

TEST_F(QueryConsoleViewTest, AProfileWithoutEntriesShowsNoHistoryYetAndClearEmptiesEveryProfile) {
    // other is a copy of the open profile with a new id and name, so its history is kept apart.
    ConnectionConfig other = profile;
    other.id = newUuid();
    other.name = QStringLiteral("Other");
    store->appendHistory(historyEntry("SELECT 'theirs'", other.id, true, instantNow()));
    openConsole();

    view->setShowingHistory(true);
    EXPECT_TRUE(historyRows().isEmpty());
    ASSERT_NE(emptyHistoryLabel(), nullptr);
    EXPECT_TRUE(emptyHistoryLabel()->isVisible());
    EXPECT_EQ(emptyHistoryLabel()->text(), "No history yet");
    // Clear is off while this profile has no entries, even though the store holds the other
    // profile's entry.
    EXPECT_FALSE(clearButton()->isEnabled());
    view->setShowingHistory(false);

    // "Clear" in the other profile's console also removes this profile's entries.
    store->appendHistory(historyEntry("SELECT 'mine'", profile.id, true, instantNow()));
    // A second workspace and console for the other profile share the same store.
    std::shared_ptr<WorkspaceViewModel> otherVm = openWorkspaceFor(other);
    QueryConsoleView otherConsole(otherVm, store.get());
    otherConsole.resize(800, 600);
    otherConsole.show();
    otherConsole.setShowingHistory(true);
    auto* otherClear = otherConsole.historyPopover()->findChild<QPushButton*>(
        QStringLiteral("historyClearButton"));
    ASSERT_TRUE(otherClear->isEnabled());
    QTest::mouseClick(otherClear, Qt::LeftButton);
    // Clearing from the other profile's console empties the whole store, this profile's entry
    // included.
    EXPECT_TRUE(store->history().isEmpty());
    // The popover stays open and shows the empty list.
    EXPECT_TRUE(otherConsole.showingHistory());
    EXPECT_TRUE(otherConsole.historyPopover()
                    ->findChild<QLabel*>(QStringLiteral("historyEmptyLabel"))
                    ->isVisible());
    otherConsole.setShowingHistory(false);
    settle();

    // The first console, reopened, now finds no entries and shows the empty label.
    view->setShowingHistory(true);
    EXPECT_TRUE(historyRows().isEmpty());
    EXPECT_TRUE(emptyHistoryLabel()->isVisible());
}

TEST_F(QueryConsoleViewTest, ARunWhileThePopoverIsOpenShowsItsEntryAtOnce) {
    openConsole();
    view->setShowingHistory(true);
    EXPECT_TRUE(historyRows().isEmpty());
    // The row shows "SELECT 'fresh'", without the trailing line break and semicolon.
    vm->setSql(QStringLiteral("SELECT 'fresh'\n;"));
    view->execute();
    waitForRun();
    settle();
    // The run's entry appears in the already open popover without closing and reopening it.
    ASSERT_TRUE(view->showingHistory());
    const QList<QAbstractButton*> rows = historyRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rowSql(rows[0]), "SELECT 'fresh'");
    EXPECT_FALSE(emptyHistoryLabel()->isVisible());
    EXPECT_TRUE(clearButton()->isEnabled());
}

TEST_F(QueryConsoleViewTest, TheHistoryButtonTogglesThePopoverAndAClickElsewhereClosesIt) {
    openConsole();
    // Clicks go through the window, as real input does, so that the open popover sees them.
    QWindow* window = view->windowHandle();
    ASSERT_NE(window, nullptr);
    // The release comes after the events that the press led to, as with a real mouse.
    auto clickAt = [&](QWidget* target, QPoint pos) {
        // Positions are mapped into the view's coordinates because the events go to the window,
        // whose origin is the view's.
        const QPoint at = target->mapTo(view.get(), pos);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        settle();
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        settle();
    };
    QPushButton* button = view->historyButton();
    clickAt(button, button->rect().center());
    ASSERT_TRUE(view->showingHistory());
    // A second press on the button closes the popover and does not open it again.
    clickAt(button, button->rect().center());
    // The press that closes the popover does not reopen it on its release.
    EXPECT_FALSE(view->showingHistory());
    clickAt(button, button->rect().center());
    ASSERT_TRUE(view->showingHistory());
    // A press elsewhere dismisses it.
    clickAt(editor()->viewport(), QPoint(40, 20));
    // A press in the editor's viewport, outside the popover, closes it.
    EXPECT_FALSE(view->showingHistory());
}

// ---- Helpers

TEST(QueryConsoleTexts, HistoryDatesUseAnAbbreviatedDateAndATimeWithSeconds) {
    // A fixed local moment is formatted under three locales to check the date and time patterns.
    const QDateTime moment(QDate(2024, 1, 5), QTime(15, 4, 5), Qt::LocalTime);
    EXPECT_EQ(platform::abbreviatedDateStandardTime(
                  moment, QLocale(QLocale::English, QLocale::UnitedStates)),
              QString::fromUtf8("Jan 5, 2024, 3:04:05\u202fPM").replace(QChar(0x202f), ' '));
    EXPECT_EQ(
        platform::abbreviatedDateStandardTime(moment, QLocale(QLocale::German, QLocale::Germany)),
        "5. Jan. 2024, 15:04:05");
    // Japanese keeps its own date and time markers but uses the same ", " between date and time.
    EXPECT_EQ(
        platform::abbreviatedDateStandardTime(moment, QLocale(QLocale::Japanese, QLocale::Japan)),
        QString::fromUtf8("2024年1月5日, 15時04分05秒"));
}

}  // namespace
}  // namespace tarnwick
