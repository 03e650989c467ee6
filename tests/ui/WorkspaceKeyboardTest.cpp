// The workspace screens by keyboard alone, on the offscreen platform over a workspace on the
// local Data API endpoint (real PostgreSQL): the Tab order of the whole workspace, the way out of
// the SQL editor, and the keys of the sidebar lists, the badge and the history popover.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "WorkspaceScreenTestSupport.h"
#include "ui/QueriesListView.h"
#include "ui/QueryConsoleView.h"
#include "ui/ResultsPane.h"
#include "ui/ResultsTableView.h"
#include "ui/SchemaSidebarView.h"
#include "ui/SidebarListView.h"
#include "ui/TableDetailView.h"
#include "ui/WorkspaceView.h"
#include "ui/platform/Popover.h"
#include "ui/platform/SegmentedPicker.h"

namespace tarnwick {
namespace {

using testing::settle;
using testing::spinUntil;

class WorkspaceKeyboardTest : public testing::WorkspaceShellTest {
protected:
    void SetUp() override {
        WorkspaceShellTest::SetUp();
        if (HasFatalFailure())
            return;
        api->execAdminSql("CREATE TABLE public.alpha (id int PRIMARY KEY, label text)");
        api->execAdminSql("CREATE TABLE public.beta (id int)");
        api->execAdminSql("INSERT INTO public.alpha VALUES (1, 'one'), (2, 'two')");
        store->saveQuery(savedQuery("Older", "SELECT 2", profile.id, Instant(100)));
        store->saveQuery(savedQuery("Newer", "SELECT 3", profile.id, Instant(200)));
        vm = openWorkspace();
        loadSchema();
    }

    static QWidget* focused() { return QApplication::focusWidget(); }

    // The name of the focused control: its object name, or that of the nearest named parent
    // (the results grid is known by the pane that holds it).
    static QString focusName() {
        for (QWidget* w = focused(); w; w = w->parentWidget()) {
            if (!w->objectName().isEmpty())
                return w->objectName();
        }
        return QStringLiteral("(none)");
    }

    // Presses `key` `count` times from the focused control, noting where the focus lands.
    static QStringList walk(int count, Qt::Key key = Qt::Key_Tab,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QStringList names;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(focused(), key, modifiers);
            names.append(focusName());
        }
        return names;
    }

    // Runs `check` as soon as a popup menu is up, then closes it; fails when none opens.
    template <typename Check>
    static void whenMenuOpens(Check check) {
        QTimer::singleShot(0, [check] {
            QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            check(menu);
            if (menu)
                menu->close();
        });
    }
};

TEST_F(WorkspaceKeyboardTest, TabGoesThroughTheSidebarThenTheConsoleAndCtrlTabLeavesTheEditor) {
    // A finished run, so the console has its grid.
    vm->setSql(QStringLiteral("SELECT id FROM public.alpha"));
    startAndWait([&] { return vm->runConsole(0); }, [&] { return !vm->isRunningConsole(); });
    openShell();
    view->connectionBadge()->setFocus(Qt::TabFocusReason);

    EXPECT_EQ(walk(6), (QStringList{"saveQueryButton", "queriesList", "schemaPicker",
                                    "schemaTableList", "schemaFilterField", "sqlEditor"}));

    // Tab belongs to the text; Ctrl+Tab moves on through the console's toolbar and results.
    QPlainTextEdit* editor = view->console()->editor();
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(focused(), editor);
    EXPECT_EQ(vm->sql(), QStringLiteral("SELECT id FROM public.alpha\t"));
    EXPECT_EQ(walk(1, Qt::Key_Tab, Qt::ControlModifier), (QStringList{"historyButton"}));
    EXPECT_EQ(walk(4), (QStringList{"pageSizeStepper", "executeButton", "consoleResultsPane",
                                    "connectionBadge"}));

    // And back: Shift+Tab into the editor, Ctrl+Shift+Tab out of it towards the sidebar.
    view->console()->historyButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(1, Qt::Key_Backtab, Qt::ShiftModifier), (QStringList{"sqlEditor"}));
    EXPECT_EQ(walk(1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier),
              (QStringList{"schemaFilterField"}));
    EXPECT_EQ(vm->sql(), QStringLiteral("SELECT id FROM public.alpha\t"));
}

