// Tarnwick end to end through its real windows on the offscreen platform: the application's
// window group and menus, the root screen's switch and connect task, and the workspace shell,
// against the local Data API endpoint over real PostgreSQL with the demo's sample database and
// the real keyring of scripts/test-session.

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>

#include "AppTestSupport.h"
#include "core/AppIdentity.h"
#include "ui/CopyableTableView.h"
#include "ui/QueriesListView.h"
#include "ui/QueryConsoleView.h"
#include "ui/ResultsPane.h"
#include "ui/ResultsTableView.h"
#include "ui/SchemaSidebarView.h"
#include "ui/TableDetailView.h"
#include "ui/platform/Popover.h"
#include "ui/platform/ProfileColors.h"
#include "ui/platform/SegmentedPicker.h"

namespace tarnwick {
namespace {

using testing::AppTest;
using testing::clickSidebarRow;
using testing::menuItem;
using testing::menuTexts;
using testing::qs;
using testing::readFile;
using testing::settle;
using testing::sidebarRowNamed;
using testing::spinUntil;
using Screen = ContentView::Screen;

class AppEndToEnd : public AppTest {
protected:
    // Records every screen a window's root shows.
    void recordScreens(TarnwickWindow* w) {
        screens.clear();
        QObject::disconnect(recording_);
        recording_ = QObject::connect(w->contentView(), &ContentView::screenChanged,
                                      w->contentView(), [this](Screen s) { screens.push_back(s); });
    }

    static QueryConsoleView* console(TarnwickWindow* w) { return workspace(w)->console(); }
    static std::shared_ptr<WorkspaceViewModel> vmOf(TarnwickWindow* w) {
        return w->contentView()->workspace();
    }

    // Replaces the console text by typing it.
    static void typeSql(TarnwickWindow* w, const QString& sql) {
        QPlainTextEdit* editor = console(w)->editor();
        editor->setFocus();
        editor->selectAll();
        QTest::keyClicks(editor, sql);
    }

    // Ctrl+Return in the editor, then waits for the reply.
    static void runWithKeyboard(TarnwickWindow* w) {
        const auto vm = vmOf(w);
        // A run that started shows in the signal even when its reply came back before the key
        // press returned (a busy machine can finish the call before the task awaits it).
        QSignalSpy started(vm.get(), &WorkspaceViewModel::isRunningConsoleChanged);
        QTest::keyClick(console(w)->editor(), Qt::Key_Return, Qt::ControlModifier);
        ASSERT_GE(started.count(), 1)
            << "Ctrl+Return started no run; active=" << (QApplication::activeWindow() == w)
            << " focus="
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none")
            << " page=" << (vm->consolePage() ? 1 : 0) << " canRun=" << vm->canRun();
        ASSERT_TRUE(spinUntil([&] { return !vm->isRunningConsole(); }));
    }

    static QStringList tableTitles(TarnwickWindow* w) {
        QStringList out;
        for (const SidebarRow& row : workspace(w)->schemaSidebar()->tableList()->rows())
            out.append(row.title);
        return out;
    }

    static void selectTable(TarnwickWindow* w, const QString& name) {
        SidebarListView* list = workspace(w)->schemaSidebar()->tableList();
        const int row = sidebarRowNamed(list, name);
        ASSERT_GE(row, 0) << "no table " << name.toStdString();
        clickSidebarRow(list, row);
        const auto vm = vmOf(w);
        ASSERT_TRUE(spinUntil([&] {
            return vm->selectedTable() && vm->selectedTable()->name == name &&
                   !vm->isLoadingTableContent() && !vm->isLoadingStructure();
        }));
        settle();
    }

