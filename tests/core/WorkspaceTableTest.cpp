// The workspace's schema and table side against the local Data API endpoint and a real
// PostgreSQL: the schema load, table selection with its two loads side by side, table paging,
// quoted names, late replies, and workspaces dropped while their requests are out.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "WorkspaceTestSupport.h"
#include "core/DBColumn.h"
#include "core/DBFunction.h"
#include "core/DBTable.h"
#include "core/SchemaQueries.h"
#include "core/WorkspaceViewModel.h"

namespace tarnwick {

// Gives googletest a readable form for tables, so a failed comparison of table lists prints
// schema, name and kind instead of raw bytes; it sits in namespace tarnwick so argument-dependent
// lookup finds it.
inline void PrintTo(const DBTable& t, std::ostream* os) {
    *os << t.schema.toStdString() << '.' << t.name.toStdString() << " (" << t.kind.toStdString()
        << ')';
}
// Prints a function as schema.name and its return type, or "(none)" when there is no return type,
// as for the procedure in the fixture schema.
inline void PrintTo(const DBFunction& f, std::ostream* os) {
    *os << f.schema.toStdString() << '.' << f.name.toStdString() << " -> "
        << (f.returnType ? f.returnType->toStdString() : "(none)");
}
// Prints every field the column comparisons depend on, so a mismatch in nullability, default or
// key flag is visible in the failure output.
inline void PrintTo(const DBColumn& c, std::ostream* os) {
    *os << c.ordinal << ' ' << c.name.toStdString() << ' ' << c.dataType.toStdString()
        << (c.isNullable ? " null" : " not null") << " default "
        << (c.defaultValue ? c.defaultValue->toStdString() : "(none)")
        << (c.isPrimaryKey ? " key" : "");
}

namespace {

using testing::HoldingClient;
using testing::spinUntil;
using testing::WorkspaceTest;

// Fixture schema run by an admin connection before each test: 25 orders whose totals equal their
// ids (so the view big_orders holds rows 21 to 25), a second schema with two leads, a function
// that returns a value and a procedure that returns none.
constexpr const char* kSchema =
    "CREATE TABLE orders (id int PRIMARY KEY, customer text NOT NULL, total numeric DEFAULT 0);"
    "INSERT INTO orders SELECT g, 'c' || g, g FROM generate_series(1, 25) g;"
    "CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 20;"
    "CREATE SCHEMA sales;"
    "CREATE TABLE sales.leads (name text, score int);"
    "INSERT INTO sales.leads VALUES ('ann', 3), ('bob', 5);"
    "CREATE FUNCTION add_one(i int) RETURNS int LANGUAGE sql AS 'SELECT i + 1';"
    "CREATE PROCEDURE sales.touch() LANGUAGE sql AS 'SELECT 1';";

// Expected entries of the table list; views are reported with kind "VIEW" and ordinary tables with
// "BASE TABLE".
const DBTable kOrders{QStringLiteral("public"), QStringLiteral("orders"),
                      QStringLiteral("BASE TABLE")};
const DBTable kBigOrders{QStringLiteral("public"), QStringLiteral("big_orders"),
                         QStringLiteral("VIEW")};
const DBTable kLeads{QStringLiteral("sales"), QStringLiteral("leads"),
                     QStringLiteral("BASE TABLE")};

// Columns as the structure load is expected to report them: in ordinal order, with int shown as
// "integer", only id flagged as the primary key, and total nullable with its default read back as
// the text "0".
const QList<DBColumn> kOrdersColumns = {
    {QStringLiteral("id"), QStringLiteral("integer"), false, std::nullopt, 1, true},
    {QStringLiteral("customer"), QStringLiteral("text"), false, std::nullopt, 2, false},
    {QStringLiteral("total"), QStringLiteral("numeric"), true, QStringLiteral("0"), 3, false},
};
// Neither leads column is a key, is declared NOT NULL or has a default, so all are nullable with
// no default.
const QList<DBColumn> kLeadsColumns = {
    {QStringLiteral("name"), QStringLiteral("text"), true, std::nullopt, 1, false},
    {QStringLiteral("score"), QStringLiteral("integer"), true, std::nullopt, 2, false},
};

using testing::utf8;

// The display text of the first cell of every row.
std::vector<std::string> firstCells(const std::optional<QueryPage>& page) {
    // No page yields an empty list, so a missing page and an empty page compare the same way.
    std::vector<std::string> cells;
    // A row without cells still contributes "", keeping the list the same length as the row count.
    if (page) {
        for (const QueryRow& row : page->result.rows)
            cells.push_back(row.cells.isEmpty() ? "" : utf8(row.cells.first().displayText()));
    }
    // For the leads table this gives {"ann", "bob"}.
    return cells;
}

// Used where the order in which requests reach the endpoint is not fixed, such as the side-by-side
// loads of a selection.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Adds the fixture schema to the shared workspace fixture, so every test here sees the same
// tables, view, function and procedure.
class WorkspaceTable : public WorkspaceTest {
protected:
    // The base setup runs first; if it failed fatally the schema is not sent at all.
    void SetUp() override {
        WorkspaceTest::SetUp();
        if (!HasFatalFailure())
            api->execAdminSql(kSchema);
    }