TEST_F(WorkspaceKeyboardTest, TabReachesTheErrorTextTheGridAndThePageButtonsInReadingOrder) {
    openShell();
    QueryConsoleView* console = view->console();
    ResultsPane* pane = console->resultsPane();
    auto tabFromExecute = [&](int count) {
        console->executeButton()->setFocus(Qt::TabFocusReason);
        QList<QWidget*> stops;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            stops.append(focused());
        }
        return stops;
    };
    QWidget* grid = nullptr;
    auto isGrid = [&](QWidget* w) {
        grid = w;
        return w && pane->resultsTable()->isAncestorOf(w);
    };

    // The second of three pages: the grid, then "Previous" and "Next", then round to the badge.
    vm->setPageSize(10);
    vm->setSql(QStringLiteral("SELECT generate_series(1, 30) AS n"));
    startAndWait([&] { return vm->runConsole(1); }, [&] { return !vm->isRunningConsole(); });
    QList<QWidget*> stops = tabFromExecute(4);
    EXPECT_TRUE(isGrid(stops.at(0)));
    EXPECT_EQ(stops.at(1), static_cast<QWidget*>(pane->previousButton()));
    EXPECT_EQ(stops.at(2), static_cast<QWidget*>(pane->nextButton()));
    EXPECT_EQ(stops.at(3), static_cast<QWidget*>(view->connectionBadge()));

    // A failed run: the selectable error text comes before whatever is under it.
    vm->setSql(QStringLiteral("SELECT * FROM missing_table"));
    startAndWait([&] { return vm->runConsole(0); }, [&] { return !vm->isRunningConsole(); });
    ASSERT_TRUE(vm->consoleError().has_value());
    stops = tabFromExecute(2);
    EXPECT_EQ(stops.at(0), static_cast<QWidget*>(pane->errorLabel()));
    EXPECT_EQ(stops.at(1), static_cast<QWidget*>(view->connectionBadge()));
}

TEST_F(WorkspaceKeyboardTest, TheTableDetailComesAfterTheSidebarInTheOrderOfItsHeader) {
    openShell();
    vm->selectTable(vm->tables().at(0));
    ASSERT_TRUE(spinUntil([&] {
        return view->tableDetail() && !vm->isLoadingTableContent() && !vm->isLoadingStructure();
    }));
    view->schemaSidebar()->filterField()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(4), (QStringList{"tablePicker", "openInSqlButton", "tableContentPane",
                                    "connectionBadge"}));

    view->tableDetail()->setTab(TableDetailView::Tab::structure);
    view->tableDetail()->openInSqlButton()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(walk(1), (QStringList{"structureTable"}));
}

TEST_F(WorkspaceKeyboardTest, TabReachesTheTableDetailsErrorTexts) {
    openShell();
    api->injectError("DatabaseErrorException", "permission denied for table alpha", 2);
    vm->selectTable(vm->tables().at(0));
    ASSERT_TRUE(spinUntil([&] {
        return view->tableDetail() && !vm->isLoadingTableContent() && !vm->isLoadingStructure();
    }));
    ASSERT_TRUE(vm->tableContentError() && vm->structureError());
    TableDetailView* detail = view->tableDetail();

    // Tab passes over what is not shown yet: let the error banner come up first.
    ASSERT_TRUE(spinUntil([&] { return detail->contentPane()->errorLabel()->isVisible(); }));
    detail->openInSqlButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), static_cast<QWidget*>(detail->contentPane()->errorLabel()));

    detail->setTab(TableDetailView::Tab::structure);
    ASSERT_TRUE(spinUntil([&] { return detail->structureErrorLabel()->isVisible(); }));
    detail->openInSqlButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    EXPECT_EQ(focused(), static_cast<QWidget*>(detail->structureErrorLabel()));
}