    std::vector<Screen> screens;

private:
    QMetaObject::Connection recording_;
};

// The whole road of a user: an empty store, a profile made, saved, tested and opened; a table
// paged and its structure shown; a console statement run with Ctrl+Return and paged, copied
// with Edit › Copy, reopened from the history, saved and loaded; a switch to a second profile
// and back with both drafts kept; a disconnect and a reconnect.
TEST_F(AppEndToEnd, FromAnEmptyStoreThroughEveryScreenAndBack) {
    TarnwickWindow* w = openWindow();
    ContentView* content = w->contentView();
    AppStore* store = content->store();
    settle();
    ASSERT_EQ(content->screen(), Screen::Connections);
    ASSERT_NE(connections(w), nullptr);
    EXPECT_FALSE(content->workspace());
    EXPECT_FALSE(store->activeConnectionID());

    // Two profiles through the form; the second one stays selected.
    const QUuid second = createProfileThroughTheForm(w, QStringLiteral("Second"), "orange");
    const QUuid shop = createProfileThroughTheForm(w, QStringLiteral("Shop"), "green");
    ASSERT_EQ(store->connections().size(), 2);
    EXPECT_EQ(store->connection(shop)->name, "Shop");
    EXPECT_EQ(store->connection(shop)->colorName, "green");
    EXPECT_EQ(store->connection(shop)->database, qs(api->database));
    EXPECT_TRUE(keychain().read(secretAccessKeyAccount(shop)) == qs(api->secretAccessKey))
        << "the secret did not reach the keyring (value not shown)";
    EXPECT_TRUE(AppStore::waitForWrites());
    EXPECT_TRUE(readFile(dataFolder() + "/connections.json")
                    .contains(shop.toByteArray(QUuid::WithoutBraces).toUpper()));

    // Test, then Connect: "Connecting…", then the workspace with the sample's tables.
    QTest::mouseClick(editorButton(w, "testButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] {
        return connections(w)->testStatus().kind() != ConnectionTestStatus::Case::testing;
    }));
    EXPECT_EQ(connections(w)->testStatus().kind(), ConnectionTestStatus::Case::success)
        << connections(w)->testStatus().errorText().toStdString();

    recordScreens(w);
    QTest::mouseClick(editorButton(w, "connectButton"), Qt::LeftButton);
    EXPECT_EQ(content->screen(), Screen::Connecting);
    EXPECT_EQ(store->activeConnectionID(), shop);
    ASSERT_NO_FATAL_FAILURE(waitForWorkspace(w));
    ASSERT_EQ(screens, (std::vector<Screen>{Screen::Connecting, Screen::Workspace}));
    const std::shared_ptr<WorkspaceViewModel> firstVm = vmOf(w);
    EXPECT_EQ(firstVm->config().id, shop);
    for (const char* table : {"customers", "order_lines", "orders", "products", "daily_revenue"})
        EXPECT_TRUE(tableTitles(w).contains(QLatin1String(table))) << table;
    EXPECT_EQ(workspace(w)->findChild<QLabel*>("badgeName")->text(), "Shop");
    EXPECT_EQ(workspace(w)->findChild<QLabel*>("badgeDatabase")->text(), qs(api->database));
    // A fresh workspace shows the console with the default text.
    ASSERT_NE(console(w), nullptr);
    EXPECT_EQ(console(w)->editor()->toPlainText(), "SELECT 1");

    // A table: its first page, then the next one.
    ASSERT_NO_FATAL_FAILURE(selectTable(w, QStringLiteral("orders")));
    TableDetailView* detail = workspace(w)->tableDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(workspace(w)->console(), nullptr);
    ResultsPane* pane = detail->contentPane();
    EXPECT_EQ(pane->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_EQ(pane->pageLabel()->text(), "Page 1");
    EXPECT_EQ(pane->rowRangeLabel()->text(), QStringLiteral("Rows 1\u2013200 (more available)"));
    QTest::mouseClick(pane->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil(
        [&] { return firstVm->tableCurrentPage() == 1 && !firstVm->isLoadingTableContent(); }));
    settle();
    EXPECT_EQ(pane->pageLabel()->text(), "Page 2");
    EXPECT_EQ(pane->rowRangeLabel()->text(), QStringLiteral("Rows 201\u2013400 (more available)"));
    EXPECT_EQ(pane->resultsTable()->tableView()->model()->index(0, 0).data().toString(), "201");

    // Its structure.
    platform::SegmentedPicker* picker = detail->picker();
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center());
    EXPECT_EQ(detail->tab(), TableDetailView::Tab::structure);
    ASSERT_EQ(detail->structureArea(), TableDetailView::StructureArea::Table);
    QAbstractItemModel* columns = detail->structureTable()->model();
    ASSERT_EQ(columns->rowCount(), 6);
    QStringList names;
    for (int r = 0; r < columns->rowCount(); ++r)
        names.append(columns->index(r, 1).data().toString());
    EXPECT_EQ(names, (QStringList{"id", "customer_id", "ordered_at", "status", "note", "details"}));

