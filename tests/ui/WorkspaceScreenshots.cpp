// Renders the workspace screens with real data (local Data API endpoint over PostgreSQL) to PNG
// files under <build>/screenshots/workspace, to be looked at. Each file's path is printed;
// scripts/screenshots runs it.

#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "HostileNames.h"
#include "Screenshots.h"
#include "WorkspaceScreenTestSupport.h"
#include "ui/QueriesListView.h"
#include "ui/QueryConsoleView.h"
#include "ui/SchemaSidebarView.h"
#include "ui/SidebarListView.h"
#include "ui/TableDetailView.h"
#include "ui/WorkspaceView.h"
#include "ui/platform/Divider.h"
#include "ui/platform/Popover.h"

namespace tarnwick {
namespace {

using testing::settle;
using testing::spinUntil;

::testing::AssertionResult saveScreenshot(const QPixmap& pixmap, const QString& name) {
    // Passes "workspace" as the folder to the shared helper and returns its AssertionResult, so
    // each caller wraps it in EXPECT_TRUE and a failed write fails the test without ending it.
    return testing::saveScreenshot(pixmap, QStringLiteral("workspace"), name);
}

// A shop run as one admin script in SetUp: four linked public tables, a view over them, a table in
// a second schema and three functions across both schemas. Worked numbers: orders gets 240 rows
// with customer_id = 1 + g % 10, so g = 9 gives 10 and g = 10 gives 1, always one of the ten
// customers. Each order gets 1 + id % 3 lines, between 1 and 3, numbered from 1, so (order_id,
// line_no) stays unique.
const char* const kShop = R"sql(
CREATE SCHEMA reporting;
CREATE TABLE public.customers (
    id serial PRIMARY KEY,
    name text NOT NULL,
    email text UNIQUE,
    country char(2) NOT NULL DEFAULT 'DE',
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE public.products (
    sku text PRIMARY KEY,
    title text NOT NULL,
    price numeric(10,2) NOT NULL,
    discontinued boolean NOT NULL DEFAULT false
);
CREATE TABLE public.orders (
    id serial PRIMARY KEY,
    customer_id int NOT NULL REFERENCES public.customers(id),
    placed_at timestamptz NOT NULL,
    status text NOT NULL DEFAULT 'open',
    note text
);
CREATE TABLE public.order_lines (
    order_id int NOT NULL REFERENCES public.orders(id),
    line_no int NOT NULL,
    sku text NOT NULL REFERENCES public.products(sku),
    quantity int NOT NULL DEFAULT 1,
    unit_price numeric(10,2) NOT NULL,
    PRIMARY KEY (order_id, line_no)
);
CREATE VIEW public.order_totals AS
    SELECT o.id AS order_id, c.name AS customer, sum(l.quantity * l.unit_price) AS total
    FROM public.orders o JOIN public.customers c ON c.id = o.customer_id
    JOIN public.order_lines l ON l.order_id = o.id GROUP BY o.id, c.name;
CREATE TABLE reporting.daily_revenue (day date PRIMARY KEY, revenue numeric(12,2));
CREATE FUNCTION public.order_count(customer int) RETURNS bigint LANGUAGE sql
    AS 'SELECT count(*) FROM public.orders WHERE customer_id = customer';
CREATE FUNCTION public.recalc_totals() RETURNS void LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION reporting.refresh_daily() RETURNS int LANGUAGE sql AS 'SELECT 1';
INSERT INTO public.customers (name, email, country, created_at)
    SELECT (ARRAY['Ada Lovelace','Grace Hopper','Alan Turing','Edsger Dijkstra','Barbara Liskov',
                  'Donald Knuth','Margaret Hamilton','Ken Thompson','Frances Allen','Niklaus Wirth'])[g],
           'user' || g || '@example.com',
           (ARRAY['GB','US','GB','NL','US','US','US','US','US','CH'])[g],
           timestamptz '2024-01-01 09:00+00' + g * interval '3 days'
    FROM generate_series(1, 10) g;
INSERT INTO public.products VALUES
    ('KB-01', 'Mechanical keyboard', 129.00, false), ('MS-02', 'Trackball mouse', 59.90, false),
    ('MN-27', '27" monitor', 329.00, false), ('CB-10', 'USB-C cable, 1 m', 9.90, false),
    ('HD-01', 'Headset', 89.00, true);
INSERT INTO public.orders (customer_id, placed_at, status, note)
    SELECT 1 + (g % 10), timestamptz '2024-03-01 10:00+00' + g * interval '7 hours',
           (ARRAY['open','paid','shipped','paid'])[1 + g % 4],
           CASE WHEN g % 5 = 0 THEN 'gift wrap' END
    FROM generate_series(1, 240) g;
INSERT INTO public.order_lines
    SELECT o.id, l, (ARRAY['KB-01','MS-02','MN-27','CB-10','HD-01'])[1 + (o.id + l) % 5],
           1 + (o.id * l) % 3, (ARRAY[129.00, 59.90, 329.00, 9.90, 89.00])[1 + (o.id + l) % 5]
    FROM public.orders o, generate_series(1, 1 + o.id % 3) l;
)sql";

// The workspace as the shell arranges it: the saved queries over the schema browser in a
// 280-wide sidebar, the detail beside it.
class ShellWindow : public QWidget {
public:
    // Zero margins and spacing let the dividers touch their neighbours. The queries list and the
    // schema browser both stretch by 1, so they split the sidebar's height evenly. The detail host
    // also stretches by 1, so it takes all the width left after the fixed 280 and the divider.
    ShellWindow(const std::shared_ptr<WorkspaceViewModel>& vm, AppStore* store) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto* sidebar = new QWidget(this);
        sidebar->setFixedWidth(280);
        auto* column = new QVBoxLayout(sidebar);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        queries = new QueriesListView(vm, store, sidebar);
        column->addWidget(queries, 1);
        column->addWidget(new platform::Divider(Qt::Horizontal, sidebar));
        schema = new SchemaSidebarView(vm, SchemaSidebarView::Tab::tables, QString(), sidebar);
        column->addWidget(schema, 1);
        row->addWidget(sidebar);
        row->addWidget(new platform::Divider(Qt::Vertical, this));
        // Created without a parent; addLayout below puts it under the row layout.
        detailHost = new QVBoxLayout;
        detailHost->setContentsMargins(0, 0, 0, 0);
        row->addLayout(detailHost, 1);
        resize(1240, 780);
    }