TEST_F(WorkspaceKeyboardTest, SchemaListArrowsMoveOverTheTablesAndReturnOpensOne) {
    openShell();
    SidebarListView* list = view->schemaSidebar()->tableList();
    view->schemaSidebar()->picker()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), list);
    EXPECT_EQ(list->currentRow(), 0);  // arriving puts the keyboard on the first table

    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    QTest::keyClick(list, Qt::Key_Down);  // the last row stays the last
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_FALSE(vm->selectedTable().has_value());

    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(vm->selectedTable().has_value());
    EXPECT_EQ(vm->selectedTable()->name, "beta");
    ASSERT_TRUE(spinUntil([&] { return view->tableDetail() != nullptr; }));
    EXPECT_EQ(focused(), list);  // the keyboard stays in the list to pick the next table

    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(vm->selectedTable()->name, "alpha");
}

TEST_F(WorkspaceKeyboardTest, QueriesListPassesOverTheSectionHeaderAndOpensWhatAClickOpens) {
    openShell();
    vm->selectTable(vm->tables().at(0));
    SidebarListView* list = view->queriesList()->list();
    list->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(list->currentRow(), QueriesListView::kSqlQueryRow);

    // Down from "SQL Query" lands on the first saved query, never on the "Saved" header.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), QueriesListView::kFirstSavedRow);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentRow(), QueriesListView::kSqlQueryRow);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(list->currentRow(), QueriesListView::kFirstSavedRow + 1);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(list->currentRow(), QueriesListView::kSqlQueryRow);

    // Return on "SQL Query" brings the console back, as a click does.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(vm->selectedTable().has_value());

    // Return on a saved query loads it (the newest is first).
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(vm->sql(), "SELECT 3");
}

TEST_F(WorkspaceKeyboardTest, TheMenuKeyAndShiftF10OpenTheSavedQueryMenuUnderTheRow) {
    openShell();
    SidebarListView* list = view->queriesList()->list();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_End);  // the older query

    struct Case {
        const char* how;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"menu key",
         [&] {
             // What the window system sends the focused widget for the menu key.
             QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                                     list->mapToGlobal(QPoint(0, 0)));
             QApplication::sendEvent(focused(), &event);
         }},
        {"Shift+F10", [&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        c.press();
        QMenu* menu = nullptr;
        ASSERT_TRUE(spinUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        }));
        EXPECT_EQ(menu->objectName(), "savedQueryMenu");
        const QRect row = list->rowRect(list->currentRow());
        EXPECT_NEAR(menu->y(), list->viewport()->mapToGlobal(row.bottomLeft()).y(), 2);
        // Its first item is "Load": Return on it loads the query the keyboard was on.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        ASSERT_TRUE(spinUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
        EXPECT_EQ(vm->sql(), "SELECT 2");
        vm->setSql(QStringLiteral("SELECT 1"));
    }
}

TEST_F(WorkspaceKeyboardTest, ReturnOnTheBadgeOpensTheProfileMenu) {
    openShell();
    QToolButton* badge = view->connectionBadge();
    badge->setFocus(Qt::TabFocusReason);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Down}) {
        bool opened = false;
        whenMenuOpens([&](QMenu* menu) { opened = menu == view->connectionMenu(); });
        QTest::keyClick(badge, key);
        EXPECT_TRUE(opened) << "key " << key;
    }
}

TEST_F(WorkspaceKeyboardTest, TheHistoryPopoverTakesTheKeyboardToItsNewestEntry) {
    store->appendHistory(historyEntry("SELECT 'old'", profile.id, true, Instant(100)));
    store->appendHistory(historyEntry("SELECT 'new'", profile.id, true, Instant(200)));
    openShell();
    QueryConsoleView* console = view->console();
    console->historyButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(console->historyButton(), Qt::Key_Space);
    ASSERT_TRUE(console->showingHistory());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console->historyPopover()));

    auto* row = qobject_cast<QAbstractButton*>(focused());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "SELECT 'new'");
    QTest::keyClick(row, Qt::Key_Down);
    row = qobject_cast<QAbstractButton*>(focused());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), "SELECT 'old'");
    QTest::keyClick(row, Qt::Key_Down);  // the last entry keeps the keyboard
    EXPECT_EQ(focused(), row);

    QTest::keyClick(row, Qt::Key_Return);
    EXPECT_EQ(vm->sql(), "SELECT 'old'");
    EXPECT_TRUE(spinUntil([&] { return !console->showingHistory(); }));
}

}  // namespace
}  // namespace tarnwick