    // Back to the console through the badge menu; a statement run with Ctrl+Return, paged.
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("New Query"));
    settle();
    ASSERT_NE(console(w), nullptr);
    EXPECT_EQ(console(w)->editor()->toPlainText(), "SELECT 1");
    const QString statement =
        QStringLiteral("SELECT id, name, country FROM shop.customers ORDER BY id");
    typeSql(w, statement);
    EXPECT_EQ(store->draft(shop), statement);
    ASSERT_NO_FATAL_FAILURE(runWithKeyboard(w));
    ResultsPane* results = console(w)->resultsPane();
    EXPECT_EQ(firstVm->consoleError(), std::nullopt);
    ASSERT_EQ(results->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_EQ(results->rowRangeLabel()->text(), QStringLiteral("Rows 1\u2013200 (more available)"));
    QTest::mouseClick(results->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil(
        [&] { return firstVm->consoleCurrentPage() == 1 && !firstVm->isRunningConsole(); }));
    settle();
    EXPECT_EQ(results->pageLabel()->text(), "Page 2");
    EXPECT_EQ(results->rowRangeLabel()->text(),
              QStringLiteral("Rows 201\u2013400 (more available)"));

    // Edit › Copy reaches the focused grid: a click on a cell selects its row and focuses it.
    CopyableTableView* grid = results->resultsTable()->tableView();
    ASSERT_NE(grid, nullptr);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualRect(grid->model()->index(0, 1)).center());
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_TRUE(w->copyAction()->isEnabled());
    QApplication::clipboard()->clear();
    w->copyAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("201\tCustomer 201\tDE"));

    // The run is in the history; choosing it puts its text back without running it.
    ASSERT_EQ(store->historyForConnection(shop).size(), 1);
    typeSql(w, QStringLiteral("SELECT 2"));
    QTest::mouseClick(console(w)->historyButton(), Qt::LeftButton);
    ASSERT_TRUE(console(w)->showingHistory());
    const QList<QAbstractButton*> historyRows =
        console(w)->historyPopover()->findChildren<QAbstractButton*>("historyRow");
    ASSERT_EQ(historyRows.size(), 1);
    QTest::mouseClick(historyRows.first(), Qt::LeftButton);
    EXPECT_EQ(console(w)->editor()->toPlainText(), statement);
    EXPECT_FALSE(firstVm->isRunningConsole());

    // Saved as a query, then loaded over other text.
    QueriesListView* queries = workspace(w)->queriesList();
    QTest::mouseClick(queries->plusButton(), Qt::LeftButton);
    ASSERT_TRUE(
        spinUntil([&] { return queries->saveSheet() && queries->saveSheet()->isVisible(); }));
    QTest::keyClicks(queries->nameField(), QStringLiteral("Customers by id"));
    QTest::mouseClick(queries->saveButton(), Qt::LeftButton);
    ASSERT_EQ(store->savedQueries().size(), 1);
    EXPECT_EQ(store->savedQueries().first().name, "Customers by id");
    EXPECT_EQ(store->savedQueries().first().sql, statement);
    EXPECT_EQ(store->savedQueries().first().connectionID, shop);
    typeSql(w, QStringLiteral("SELECT 3"));
    clickSidebarRow(queries->list(), QueriesListView::kFirstSavedRow);
    settle();
    EXPECT_EQ(console(w)->editor()->toPlainText(), statement);

    // The menu lists both profiles in stored order, the open one checked.
    {
        QMenu* menu = openBadgeMenu(w);
        EXPECT_EQ(menuTexts(menu), (QStringList{"Second", "Shop", "-", "New Query", "Reload Schema",
                                                "-", "Disconnect"}));
        EXPECT_TRUE(menuItem(menu, "Shop")->icon().isNull() == false);
        EXPECT_TRUE(menuItem(menu, "Second")->icon().isNull());
        menu->hide();
    }

    // To the second profile and back: each opens with its own draft.
    recordScreens(w);
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("Second"));
    EXPECT_EQ(content->screen(), Screen::Connecting) << "the old workspace is still shown";
    ASSERT_NO_FATAL_FAILURE(waitForWorkspace(w));
    EXPECT_EQ(screens, (std::vector<Screen>{Screen::Connecting, Screen::Workspace}));
    EXPECT_EQ(vmOf(w)->config().id, second);
    EXPECT_EQ(workspace(w)->findChild<QLabel*>("badgeName")->text(), "Second");
    EXPECT_EQ(console(w)->editor()->toPlainText(), "SELECT 1");
    typeSql(w, QStringLiteral("SELECT 'second'"));
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("Shop"));
    ASSERT_NO_FATAL_FAILURE(waitForWorkspace(w));
    EXPECT_EQ(vmOf(w)->config().id, shop);
    EXPECT_NE(vmOf(w), firstVm);
    EXPECT_EQ(console(w)->editor()->toPlainText(), statement);
    EXPECT_EQ(store->draft(second), "SELECT 'second'");

    // Disconnect shows the connection screen at once; the window holds no workspace after.
    std::weak_ptr<WorkspaceViewModel> left = vmOf(w);
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("Disconnect"));
    EXPECT_EQ(content->screen(), Screen::Connections);
    EXPECT_FALSE(store->activeConnectionID());
    ASSERT_TRUE(spinUntil([&] { return left.expired(); })) << "the workspace was kept";
    ASSERT_NE(connections(w), nullptr);
    EXPECT_EQ(connections(w)->selectedID(), second) << "the first stored profile is selected";
    EXPECT_EQ(connections(w)->connectError(), std::nullopt);

    // Reconnect: a fresh workspace over the stored draft.
    clickProfileRow(w, shop);
    EXPECT_EQ(connections(w)->selectedID(), shop);
    ASSERT_NO_FATAL_FAILURE(connectAndWaitForSchema(w));
    EXPECT_EQ(vmOf(w)->config().id, shop);
    EXPECT_EQ(console(w)->editor()->toPlainText(), statement);
}