    // The previous detail is only queued for deletion, so it stays in the host beside the new one
    // until the event loop runs. show(), settle() and spinUntil all let the loop run before a
    // grab.
    void setDetail(QWidget* detail) {
        if (current)
            current->deleteLater();
        current = detail;
        detailHost->addWidget(detail);
    }

    // Public so the tests can reach the sidebar parts. The widgets belong to the window through Qt
    // parenting, and the window deletes them.
    QueriesListView* queries = nullptr;
    SchemaSidebarView* schema = nullptr;
    QVBoxLayout* detailHost = nullptr;
    QWidget* current = nullptr;
};

// SetUp loads the shop and the schema, then saves the queries, and builds the window last, over
// that workspace and store. TearDown drops the window before the workspace goes.
class WorkspaceScreenshots : public testing::WorkspaceScreenTest {
protected:
    void SetUp() override {
        WorkspaceScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        api->execAdminSql(kShop);
        vm = openWorkspace();
        loadSchema();
        // The saved queries are spread in time from the same instant. Top customers is oldest and
        // Staging newest. Staging belongs to a fresh connection id rather than this profile.
        const Instant now = instantNow();
        const QUuid other = newUuid();
        store->saveQuery(
            savedQuery("Top customers", QLatin1StringView(kTopCustomers), profile.id, now - 3600));
        store->saveQuery(savedQuery("Open orders", "SELECT *\nFROM orders\nWHERE status = 'open'",
                                    profile.id, now - 600));
        store->saveQuery(
            savedQuery("Staging smoke test", "SELECT count(*) FROM customers", other, now));
        window = std::make_unique<ShellWindow>(vm, store.get());
    }

    void TearDown() override {
        window.reset();
        WorkspaceScreenTest::TearDown();
    }

    // Waits for exposure, then settles, so layouts, queued deletions and pending loads have run
    // before anything is grabbed.
    void show() {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        settle();
    }

    // The window's layout takes the new console. The returned pointer stays valid only until the
    // next setDetail.
    QueryConsoleView* showConsole() {
        auto* console = new QueryConsoleView(vm, store.get());
        window->setDetail(console);
        return console;
    }

    // execute starts the run, and the wait ends once the workspace reports it finished. Settling
    // then lets the results paint. A failed ASSERT here only returns from run, not from the test.
    void run(QueryConsoleView* console) {
        console->execute();
        ASSERT_TRUE(spinUntil([&] { return !vm->isRunningConsole(); }));
        settle();
    }