    // Waits for the tasks that a selection started.
    static void waitForTableLoads(const WorkspaceViewModel& workspace) {
        // Both flags must be down, since a selection starts the content load and the structure
        // load together and either may finish first.
        ASSERT_TRUE(spinUntil(
            [&] { return !workspace.isLoadingTableContent() && !workspace.isLoadingStructure(); }));
    }
};

// ---- Schema ------------------------------------------------------------------------------------

TEST_F(WorkspaceTable, SchemaLoadGivesTablesThenFunctionsInQueryOrder) {
    // Handlers are connected before loadSchema so the whole sequence of notifications is recorded,
    // including the first "loading".
    const auto workspace = open();
    std::vector<std::string> events;
    QObject::connect(workspace.get(), &WorkspaceViewModel::isLoadingSchemaChanged,
                     [&] { events.push_back(workspace->isLoadingSchema() ? "loading" : "idle"); });
    QObject::connect(workspace.get(), &WorkspaceViewModel::schemaErrorChanged,
                     [&] { events.push_back("error"); });
    QObject::connect(workspace.get(), &WorkspaceViewModel::tablesChanged,
                     [&] { events.push_back("tables"); });
    QObject::connect(workspace.get(), &WorkspaceViewModel::functionsChanged,
                     [&] { events.push_back("functions"); });

    // One schema load is expected to send exactly two statements: the table list, then the
    // function list.
    QCoro::waitFor(workspace->loadSchema());

    // Order follows the query: schema public before sales, and within public big_orders before
    // orders.
    EXPECT_EQ(workspace->tables(), (QList<DBTable>{kBigOrders, kOrders, kLeads}));
    EXPECT_EQ(workspace->functions(),
              (QList<DBFunction>{
                  {QStringLiteral("public"), QStringLiteral("add_one"), QStringLiteral("integer")},
                  {QStringLiteral("sales"), QStringLiteral("touch"), std::nullopt}}));
    // The error notification comes right after loading starts even though the error stays empty,
    // then tables, then functions, then idle.
    EXPECT_FALSE(workspace->schemaError());
    EXPECT_FALSE(workspace->isLoadingSchema());
    EXPECT_EQ(events,
              (std::vector<std::string>{"loading", "error", "tables", "functions", "idle"}));
    EXPECT_EQ(api->callCount(), 2);
}

// A first successful load gives lists to compare against after the failure.
TEST_F(WorkspaceTable, FailedTableListKeepsBothListsAndAsksForNoFunctions) {
    const auto workspace = open();
    QCoro::waitFor(workspace->loadSchema());
    const QList<DBTable> tables = workspace->tables();
    const QList<DBFunction> functions = workspace->functions();
    ASSERT_FALSE(tables.isEmpty());
    ASSERT_FALSE(functions.isEmpty());

    // The extra table makes a later successful load visible by a size change of one.
    api->execAdminSql("CREATE TABLE later (id int)");
    api->resetCalls();
    // The injected error makes the table-list request fail, so the test can check what is kept.
    api->injectError("ForbiddenException");
    QCoro::waitFor(workspace->loadSchema());

    // The service error is turned into this user-facing text for ForbiddenException.
    EXPECT_EQ(
        workspace->schemaError(),
        QStringLiteral("Forbidden: credentials are invalid or the Data API is not accessible."));
    EXPECT_FALSE(workspace->isLoadingSchema());
    // Both lists stay as they were, and a call count of one shows the function list was never
    // requested.
    EXPECT_EQ(workspace->tables(), tables);
    EXPECT_EQ(workspace->functions(), functions);
    EXPECT_EQ(api->callCount(), 1);

    // Retry clears the error and loads the new list.
    QCoro::waitFor(workspace->loadSchema());
    // A further load with no injected error succeeds, clears the error and picks up the later
    // table.
    EXPECT_FALSE(workspace->schemaError());
    EXPECT_EQ(workspace->tables().size(), tables.size() + 1);
}

// The table list is meant to succeed here while the function list fails.
TEST_F(WorkspaceTable, FailedFunctionListEmptiesTheFunctionsSilently) {
    const auto workspace = open();
    QCoro::waitFor(workspace->loadSchema());
    ASSERT_FALSE(workspace->functions().isEmpty());

    api->execAdminSql("CREATE TABLE later (id int)");
    api->injectStall(1);  // the table list passes
    api->injectError("DatabaseErrorException", "routines are gone");
    QCoro::waitFor(workspace->loadSchema());

    // Four tables: orders, big_orders, sales.leads and later, so the table list applied although
    // the function list failed.
    EXPECT_EQ(workspace->tables().size(), 4);
    // A failed function list empties the functions and sets no schema error.
    EXPECT_TRUE(workspace->functions().isEmpty());
    EXPECT_FALSE(workspace->schemaError());
    EXPECT_FALSE(workspace->isLoadingSchema());
}

// ---- Selection ---------------------------------------------------------------------------------

TEST_F(WorkspaceTable, SelectingResetsEverythingThenLoadsContentAndStructureSideBySide) {
    // The holding client lets the test hold chosen requests back and release them later.
    std::shared_ptr<HoldingClient> holding;
    const auto workspace = openHolding(holding);
    // A first selection with both loads done, then a failed page load and a failed structure load,
    // leaves content, columns and both errors set, so the reset on the next selection can be
    // checked.
    workspace->selectTable(kOrders);
    waitForTableLoads(*workspace);
    // Leave errors behind: a failed page and a failed structure.
    api->injectError("DatabaseErrorException", "no page");
    QCoro::waitFor(workspace->loadTableContent(1));
    api->injectError("DatabaseErrorException", "no structure");
    QCoro::waitFor(workspace->loadStructure());
    ASSERT_TRUE(workspace->tableContentError());
    ASSERT_TRUE(workspace->structureError());
    ASSERT_TRUE(workspace->tableContent());
    ASSERT_FALSE(workspace->tableColumns().isEmpty());

    // Counts how often each named signal fires during the next selection.
    std::map<std::string, int> notified;
    const auto count = [&](void (WorkspaceViewModel::*signal)(), const char* name) {
        QObject::connect(workspace.get(), signal, [&notified, name] { ++notified[name]; });
    };
    count(&WorkspaceViewModel::selectedTableChanged, "selectedTable");
    count(&WorkspaceViewModel::tableContentChanged, "tableContent");
    count(&WorkspaceViewModel::tableCurrentPageChanged, "tableCurrentPage");
    count(&WorkspaceViewModel::tableColumnsChanged, "tableColumns");
    std::vector<bool> contentLoading;
    std::vector<bool> structureLoading;
    QObject::connect(workspace.get(), &WorkspaceViewModel::isLoadingTableContentChanged,
                     [&] { contentLoading.push_back(workspace->isLoadingTableContent()); });
    QObject::connect(workspace.get(), &WorkspaceViewModel::isLoadingStructureChanged,
                     [&] { structureLoading.push_back(workspace->isLoadingStructure()); });
    // From here on the call count and the received statements belong to the leads selection only.
    api->resetCalls();

    // The leads requests are held, so the state right after selectTable can be inspected before
    // any reply.
    holding->hold("leads");
    workspace->selectTable(kLeads);
    // Both requests are out at once (held before they are sent).
    holding->waitForHeld(2);
    // The new table, everything of the last one cleared, both loads under way.
    EXPECT_EQ(workspace->selectedTable(), kLeads);
    // Content, page number, columns and both errors are reset at once, each reset notified exactly
    // once.
    EXPECT_FALSE(workspace->tableContent());
    EXPECT_EQ(workspace->tableCurrentPage(), 0);
    EXPECT_TRUE(workspace->tableColumns().isEmpty());
    EXPECT_FALSE(workspace->tableContentError());
    EXPECT_FALSE(workspace->structureError());
    EXPECT_TRUE(workspace->isLoadingTableContent());
    EXPECT_TRUE(workspace->isLoadingStructure());
    EXPECT_EQ(notified, (std::map<std::string, int>{{"selectedTable", 1},
                                                    {"tableContent", 1},
                                                    {"tableCurrentPage", 1},
                                                    {"tableColumns", 1}}));

    // After release each loading flag is seen going true then false exactly once.
    holding->release();
    waitForTableLoads(*workspace);
    EXPECT_EQ(contentLoading, (std::vector<bool>{true, false}));
    EXPECT_EQ(structureLoading, (std::vector<bool>{true, false}));
    EXPECT_EQ(firstCells(workspace->tableContent()), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(workspace->tableColumns(), kLeadsColumns);
    EXPECT_FALSE(workspace->tableContentError());
    EXPECT_FALSE(workspace->structureError());
    // Three statements: the content page, the column query and the key query.
    const std::vector<std::string> sent = api->receivedSql();
    EXPECT_EQ(sent.size(), 3u);  // the page, the columns, the keys
    // The page query wraps the table statement and asks for one row more than the page size, here
    // LIMIT 201 for page 0, so the extra row can tell whether more rows exist.
    EXPECT_TRUE(contains(sent,
                         "SELECT * FROM (SELECT * FROM \"sales\".\"leads\") AS _trnwk_page "
                         "LIMIT 201 OFFSET 0"));
    EXPECT_TRUE(
        contains(sent, utf8(columnsStatement(QStringLiteral("sales"), QStringLiteral("leads")))));
    // No history entry for table content.
    EXPECT_TRUE(store->history().isEmpty());
}

// Three calls per selection: the page, the columns and the keys.
TEST_F(WorkspaceTable, SelectingTheSelectedTableAgainFetchesEverythingAgain) {
    const auto workspace = open();
    workspace->selectTable(kOrders);
    waitForTableLoads(*workspace);
    EXPECT_EQ(api->callCount(), 3);
    EXPECT_EQ(workspace->tableColumns(), kOrdersColumns);

    // Selecting the same table again is not skipped: the columns are cleared at once and all three
    // statements are sent again, six calls in all.
    workspace->selectTable(kOrders);
    EXPECT_TRUE(workspace->tableColumns().isEmpty());
    waitForTableLoads(*workspace);
    EXPECT_EQ(api->callCount(), 6);
    EXPECT_EQ(workspace->tableColumns(), kOrdersColumns);
    // All 25 orders fit in the first page of LIMIT 201.
    EXPECT_EQ(firstCells(workspace->tableContent()).size(), 25u);
}

// With a page size of 10, page 0 shows ten of the 25 orders and the extra row makes a next page
// available.
TEST_F(WorkspaceTable, PagingUsesTheCurrentPageSizeAndAFailedPageKeepsThePrevious) {
    std::shared_ptr<HoldingClient> holding;
    const auto workspace = openHolding(holding);
    workspace->setPageSize(10);
    workspace->selectTable(kOrders);
    waitForTableLoads(*workspace);
    EXPECT_EQ(firstCells(workspace->tableContent()).size(), 10u);
    EXPECT_TRUE(workspace->canGoToNextTablePage());
    EXPECT_FALSE(workspace->canGoToPreviousTablePage());

    // The page size is read when the fetch starts.
    workspace->setPageSize(5);
    api->resetCalls();
    holding->hold("OFFSET 5");
    auto next = workspace->loadTableContent(1);
    // While the page-1 request is held, neither next nor previous is offered.
    holding->waitForHeld(1);
    EXPECT_TRUE(workspace->isLoadingTableContent());
    EXPECT_FALSE(workspace->canGoToNextTablePage());
    EXPECT_FALSE(workspace->canGoToPreviousTablePage());
    holding->release();
    QCoro::waitFor(std::move(next));
    EXPECT_EQ(api->receivedSql(),
              std::vector<std::string>{"SELECT * FROM (SELECT * FROM \"public\".\"orders\") AS "
                                       "_trnwk_page LIMIT 6 OFFSET 5"});
    // Orders 6 to 10 are shown, the sixth row returned keeps next available, and page 1 allows
    // going back.
    EXPECT_EQ(workspace->tableCurrentPage(), 1);
    EXPECT_EQ(firstCells(workspace->tableContent()),
              (std::vector<std::string>{"6", "7", "8", "9", "10"}));
    EXPECT_TRUE(workspace->canGoToPreviousTablePage());
    EXPECT_TRUE(workspace->canGoToNextTablePage());

    // A failed page: the error shows over the previous page and its number.
    api->injectError("DatabaseErrorException", "page lost");
    // The failed page-2 load leaves page 1, its rows and its range text in place with the error
    // text beside them.
    QCoro::waitFor(workspace->loadTableContent(2));
    EXPECT_EQ(workspace->tableContentError(), QStringLiteral("Database error: page lost"));
    EXPECT_EQ(workspace->tableCurrentPage(), 1);
    EXPECT_EQ(firstCells(workspace->tableContent()),
              (std::vector<std::string>{"6", "7", "8", "9", "10"}));
    EXPECT_FALSE(workspace->isLoadingTableContent());
    // The range text for page 1 here is rows 6 to 10, with "more available" since more rows exist
    // beyond it.
    EXPECT_EQ(
        WorkspaceViewModel::rowRangeText(workspace->tableContent(), workspace->tableCurrentPage()),
        QStringLiteral("Rows 6\u201310 (more available)"));

    // The last page has no more rows.
    workspace->setPageSize(10);
    QCoro::waitFor(workspace->loadTableContent(2));
    EXPECT_FALSE(workspace->tableContentError());
    EXPECT_EQ(firstCells(workspace->tableContent()),
              (std::vector<std::string>{"21", "22", "23", "24", "25"}));
    EXPECT_FALSE(workspace->canGoToNextTablePage());
    EXPECT_EQ(
        WorkspaceViewModel::rowRangeText(workspace->tableContent(), workspace->tableCurrentPage()),
        QStringLiteral("Rows 21\u201325"));
}

// A failed structure load keeps the columns already shown and only sets the error text.
TEST_F(WorkspaceTable, FailedStructureKeepsTheColumnsAndShowsTheText) {
    const auto workspace = open();
    workspace->selectTable(kOrders);
    waitForTableLoads(*workspace);
    ASSERT_EQ(workspace->tableColumns(), kOrdersColumns);

    api->injectError("AccessDeniedException");
    QCoro::waitFor(workspace->loadStructure());
    EXPECT_EQ(workspace->structureError(),
              QStringLiteral("Access denied: the IAM identity lacks rds-data permissions."));
    EXPECT_EQ(workspace->tableColumns(), kOrdersColumns);
    EXPECT_FALSE(workspace->isLoadingStructure());

    // The key statement failing fails the load too, though the columns were read.
    api->resetCalls();
    api->injectStall(1);
    api->injectError("DatabaseErrorException", "keys lost");
    QCoro::waitFor(workspace->loadStructure());
    EXPECT_EQ(api->callCount(), 2);
    EXPECT_EQ(workspace->structureError(), QStringLiteral("Database error: keys lost"));
    EXPECT_EQ(workspace->tableColumns(), kOrdersColumns);
}

// Clearing the selection leaves the last table's content and columns on show.
TEST_F(WorkspaceTable, WithoutSelectionLoadsDoNothingAndClearingKeepsTheLastTable) {
    const auto workspace = open();
    workspace->selectTable(kOrders);
    waitForTableLoads(*workspace);

    workspace->setSelectedTable(std::nullopt);
    EXPECT_FALSE(workspace->selectedTable());
    EXPECT_EQ(firstCells(workspace->tableContent()).size(), 25u);
    EXPECT_EQ(workspace->tableColumns(), kOrdersColumns);

    // Any notification from the loading flags or error texts would mean a load started.
    int notified = 0;
    for (auto signal : {&WorkspaceViewModel::isLoadingTableContentChanged,
                        &WorkspaceViewModel::tableContentErrorChanged,
                        &WorkspaceViewModel::isLoadingStructureChanged,
                        &WorkspaceViewModel::structureErrorChanged}) {
        QObject::connect(workspace.get(), signal, [&] { ++notified; });
    }
    api->resetCalls();
    // With no selected table both loads send nothing, notify nothing and leave the page at 0.
    QCoro::waitFor(workspace->loadTableContent(1));
    QCoro::waitFor(workspace->loadStructure());
    EXPECT_EQ(api->callCount(), 0);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(workspace->tableCurrentPage(), 0);
}

// ---- Quoted names ------------------------------------------------------------------------------

TEST(TableStatement, QuotesBothNamesAndDoublesEmbeddedQuotes) {
    // Schema and name are each wrapped in double quotes, giving quoted identifiers.
    EXPECT_EQ(utf8(WorkspaceViewModel::tableStatement(kOrders)),
              "SELECT * FROM \"public\".\"orders\"");
    // Each embedded double quote is doubled: we"ird becomes "we""ird" and a""b" becomes
    // "a""""b""".
    EXPECT_EQ(utf8(WorkspaceViewModel::tableStatement(
                  {QStringLiteral("we\"ird"), QStringLiteral("a\"\"b\""), QString()})),
              "SELECT * FROM \"we\"\"ird\".\"a\"\"\"\"b\"\"\"");
    // Mixed case, single quotes, semicolons and comment markers are left as they are inside the
    // quoted name.
    EXPECT_EQ(utf8(WorkspaceViewModel::tableStatement(
                  {QStringLiteral("Caps"), QStringLiteral("it's; -- x"), QString()})),
              "SELECT * FROM \"Caps\".\"it's; -- x\"");
}

// Creates a schema and a table with quotes in their names and a column with quotes in its name,
// plus a table whose name contains a quote, a semicolon, a DROP statement and a comment marker,
// and a plain table victim to check it survives.
TEST_F(WorkspaceTable, TablesWithDoubleQuotesInTheirNamesCanBeRead) {
    api->execAdminSql(
        "CREATE SCHEMA \"we\"\"ird\";"
        "CREATE TABLE \"we\"\"ird\".\"my\"\"table\" (id int PRIMARY KEY, \"say \"\"hi\"\"\" text);"
        "INSERT INTO \"we\"\"ird\".\"my\"\"table\" VALUES (1, 'a'), (2, 'b');"
        "CREATE TABLE victim (id int);"
        "CREATE TABLE \"x\"\" ; DROP TABLE victim; --\" (id int);"
        "INSERT INTO \"x\"\" ; DROP TABLE victim; --\" VALUES (7);");
    const auto workspace = open();
    QCoro::waitFor(workspace->loadSchema());
    // The workspace reports the names unquoted, exactly as stored in the catalog.
    const DBTable quoted{QStringLiteral("we\"ird"), QStringLiteral("my\"table"),
                         QStringLiteral("BASE TABLE")};
    const DBTable crafted{QStringLiteral("public"), QStringLiteral("x\" ; DROP TABLE victim; --"),
                          QStringLiteral("BASE TABLE")};
    ASSERT_TRUE(workspace->tables().contains(quoted));
    ASSERT_TRUE(workspace->tables().contains(crafted));

    // Both the content page and the structure of the quoted table load without error.
    workspace->selectTable(quoted);
    waitForTableLoads(*workspace);
    EXPECT_FALSE(workspace->tableContentError()) << utf8(*workspace->tableContentError());
    EXPECT_EQ(firstCells(workspace->tableContent()), (std::vector<std::string>{"1", "2"}));
    ASSERT_EQ(workspace->tableColumns().size(), 2);
    // Column names come back unquoted as well.
    EXPECT_EQ(workspace->tableColumns()[1].name, QStringLiteral("say \"hi\""));
    EXPECT_TRUE(contains(api->receivedSql(),
                         "SELECT * FROM (SELECT * FROM \"we\"\"ird\".\"my\"\"table\") AS "
                         "_trnwk_page LIMIT 201 OFFSET 0"));
    // The selection itself keeps the names as they are.
    EXPECT_EQ(workspace->selectedTable(), quoted);

    // A name made to end the identifier early stays one name.
    workspace->selectTable(crafted);
    waitForTableLoads(*workspace);
    EXPECT_FALSE(workspace->tableContentError()) << utf8(*workspace->tableContentError());
    EXPECT_EQ(firstCells(workspace->tableContent()), (std::vector<std::string>{"7"}));
    // victim still exists afterwards, checked through the admin connection.
    EXPECT_EQ(api->queryAdminSql("SELECT to_regclass('public.victim') IS NOT NULL"),
              (std::vector<std::vector<std::optional<std::string>>>{{"t"}}));
}

// ---- Late replies ------------------------------------------------------------------------------

TEST_F(WorkspaceTable, LateRepliesOfAnEarlierSelectionOverwriteTheCurrentTable) {
    // The test records this behaviour: replies are not matched to the selection that sent them, so
    // whichever arrives last is applied.
    std::shared_ptr<HoldingClient> holding;
    const auto workspace = openHolding(holding);
    int contentReplies = 0;
    int columnReplies = 0;
    // Only non-empty content and columns are counted, so the resets done by each selection are not
    // counted as replies.
    QObject::connect(workspace.get(), &WorkspaceViewModel::tableContentChanged, [&] {
        if (workspace->tableContent())
            ++contentReplies;
    });
    QObject::connect(workspace.get(), &WorkspaceViewModel::tableColumnsChanged, [&] {
        if (!workspace->tableColumns().isEmpty())
            ++columnReplies;
    });

    // The orders page and the orders columns are held back; the leads ones are not.
    holding->hold("orders");
    workspace->selectTable(kOrders);
    holding->waitForHeld(2);
    workspace->selectTable(kLeads);
    // The leads page and columns arrive first and are applied.
    ASSERT_TRUE(spinUntil([&] { return contentReplies == 1 && columnReplies == 1; }));
    EXPECT_EQ(firstCells(workspace->tableContent()), (std::vector<std::string>{"ann", "bob"}));
    EXPECT_EQ(workspace->tableColumns(), kLeadsColumns);

    // On release the held orders replies arrive and replace the leads data, while the selection
    // stays on leads.
    holding->release();
    ASSERT_TRUE(spinUntil([&] { return contentReplies == 2 && columnReplies == 2; }));
    waitForTableLoads(*workspace);
    EXPECT_EQ(workspace->selectedTable(), kLeads);
    EXPECT_EQ(firstCells(workspace->tableContent()).size(), 25u);
    EXPECT_EQ(workspace->tableColumns(), kOrdersColumns);
}

// The slow run's request is held while a second run with different text completes.
TEST_F(WorkspaceTable, OverlappingConsoleRunsLetTheLastReplyDecide) {
    std::shared_ptr<HoldingClient> holding;
    const auto workspace = openHolding(holding);
    holding->hold("slow");
    workspace->setSql(QStringLiteral("select 'slow' as m"));
    auto slow = workspace->runConsole(0);
    holding->waitForHeld(1);

    workspace->setSql(QStringLiteral("select 'quick' as m"));
    QCoro::waitFor(workspace->runConsole(0));
    // The first reply to arrive already ends the running state.
    EXPECT_FALSE(workspace->isRunningConsole());
    EXPECT_EQ(firstCells(workspace->consolePage()), std::vector<std::string>{"quick"});
    ASSERT_EQ(store->history().size(), 1);

    // On release the slow reply replaces the console page with its own result.
    holding->release();
    QCoro::waitFor(std::move(slow));
    EXPECT_EQ(firstCells(workspace->consolePage()), std::vector<std::string>{"slow"});
    ASSERT_EQ(store->history().size(), 2);
    // Each entry carries the console text of the moment its reply arrived.
    EXPECT_EQ(store->history()[0].sql, QStringLiteral("select 'quick' as m"));
    EXPECT_EQ(store->history()[1].sql, QStringLiteral("select 'quick' as m"));
}

// ---- Lifetime ----------------------------------------------------------------------------------

TEST_F(WorkspaceTable, DroppingWorkspaceAndStoreWhileRequestsAreOutIsSafe) {
    // Requests are slowed at the endpoint so all of them are still out when the workspace and
    // store are dropped.
    api->injectStall(500, 100);  // every request of this test waits at the endpoint
    auto workspace = open();
    const std::weak_ptr<WorkspaceViewModel> weak = workspace;
    workspace->setSql(QStringLiteral("select * from orders"));
    auto console = workspace->runConsole(0);
    auto schema = workspace->loadSchema();
    // selectTable adds the content and structure loads to the console run and the schema load,
    // four requests in all.
    workspace->selectTable(kOrders);  // two more tasks that nobody keeps
    // Wait for the four first requests to reach the endpoint, without running the event loop,
    // so that no reply can be applied before the drop.
    const QDeadlineTimer cap(60'000);
    while (api->callCount() < 4 && !cap.hasExpired())
        QThread::msleep(5);
    ASSERT_GE(api->callCount(), 4);

    // The window closes: its workspace and its store go while the replies are outstanding.
    workspace.reset();
    store.reset();
    EXPECT_FALSE(weak.expired());

    // Both kept tasks finish without the store, and the workspace goes once all its tasks,
    // including the two nobody keeps, are done.
    QCoro::waitFor(std::move(console));
    QCoro::waitFor(std::move(schema));
    ASSERT_TRUE(spinUntil([&] { return weak.expired(); }));

    // The console run's history entry went with the store.
    EXPECT_FALSE(QFile::exists(storagePath(QStringLiteral("history.json"))));
    reopenStore();
    EXPECT_TRUE(store->history().isEmpty());
}

// A run started just before its workspace is dropped still completes against the store that
// outlives it.
TEST_F(WorkspaceTable, ARunThatOutlivesItsWorkspaceStillRecordsItsEntry) {
    api->injectStall(500);
    auto workspace = open();
    const std::weak_ptr<WorkspaceViewModel> weak = workspace;
    workspace->setSql(QStringLiteral("select count(*) from orders"));
    auto run = workspace->runConsole(0);
    // The pending run keeps the workspace alive until it finishes.
    workspace.reset();  // another profile opened, or disconnected
    EXPECT_FALSE(weak.expired());

    QCoro::waitFor(std::move(run));
    // Once the run has finished the workspace is gone, and the store holds exactly one succeeded
    // entry with the text that was run.
    EXPECT_TRUE(weak.expired());
    ASSERT_EQ(store->history().size(), 1);
    EXPECT_TRUE(store->history().first().succeeded);
    EXPECT_EQ(store->history().first().sql, QStringLiteral("select count(*) from orders"));
}

}  // namespace
}  // namespace tarnwick