// The shell's own rules: sizes, the badge and its menu, choosing the open profile, reloading,
// and which detail screen is kept or made afresh.
TEST_F(AppEndToEnd, WorkspaceShellKeepsItsLayoutMenuAndDetailRules) {
    const ConnectionConfig odd = seedProfile(QStringLiteral("Odd"), QStringLiteral("Mauve"));
    const ConnectionConfig shop = seedProfile(QStringLiteral("Shop"), QStringLiteral("purple"));
    TarnwickWindow* w = openWindow();
    clickProfileRow(w, shop.id);
    ASSERT_NO_FATAL_FAILURE(connectAndWaitForSchema(w));
    const std::shared_ptr<WorkspaceViewModel> vm = vmOf(w);
    WorkspaceView* shell = workspace(w);
    settle();

    // The badge: the profile's colour, name in semibold, database.
    EXPECT_EQ(shell->badgeDotColor(), platform::profileDisplayColor("purple", shell->palette()));
    auto* name = shell->findChild<QLabel*>("badgeName");
    EXPECT_EQ(name->text(), "Shop");
    EXPECT_EQ(name->font().weight(), QFont::DemiBold);
    EXPECT_EQ(shell->findChild<QLabel*>("badgeDatabase")->text(), qs(api->database));

    // The sidebar opens at its ideal width and neither column goes below its minimum.
    QSplitter* split = shell->splitter();
    EXPECT_EQ(split->sizes().value(0), WorkspaceView::kSidebarIdealWidth);
    split->setSizes({10, 5000});
    settle();
    EXPECT_EQ(split->widget(0)->width(), WorkspaceView::kSidebarMinimumWidth);
    split->setSizes({5000, 10});
    settle();
    EXPECT_EQ(split->widget(1)->width(), WorkspaceView::kDetailMinimumWidth);
    // The window cannot be made smaller than the root screen's minimum.
    w->resize(300, 200);
    settle();
    EXPECT_GE(w->contentView()->width(), ContentView::kMinimumWidth);
    EXPECT_GE(w->contentView()->height(), ContentView::kMinimumHeight);

    // Every item of the menu is enabled and has no shortcut.
    {
        QMenu* menu = openBadgeMenu(w);
        EXPECT_EQ(menuTexts(menu), (QStringList{"Odd", "Shop", "-", "New Query", "Reload Schema",
                                                "-", "Disconnect"}));
        for (QAction* a : menu->actions()) {
            EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->text().toStdString();
        }
        menu->hide();
    }

    // Choosing the open profile changes nothing and sends nothing.
    api->resetCalls();
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("Shop"));
    settle();
    EXPECT_EQ(w->contentView()->screen(), Screen::Workspace);
    EXPECT_EQ(workspace(w), shell);
    EXPECT_EQ(vmOf(w), vm);
    EXPECT_EQ(api->callCount(), 0);

    // "Reload Schema" twice: two loads, each reading tables and functions; the item stays
    // enabled while a load runs.
    api->injectStall(300, 1);
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("Reload Schema"));
    ASSERT_TRUE(vm->isLoadingSchema());
    {
        QMenu* menu = openBadgeMenu(w);
        QAction* reload = menuItem(menu, "Reload Schema");
        EXPECT_TRUE(reload->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(reload).center());
    }
    ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingSchema() && api->callCount() == 4; }));
    settle();
    EXPECT_EQ(api->callCount(), 4);
    EXPECT_FALSE(vm->tables().isEmpty());

    // One table detail while tables change (its tab survives); a fresh one after the console.
    const QString consoleText = QStringLiteral("SELECT 42");
    {
        QPlainTextEdit* editor = shell->console()->editor();
        editor->selectAll();
        QTest::keyClicks(editor, consoleText);
    }
    QPointer<QueryConsoleView> firstConsole = shell->console();
    ASSERT_NO_FATAL_FAILURE(selectTable(w, QStringLiteral("orders")));
    EXPECT_TRUE(firstConsole.isNull());
    QPointer<TableDetailView> detail = shell->tableDetail();
    ASSERT_TRUE(detail);
    QTest::mouseClick(detail->picker(), Qt::LeftButton, {},
                      detail->picker()->segmentRect(1).center());
    ASSERT_NO_FATAL_FAILURE(selectTable(w, QStringLiteral("customers")));
    EXPECT_EQ(shell->tableDetail(), detail.data());
    EXPECT_EQ(detail->tab(), TableDetailView::Tab::structure);
    EXPECT_EQ(detail->table().name, "customers");

    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("New Query"));
    settle();
    EXPECT_TRUE(detail.isNull());
    ASSERT_NE(shell->console(), nullptr);
    EXPECT_EQ(shell->console()->editor()->toPlainText(), consoleText);
    EXPECT_FALSE(shell->console()->showingHistory());
    // "New Query" with the console already shown changes nothing.
    QPointer<QueryConsoleView> secondConsole = shell->console();
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("New Query"));
    settle();
    EXPECT_EQ(shell->console(), secondConsole.data());

    ASSERT_NO_FATAL_FAILURE(selectTable(w, QStringLiteral("products")));
    ASSERT_NE(shell->tableDetail(), nullptr);
    EXPECT_EQ(shell->tableDetail()->tab(), TableDetailView::Tab::content);

    // A colour name that is no tag shows a gray dot.
    testing::AppTest::chooseFromBadgeMenu(w, QStringLiteral("Odd"));
    ASSERT_NO_FATAL_FAILURE(waitForWorkspace(w));
    EXPECT_EQ(vmOf(w)->config().id, odd.id);
    EXPECT_EQ(workspace(w)->badgeDotColor(),
              platform::profileDisplayColor("gray", workspace(w)->palette()));
    // The new workspace's browser starts on its table list with an empty filter.
    EXPECT_EQ(workspace(w)->schemaSidebar()->tab(), SchemaSidebarView::Tab::tables);
    EXPECT_EQ(workspace(w)->schemaSidebar()->filter(), QString());
}