    // Saved as "Top customers" in SetUp and also run directly in the console test.
    static constexpr const char* kTopCustomers =
        "SELECT c.name, c.country, count(o.id) AS orders,\n"
        "       sum(t.total) AS revenue\n"
        "FROM customers c\n"
        "JOIN orders o ON o.customer_id = c.id\n"
        "JOIN order_totals t ON t.order_id = o.id\n"
        "GROUP BY c.name, c.country\n"
        "ORDER BY revenue DESC;";

    std::unique_ptr<ShellWindow> window;
};

TEST_F(WorkspaceScreenshots, ConsoleWithResultsAndHistory) {
    QueryConsoleView* console = showConsole();
    show();
    EXPECT_TRUE(saveScreenshot(window->grab(), "console-empty"));

    // The paid-orders run goes first, so the error shot shows a failed run that follows a
    // successful one.
    vm->setSql(QStringLiteral("SELECT * FROM orders WHERE status = 'paid'"));
    run(console);
    vm->setSql(QStringLiteral("SELECT * FROM missing_table"));
    run(console);
    EXPECT_TRUE(saveScreenshot(window->grab(), "console-error"));

    // The join gives one row per order, 240 in all. At 50 a page that is five pages, and nextPage
    // shows rows 51 to 100.
    vm->setPageSize(50);
    vm->setSql(
        QStringLiteral("SELECT o.id, c.name AS customer, o.placed_at, o.status, o.note\n"
                       "FROM orders o\nJOIN customers c ON c.id = o.customer_id\n"
                       "ORDER BY o.id"));
    run(console);
    // Moving a page starts another run, so the wait on isRunningConsole is needed again.
    console->nextPage();
    ASSERT_TRUE(spinUntil([&] { return !vm->isRunningConsole(); }));
    settle();
    EXPECT_TRUE(saveScreenshot(window->grab(), "console-page-2"));

    vm->setSql(QString::fromUtf8(kTopCustomers));
    run(console);
    EXPECT_TRUE(saveScreenshot(window->grab(), "console-results"));

    console->setShowingHistory(true);
    settle();
    ASSERT_NE(console->historyPopover(), nullptr);
    EXPECT_TRUE(saveScreenshot(console->historyPopover()->grab(), "console-history-popover"));
    console->setShowingHistory(false);
}

TEST_F(WorkspaceScreenshots, TableContentAndStructure) {
    // order_lines holds between 240 and 720 rows, since every order has 1 to 3 lines. A page of
    // 100 is therefore full.
    vm->setPageSize(100);
    const DBTable* lines = nullptr;
    for (const DBTable& t : vm->tables()) {
        if (t.name == "order_lines")
            lines = &t;
    }
    ASSERT_NE(lines, nullptr);
    // Copied to a value, so the selection and the detail get their own DBTable rather than a
    // pointer into the workspace's list.
    const DBTable table = *lines;
    vm->selectTable(table);
    auto* detail = new TableDetailView(vm, table);
    window->setDetail(detail);
    show();
    ASSERT_TRUE(
        spinUntil([&] { return !vm->isLoadingTableContent() && !vm->isLoadingStructure(); }));
    settle();
    EXPECT_TRUE(saveScreenshot(window->grab(), "table-content"));
    // Content and structure were both loaded by the wait above, so only a settle is needed after
    // switching tabs.
    detail->setTab(TableDetailView::Tab::structure);
    settle();
    EXPECT_TRUE(saveScreenshot(window->grab(), "table-structure"));

    // Only the workspace's selection changes here. The detail widget built for order_lines stays
    // in place, so the shot shows how that widget follows the new selection.
    for (const DBTable& t : vm->tables()) {
        if (t.name == "customers")
            vm->selectTable(t);
    }
    ASSERT_TRUE(
        spinUntil([&] { return !vm->isLoadingTableContent() && !vm->isLoadingStructure(); }));
    settle();
    EXPECT_TRUE(saveScreenshot(window->grab(), "table-structure-customers"));
}

TEST_F(WorkspaceScreenshots, SidebarStatesAndTheSaveSheet) {
    showConsole();
    show();
    window->schema->setTab(SchemaSidebarView::Tab::functions);
    // Of the shop's three functions, recalc_totals and refresh_daily contain "re", while
    // order_count does not.
    window->schema->setFilter("re");
    settle();
    EXPECT_TRUE(saveScreenshot(window->grab(), "sidebar-functions-filtered"));

    // Injected before the reload, so the next schema load fails and the sidebar shows its error
    // state.
    api->injectError("DatabaseErrorException", "permission denied for schema information_schema");
    loadSchema();
    settle();
    EXPECT_TRUE(saveScreenshot(window->grab(), "sidebar-schema-error"));

    // The name field is filled after the sheet is shown, so the sheet's field exists by then. The
    // sheet is grabbed on its own rather than through the window.
    window->queries->setShowingSaveSheet(true);
    window->queries->nameField()->setText(QStringLiteral("Monthly revenue"));
    settle();
    ASSERT_NE(window->queries->saveSheet(), nullptr);
    EXPECT_TRUE(saveScreenshot(window->queries->saveSheet()->grab(), "save-query-sheet"));
    window->queries->setShowingSaveSheet(false);
}

// The whole workspace with names that look like markup, carry ampersands, line feeds, a
// right-to-left mark, or run to 10,000 characters: the badge, the profile menu, the sidebar with
// the keyboard on a saved query, and a table's detail.
class HostileWorkspaceScreenshots : public testing::WorkspaceScreenTest {
protected:
    // The shell goes first, so no view outlives the workspace and store that the base TearDown
    // releases.
    void TearDown() override {
        shell.reset();
        WorkspaceScreenTest::TearDown();
    }
    std::unique_ptr<WorkspaceView> shell;
};

// Each hostile name becomes three things: a table with a column of the same name, a saved query
// whose SQL quotes the name, and a copy of the profile under a new id. The profile menu therefore
// lists every name.
TEST_F(HostileWorkspaceScreenshots, BadgeMenuSidebarAndDetail) {
    const QStringList names = testing::hostileNames();
    for (const QString& name : names) {
        // The double quotes make PostgreSQL take each name as a quoted identifier, both for the
        // table and for its column.
        const std::string quoted = "\"" + name.toStdString() + "\"";
        api->execAdminSql("CREATE TABLE public." + quoted + " (" + quoted + " text PRIMARY KEY)");
        store->saveQuery(savedQuery(name, "SELECT '" + name + "'", profile.id, instantNow()));
        ConnectionConfig other = profile;
        other.id = newUuid();
        other.name = name;
        store->upsertConnection(other);
    }
    // Renamed after the loop, so the badge shows markup and an ampersand for the workspace's own
    // profile.
    profile.name = QStringLiteral("<i>R&D</i> prod");
    store->upsertConnection(profile);
    // Opened only after the tables and connections exist, so the schema load and the shell see all
    // of them.
    vm = openWorkspace();
    loadSchema();
    shell = std::make_unique<WorkspaceView>(vm, store.get());
    shell->resize(1240, 780);
    shell->show();
    shell->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shell.get()));

    SidebarListView* queries = shell->queriesList()->list();
    queries->setFocus(Qt::TabFocusReason);
    // From the "SQL Query" row, the first Down passes over the "Saved" header to the first saved
    // query. The second Down moves on to the next saved query.
    QTest::keyClick(queries, Qt::Key_Down);
    QTest::keyClick(queries, Qt::Key_Down);
    settle();
    EXPECT_TRUE(saveScreenshot(shell->grab(), "hostile-workspace"));

    QMenu* menu = shell->connectionMenu();
    // The menu pops up at the badge's lower left corner, mapped to screen coordinates, which is
    // where keyboard opening would place it.
    menu->popup(
        shell->connectionBadge()->mapToGlobal(QPoint(0, shell->connectionBadge()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    settle();
    EXPECT_TRUE(saveScreenshot(menu->grab(), "hostile-profile-menu"));
    menu->hide();

    // A table chosen with the mouse: the list takes the focus with the click.
    SidebarListView* tables = shell->schemaSidebar()->tableList();
    // Clicks the viewport at the centre of each row whose title is the first hostile name, so the
    // table opens by mouse rather than through the workspace.
    for (int row = 0; row < tables->rows().size(); ++row) {
        if (tables->rows().at(row).title == names.first())
            QTest::mouseClick(tables->viewport(), Qt::LeftButton, {},
                              tables->rowRect(row).center());
    }
    ASSERT_TRUE(spinUntil([&] {
        return shell->tableDetail() && !vm->isLoadingTableContent() && !vm->isLoadingStructure();
    }));
    // The wait above ensured the structure had loaded before the switch, so a settle is enough
    // before the grab.
    shell->tableDetail()->setTab(TableDetailView::Tab::structure);
    settle();
    EXPECT_TRUE(saveScreenshot(shell->grab(), "hostile-table-structure"));
}

}  // namespace
}  // namespace tarnwick