// Each window has its own store object and workspace; profiles added in either appear in both
// and reach the file; closing one window leaves the other working; Quit closes them all.
TEST_F(AppEndToEnd, TwoWindowsHaveTheirOwnWorkspacesAndShareProfiles) {
    TarnwickWindow* first = openWindow();
    first->newWindowAction()->trigger();
    ASSERT_EQ(app->windows().size(), 2);
    TarnwickWindow* second = app->windows().at(1);
    EXPECT_TRUE(second->isVisible());
    activate(second);
    EXPECT_NE(first->contentView()->store(), second->contentView()->store());
    EXPECT_EQ(second->contentView()->screen(), Screen::Connections);

    activate(first);
    const QUuid one = createProfileThroughTheForm(first, QStringLiteral("One"), "blue");
    activate(second);
    const QUuid two = createProfileThroughTheForm(second, QStringLiteral("Two"), "red");
    for (TarnwickWindow* w : {first, second}) {
        QAbstractItemModel* model = connections(w)->connectionList()->model();
        ASSERT_EQ(model->rowCount(), 2);
        EXPECT_EQ(model->index(0, 0).data().toString(), "One");
        EXPECT_EQ(model->index(1, 0).data().toString(), "Two");
    }
    EXPECT_TRUE(AppStore::waitForWrites());
    const QJsonArray onDisk =
        QJsonDocument::fromJson(readFile(dataFolder() + "/connections.json")).array();
    QStringList namesOnDisk;
    for (const QJsonValue& v : onDisk)
        namesOnDisk.append(v.toObject().value("name").toString());
    EXPECT_EQ(namesOnDisk, (QStringList{"One", "Two"}));

    // Each window opens its own workspace.
    activate(first);
    clickProfileRow(first, one);
    ASSERT_NO_FATAL_FAILURE(connectAndWaitForSchema(first));
    EXPECT_EQ(second->contentView()->screen(), Screen::Connections) << "the other window followed";
    activate(second);
    ASSERT_NO_FATAL_FAILURE(connectAndWaitForSchema(second));
    EXPECT_EQ(vmOf(first)->config().id, one);
    EXPECT_EQ(vmOf(second)->config().id, two);
    // The same profile in both windows: still two workspaces.
    testing::AppTest::chooseFromBadgeMenu(second, QStringLiteral("One"));
    ASSERT_NO_FATAL_FAILURE(waitForWorkspace(second));
    EXPECT_EQ(vmOf(second)->config().id, one);
    EXPECT_NE(vmOf(second), vmOf(first));
    // A profile added while both are open appears in both menus.
    {
        AppStore* store = first->contentView()->store();
        ConnectionConfig three = *store->connection(one);
        three.id = QUuid::createUuid();
        three.name = QStringLiteral("Three");
        store->upsertConnection(three);
        QMenu* menu = openBadgeMenu(second);
        EXPECT_EQ(menuTexts(menu).mid(0, 3), (QStringList{"One", "Two", "Three"}));
        menu->hide();
    }

    // File › Close Window closes that window only; the other keeps running statements.
    activate(first);
    first->closeWindowAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return app->windows().size() == 1; }));
    EXPECT_EQ(app->windows().first(), second);
    activate(second);
    typeSql(second, QStringLiteral("SELECT count(*) FROM shop.orders"));
    ASSERT_NO_FATAL_FAILURE(runWithKeyboard(second));
    ASSERT_TRUE(vmOf(second)->consolePage());
    EXPECT_EQ(vmOf(second)->consolePage()->result.rows.first().cells.first().displayText(), "6000");

    // File › Quit closes every window.
    second->newWindowAction()->trigger();
    ASSERT_EQ(app->windows().size(), 2);
    second->quitAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return app->windows().isEmpty(); }));
}

// Closing a window while its requests are under way: the reply lands in a workspace nobody
// shows, nothing crashes, and the other window is untouched.
TEST_F(AppEndToEnd, ClosingAWindowMidRequestIsSafe) {
    const ConnectionConfig shop = seedProfile(QStringLiteral("Shop"), QStringLiteral("teal"));
    TarnwickWindow* keep = openWindow();
    clickProfileRow(keep, shop.id);
    ASSERT_NO_FATAL_FAILURE(connectAndWaitForSchema(keep));

    // A console run held at the endpoint when its window closes.
    TarnwickWindow* running = openWindow();
    clickProfileRow(running, shop.id);
    ASSERT_NO_FATAL_FAILURE(connectAndWaitForSchema(running));
    std::weak_ptr<WorkspaceViewModel> runningVm = vmOf(running);
    api->injectStall(800, 1);
    typeSql(running, QStringLiteral("SELECT * FROM shop.orders"));
    QTest::keyClick(console(running)->editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(runningVm.lock()->isRunningConsole());
    running->closeWindowAction()->trigger();
    ASSERT_TRUE(spinUntil([&] { return app->windows().size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return runningVm.expired(); }))
        << "the closed window's workspace never let go";

    // A schema load held at the endpoint when its window closes.
    TarnwickWindow* loading = openWindow();
    clickProfileRow(loading, shop.id);
    api->injectStall(800, 1);
    QTest::mouseClick(editorButton(loading, "connectButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return workspace(loading) != nullptr; }));
    std::weak_ptr<WorkspaceViewModel> loadingVm = vmOf(loading);
    ASSERT_TRUE(loadingVm.lock()->isLoadingSchema());
    loading->close();
    ASSERT_TRUE(spinUntil([&] { return app->windows().size() == 1; }));
    ASSERT_TRUE(spinUntil([&] { return loadingVm.expired(); }));

    // The window that stayed still works.
    activate(keep);
    typeSql(keep, QStringLiteral("SELECT 'still here'"));
    ASSERT_NO_FATAL_FAILURE(runWithKeyboard(keep));
    ASSERT_TRUE(vmOf(keep)->consolePage());
    EXPECT_EQ(vmOf(keep)->consolePage()->result.rows.first().cells.first().displayText(),
              "still here");
}

// Several changes of the active id before the connect begins make one connect, with the last id:
// never two workspaces (and two schema loads) for one profile.
TEST_F(AppEndToEnd, ChangesOfTheActiveIdInOneTurnOpenOneWorkspace) {
    const ConnectionConfig shop = seedProfile(QStringLiteral("Shop"), QStringLiteral("teal"));
    TarnwickWindow* w = openWindow();
    ContentView* content = w->contentView();
    ASSERT_TRUE(spinUntil([&] { return content->screen() == Screen::Connections; }));
    content->store()->setActiveConnectionID(QUuid::createUuid());
    content->store()->setActiveConnectionID(std::nullopt);
    content->store()->setActiveConnectionID(shop.id);
    ASSERT_TRUE(spinUntil([&] { return workspace(w) != nullptr; }));
    const auto vm = content->workspace();
    track(vm);
    ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingSchema() && !vm->tables().isEmpty(); }));
    settle();
    EXPECT_EQ(content->workspace(), vm);
    int tableLoads = 0;
    for (const std::string& sql : api->receivedSql())
        tableLoads += sql.find("information_schema.tables") != std::string::npos ? 1 : 0;
    EXPECT_EQ(tableLoads, 1);
}

// The root screen's fallbacks: an active id that names no stored profile returns to the
// connection screen; a schema load that fails keeps the workspace open with the error.
TEST_F(AppEndToEnd, RootScreenFallsBackAndKeepsAWorkspaceWhoseSchemaFailed) {
    const ConnectionConfig shop = seedProfile(QStringLiteral("Shop"), QStringLiteral("teal"));
    TarnwickWindow* w = openWindow();
    ContentView* content = w->contentView();
    content->store()->setActiveConnectionID(QUuid::createUuid());
    EXPECT_EQ(content->screen(), Screen::Connecting);
    ASSERT_TRUE(spinUntil([&] { return content->screen() == Screen::Connections; }));
    EXPECT_FALSE(content->store()->activeConnectionID());
    EXPECT_FALSE(content->workspace());
    EXPECT_EQ(content->connectError(), std::nullopt);

    api->injectError("BadRequestException", std::string("relation is locked"), 1);
    clickProfileRow(w, shop.id);
    QTest::mouseClick(editorButton(w, "connectButton"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return workspace(w) != nullptr; }));
    track(content->workspace());
    const auto vm = content->workspace();
    ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingSchema(); }));
    settle();
    EXPECT_EQ(content->screen(), Screen::Workspace);
    EXPECT_EQ(content->store()->activeConnectionID(), shop.id);
    ASSERT_TRUE(vm->schemaError()) << [&] {
        std::string calls;
        for (const std::string& sql : api->receivedSql())
            calls += "\n  " + sql.substr(0, 80);
        return "calls the endpoint received:" + calls;
    }();
    EXPECT_TRUE(vm->schemaError()->contains("relation is locked"))
        << vm->schemaError()->toStdString();
    EXPECT_EQ(workspace(w)->schemaSidebar()->middleArea(), SchemaSidebarView::MiddleArea::Error);
    EXPECT_EQ(content->connectError(), std::nullopt);
}

// The application's identity and its menus: File (New Window, Close Window, Quit) and Edit
// (the standard editing commands), nothing else.
TEST_F(AppEndToEnd, ApplicationHasItsIdentityAndOnlyItsOwnMenus) {
    TarnwickWindow* w = openWindow();
    EXPECT_EQ(QApplication::applicationName(), "Tarnwick");
    EXPECT_EQ(QGuiApplication::desktopFileName(), QString::fromLatin1(kApplicationId));
    EXPECT_EQ(w->windowTitle(), "Tarnwick");

    QStringList menus;
    for (QAction* a : w->menuBar()->actions())
        menus.append(a->text().remove(QLatin1Char('&')));
    EXPECT_EQ(menus, (QStringList{"File", "Edit"}));
    QMenu* file = w->menuBar()->actions().at(0)->menu();
    QMenu* edit = w->menuBar()->actions().at(1)->menu();
    EXPECT_EQ(menuTexts(file), (QStringList{"New Window", "Close Window", "-", "Quit"}));
    EXPECT_EQ(menuTexts(edit), (QStringList{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete",
                                            "-", "Select All"}));
    EXPECT_EQ(w->newWindowAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(w->quitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(w->copyAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));

    // Ctrl+N opens a window of the group with its own root screen.
    QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(app->windows().size(), 2);
    EXPECT_NE(app->windows().at(1)->contentView(), w->contentView());

    // Copy follows the focus: off on a button, on for selected text in a field.
    activate(w);
    QTest::mouseClick(connections(w)->newConnectionButton(), Qt::LeftButton);
    connections(w)->newConnectionButton()->setFocus();
    EXPECT_FALSE(w->copyAction()->isEnabled());
    QLineEdit* nickname = field(w, "nicknameField");
    nickname->setFocus();
    nickname->selectAll();
    EXPECT_TRUE(w->copyAction()->isEnabled());
    QApplication::clipboard()->clear();
    w->copyAction()->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "New Connection");
}

}  // namespace
}  // namespace tarnwick
