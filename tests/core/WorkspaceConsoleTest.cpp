// The workspace's console side against the local Data API endpoint and a real PostgreSQL, with
// the store on real files: drafts, runs and their history entries, paging, enablement, saved
// queries and the row-range line.

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QJsonObject>
#include <QSet>
#include <optional>
#include <vector>

#include "WorkspaceTestSupport.h"
#include "core/QueryHistoryItem.h"
#include "core/SavedQuery.h"
#include "core/WorkspaceViewModel.h"

namespace tarnwick {
namespace {

using testing::HoldingClient;
using testing::WorkspaceTest;

// 450 rows: two full pages of 200 and a last one of 50.
constexpr const char* kItems =
    "CREATE TABLE items (id int PRIMARY KEY, label text NOT NULL, note text);"
    "INSERT INTO items SELECT g, 'item ' || g, NULL FROM generate_series(1, 450) g;";

// Builds a page with the given number of empty rows. Only the counts, the page size and the flags
// matter to rowRangeText, so no cells are filled in.
QueryPage pageOf(qint64 rows, qint64 pageSize, bool paginated, bool hasMore = false,
                 qint64 updated = 0) {
    QueryPage page;
    page.result.rows.resize(rows);
    page.pageSize = pageSize;
    page.isPaginated = paginated;
    page.hasMore = hasMore;
    page.numberOfRecordsUpdated = updated;
    return page;
}

// The id cell of the first row of a page.
std::optional<qint64> firstId(const std::optional<QueryPage>& page) {
    // A missing page, no rows or an empty first row gives nullopt, so a comparison with a number
    // fails cleanly instead of indexing into nothing.
    if (!page || page->result.rows.isEmpty() || page->result.rows.first().cells.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 id = page->result.rows.first().cells.first().displayText().toLongLong(&ok);
    // A cell whose text is not a whole number also gives nullopt.
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

class WorkspaceConsole : public WorkspaceTest {
protected:
    // Runs one console page to its end.
    void run(WorkspaceViewModel& workspace, qint64 page) {
        // Blocks until the coroutine has finished, so the checks that follow see the final page,
        // error and history.
        QCoro::waitFor(workspace.runConsole(page));
    }
};

// ---- Opening and drafts ------------------------------------------------------------------------

TEST_F(WorkspaceConsole, OpeningWithoutDraftShowsSelectOneAndStoresIt) {
    // Precondition: there is no drafts file yet, so the one checked below can only have been
    // written on opening.
    ASSERT_FALSE(QFile::exists(storagePath(QStringLiteral("drafts.json"))));
    const auto workspace = open();
    EXPECT_EQ(workspace->sql(), QStringLiteral("SELECT 1"));
    EXPECT_EQ(workspace->pageSize(), 200);
    EXPECT_EQ(store->draft(profile.id), QStringLiteral("SELECT 1"));
    EXPECT_EQ(draftsFile(), (QJsonObject{{uuidText(profile.id), QStringLiteral("SELECT 1")}}));
    // Nothing else is set up front, and opening sends nothing.
    EXPECT_FALSE(workspace->consolePage());
    EXPECT_FALSE(workspace->consoleError());
    EXPECT_FALSE(workspace->isRunningConsole());
    EXPECT_TRUE(workspace->tables().isEmpty());
    EXPECT_FALSE(workspace->selectedTable());
    // Opening sends no request to the endpoint at all.
    EXPECT_EQ(api->callCount(), 0);
}

TEST_F(WorkspaceConsole, OpeningWithDraftShowsItExactlyAndRewritesTheDraftsFile) {
    // The draft of another profile must come through the rewrite unchanged.
    const QString other = uuidText(newUuid());
    // Written by hand with a bare "/", which the store's writer escapes: the escape shows that
    // the file was written again on opening.
    writeStorageFile(QStringLiteral("drafts.json"), "{\"" + uuidText(profile.id).toUtf8() +
                                                        "\":\"select '/' ;\\n\",\"" +
                                                        other.toUtf8() + "\":\"select 2\"}");
    // Builds a new store, so it loads the file written by hand above.
    reopenStore();

    const auto workspace = open();
    EXPECT_EQ(workspace->sql(), QStringLiteral("select '/' ;\n"));
    const QByteArray bytes = readStorageFile(QStringLiteral("drafts.json")).value_or("");
    // The escaped "\/" appears only if the store's own writer wrote the file again after loading
    // it.
    EXPECT_TRUE(bytes.contains("select '\\/' ;\\n")) << bytes.toStdString();
    EXPECT_EQ(draftsFile(), (QJsonObject{{uuidText(profile.id), QStringLiteral("select '/' ;\n")},
                                         {other, QStringLiteral("select 2")}}));
}

TEST_F(WorkspaceConsole, EmptyDraftOpensAsAnEmptyConsole) {
    writeStorageFile(QStringLiteral("drafts.json"),
                     "{\"" + uuidText(profile.id).toUtf8() + "\":\"\"}");
    reopenStore();

    const auto workspace = open();
    EXPECT_EQ(workspace->sql(), QString());
    EXPECT_FALSE(workspace->canRun());
    // The empty draft is kept in the file as an empty string, not dropped.
    EXPECT_EQ(draftsFile(), (QJsonObject{{uuidText(profile.id), QString()}}));
}

TEST_F(WorkspaceConsole, EverySqlAssignmentNotifiesAndRewritesTheDraft) {
    const auto workspace = open();
    std::vector<QString> seen;
    QObject::connect(workspace.get(), &WorkspaceViewModel::sqlChanged,
                     [&] { seen.push_back(workspace->sql()); });
    const QString draftsPath = storagePath(QStringLiteral("drafts.json"));

    for (const QString& text :
         {QStringLiteral("select 2"), QStringLiteral("select 2"), QString()}) {
        // Deleting the file before each assignment means each check below can only pass after a
        // fresh write. That includes the second "select 2", which does not change the text.
        ASSERT_TRUE(QFile::remove(draftsPath));
        workspace->setSql(text);
        EXPECT_EQ(draftsFile(), (QJsonObject{{uuidText(profile.id), text}}));
    }
    // An assignment of the same text still emits sqlChanged, so there are three notifications for
    // three assignments.
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("select 2"), QStringLiteral("select 2"),
                                          QString()}));
}

// ---- Runs and history --------------------------------------------------------------------------

TEST_F(WorkspaceConsole, HistoryRecordsRunsOfPageZeroOnly) {
    api->execAdminSql(kItems);
    const auto workspace = open();
    // The leading blanks and the trailing semicolon are stripped from the history entry, as the
    // check on first.sql below shows.
    workspace->setSql(QStringLiteral("  select * from items order by id ;\n"));
    std::vector<bool> running;
    QObject::connect(workspace.get(), &WorkspaceViewModel::isRunningConsoleChanged,
                     [&] { running.push_back(workspace->isRunningConsole()); });

    // Execute.
    run(*workspace, 0);
    ASSERT_FALSE(workspace->consoleError()) << workspace->consoleError()->toStdString();
    ASSERT_TRUE(workspace->consolePage());
    EXPECT_EQ(workspace->consolePage()->result.rows.size(), 200);
    EXPECT_EQ(firstId(workspace->consolePage()), 1);
    EXPECT_EQ(workspace->consoleCurrentPage(), 0);
    // One signal as the run starts and one as it ends.
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
    ASSERT_EQ(store->history().size(), 1);
    const QueryHistoryItem first = store->history().first();
    EXPECT_EQ(first.sql, QStringLiteral("select * from items order by id"));
    EXPECT_EQ(first.connectionID, profile.id);
    EXPECT_TRUE(first.succeeded);
    // A wrapped select records the number of rows on the page: 200 here, the default page size.
    EXPECT_EQ(first.rowCount, 200);
    EXPECT_FALSE(first.errorMessage);
    EXPECT_GT(first.ranAt, 0);
    // Next is possible because the table has 450 rows, more than one page of 200.
    EXPECT_TRUE(workspace->canGoToNextConsolePage());
    EXPECT_FALSE(workspace->canGoToPreviousConsolePage());

    // Next: page 1, no entry.
    run(*workspace, workspace->consoleCurrentPage() + 1);
    EXPECT_EQ(workspace->consoleCurrentPage(), 1);
    // Page 1 starts at row 1 × 200 + 1 = 201.
    EXPECT_EQ(firstId(workspace->consolePage()), 201);
    EXPECT_EQ(store->history().size(), 1);
    EXPECT_TRUE(workspace->canGoToPreviousConsolePage());

    // Previous back to page 0: a second entry.
    run(*workspace, std::max<qint64>(0, workspace->consoleCurrentPage() - 1));
    EXPECT_EQ(workspace->consoleCurrentPage(), 0);
    EXPECT_EQ(store->history().size(), 2);
    // history() lists the newest entry first, so first() is now the new entry for the page 0 run,
    // with its own id.
    EXPECT_NE(store->history().first().id, first.id);

    // A failed Next: error, no page, page 0, and still two entries.
    run(*workspace, 1);
    EXPECT_EQ(workspace->consoleCurrentPage(), 1);
    // Makes the next request fail with this error.
    api->injectError("BadRequestException", "paging broke");
    run(*workspace, workspace->consoleCurrentPage() + 1);
    EXPECT_EQ(workspace->consoleError(), QStringLiteral("SQL / request error: paging broke"));
    EXPECT_FALSE(workspace->consolePage());
    // After a failure the current page falls back to 0. Since the failed run was for page 2, not
    // page 0, no history entry is added.
    EXPECT_EQ(workspace->consoleCurrentPage(), 0);
    EXPECT_EQ(store->history().size(), 2);
    EXPECT_FALSE(workspace->isRunningConsole());
    EXPECT_FALSE(workspace->canGoToNextConsolePage());
    EXPECT_FALSE(workspace->canGoToPreviousConsolePage());

    // The store wrote what it holds.
    reopenStore();
    EXPECT_EQ(store->history().size(), 2);
}

TEST_F(WorkspaceConsole, FailedFirstPageRecordsAFailedEntryWithTheErrorText) {
    const auto workspace = open();
    workspace->setSql(QStringLiteral("select * from no_such_table;"));
    run(*workspace, 0);

    ASSERT_TRUE(workspace->consoleError());
    EXPECT_TRUE(workspace->consoleError()->startsWith(QStringLiteral("Database error: ")));
    EXPECT_TRUE(workspace->consoleError()->contains(QStringLiteral("no_such_table")));
    EXPECT_FALSE(workspace->consolePage());
    ASSERT_EQ(store->history().size(), 1);
    const QueryHistoryItem& entry = store->history().first();
    EXPECT_FALSE(entry.succeeded);
    EXPECT_EQ(entry.sql, QStringLiteral("select * from no_such_table"));
    // The entry keeps the same error text the console shows. rowCount is left empty for a failed
    // run.
    EXPECT_EQ(entry.errorMessage, workspace->consoleError());
    EXPECT_FALSE(entry.rowCount);

    // The next run starts by clearing the error.
    workspace->setSql(QStringLiteral("select 1"));
    // The task is started but not yet awaited. The error is already cleared before its first
    // suspension, so the check just below sees it cleared.
    auto task = workspace->runConsole(0);
    EXPECT_FALSE(workspace->consoleError());
    QCoro::waitFor(std::move(task));
    EXPECT_FALSE(workspace->consoleError());
}

struct RowCountCase {
    const char* sql;
    bool paginated;
    qint64 rowsOnPage;
    qint64 rowCount;
    const char* rowRange;
};

// Prints the case as its SQL text, so failure output names the statement.
void PrintTo(const RowCountCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.sql));
}

class WorkspaceRowCount : public WorkspaceConsole,
                          public ::testing::WithParamInterface<RowCountCase> {};

TEST_P(WorkspaceRowCount, IsRowsOnThePageWhenWrappedElseRecordsUpdated) {
    api->execAdminSql(kItems);
    const auto workspace = open();
    workspace->setSql(QString::fromUtf8(GetParam().sql));
    run(*workspace, 0);

    ASSERT_FALSE(workspace->consoleError()) << workspace->consoleError()->toStdString();
    ASSERT_TRUE(workspace->consolePage());
    EXPECT_EQ(workspace->consolePage()->isPaginated, GetParam().paginated);
    EXPECT_EQ(workspace->consolePage()->result.rows.size(), GetParam().rowsOnPage);
    ASSERT_EQ(store->history().size(), 1);
    EXPECT_EQ(store->history().first().rowCount, GetParam().rowCount);
    EXPECT_EQ(
        WorkspaceViewModel::rowRangeText(workspace->consolePage(), workspace->consoleCurrentPage()),
        QString::fromUtf8(GetParam().rowRange));
}

// A statement beginning with select is wrapped in a paging query; an update is not. For an
// unwrapped statement, history takes the records-updated count. The row-range line shows "N
// row(s)" when the page has rows and "N row(s) affected" when it has none. So the commented select
// records 0 but shows "3 row(s)", and the update with returning records 2 and shows "2 row(s)".
INSTANTIATE_TEST_SUITE_P(
    Statements, WorkspaceRowCount,
    ::testing::Values(
        RowCountCase{"select * from items", true, 200, 200, "Rows 1\u2013200 (more available)"},
        RowCountCase{"select * from items where id <= 3", true, 3, 3, "Rows 1\u20133"},
        RowCountCase{"select * from items where id < 0", true, 0, 0, "No rows"},
        RowCountCase{"update items set note = 'x' where id <= 7", false, 0, 7, "7 row(s) affected"},
        RowCountCase{"update items set note = 'x' where id < 0", false, 0, 0, "0 row(s) affected"},
        // Not wrapped (it begins with a comment): the records-updated count, though it has rows.
        RowCountCase{"-- lead\nselect * from items where id <= 3", false, 3, 0, "3 row(s)"},
        RowCountCase{"update items set note = 'y' where id <= 2 returning id", false, 2, 2,
                     "2 row(s)"}));

TEST_F(WorkspaceConsole, PagingRunsTheTextAsItStandsWhenPaging) {
    api->execAdminSql(kItems);
    const auto workspace = open();
    // With 10 per page, page 1 is fetched as LIMIT 11 OFFSET 10: one row beyond the page, to learn
    // whether more follow, at offset 1 × 10.
    workspace->setPageSize(10);
    workspace->setSql(QStringLiteral("select id from items order by id"));
    run(*workspace, 0);
    ASSERT_EQ(firstId(workspace->consolePage()), 1);

    // After an edit, Next fetches page 1 of the edited statement.
    workspace->setSql(QStringLiteral("select id from items where id > 100 order by id"));
    api->resetCalls();
    run(*workspace, 1);
    // Ids above 100 start at 101; skipping 10 of them gives 111.
    EXPECT_EQ(firstId(workspace->consolePage()), 111);
    EXPECT_EQ(api->receivedSql(),
              std::vector<std::string>{"SELECT * FROM (select id from items where id > 100 order "
                                       "by id) AS _trnwk_page LIMIT 11 OFFSET 10"});
    // A run of page 1 adds no history entry.
    EXPECT_EQ(store->history().size(), 1);

    // Emptied while page 1 shows: Next fails, sends nothing and records nothing.
    workspace->setSql(QStringLiteral(" ;\n ;"));
    api->resetCalls();
    run(*workspace, 2);
    EXPECT_EQ(workspace->consoleError(), QStringLiteral("Enter a SQL statement to run."));
    EXPECT_FALSE(workspace->consolePage());
    EXPECT_EQ(workspace->consoleCurrentPage(), 0);
    // The check fails before any request is made, and current page resets to 0.
    EXPECT_EQ(api->callCount(), 0);
    EXPECT_EQ(store->history().size(), 1);

    // Previous to page 0 fails the same way and records a failed entry with an empty text.
    run(*workspace, 0);
    EXPECT_EQ(workspace->consoleError(), QStringLiteral("Enter a SQL statement to run."));
    EXPECT_EQ(api->callCount(), 0);
    ASSERT_EQ(store->history().size(), 2);
    const QueryHistoryItem& entry = store->history().first();
    EXPECT_FALSE(entry.succeeded);
    EXPECT_EQ(entry.sql, QString());
    EXPECT_EQ(entry.errorMessage, QStringLiteral("Enter a SQL statement to run."));
}

TEST_F(WorkspaceConsole, HistoryRecordsTheTextOfTheMomentTheReplyArrives) {
    std::shared_ptr<HoldingClient> holding;
    const auto workspace = openHolding(holding);
    workspace->setSql(QStringLiteral("select 1"));
    // The holding client keeps back the request that matches this text until release(), so the
    // edit below lands while the run is still in flight.
    holding->hold("select 1");
    auto task = workspace->runConsole(0);
    holding->waitForHeld(1);
    // Edited while the statement runs.
    workspace->setSql(QStringLiteral("  select 2 ;"));
    holding->release();
    QCoro::waitFor(std::move(task));

    ASSERT_EQ(store->history().size(), 1);
    // History takes the editor's text, normalised, at the moment the reply arrives. What was sent
    // is still "select 1", wrapped with LIMIT 201: the 200-row page size plus one.
    EXPECT_EQ(store->history().first().sql, QStringLiteral("select 2"));
    EXPECT_EQ(
        api->receivedSql(),
        std::vector<std::string>{"SELECT * FROM (select 1) AS _trnwk_page LIMIT 201 OFFSET 0"});
}

TEST_F(WorkspaceConsole, RunningDisablesRunAndBothPagingActions) {
    api->execAdminSql(kItems);
    std::shared_ptr<HoldingClient> holding;
    const auto workspace = openHolding(holding);
    workspace->setSql(QStringLiteral("select * from items"));
    // Starting on page 1 makes both Previous and Next possible before the held run.
    run(*workspace, 1);
    ASSERT_TRUE(workspace->canRun());
    ASSERT_TRUE(workspace->canGoToPreviousConsolePage());
    ASSERT_TRUE(workspace->canGoToNextConsolePage());

    // Page 2 at 200 per page is fetched with OFFSET 2 × 200 = 400.
    holding->hold("OFFSET 400");
    auto task = workspace->runConsole(2);
    holding->waitForHeld(1);
    EXPECT_TRUE(workspace->isRunningConsole());
    EXPECT_FALSE(workspace->canRun());
    EXPECT_FALSE(workspace->canGoToPreviousConsolePage());
    EXPECT_FALSE(workspace->canGoToNextConsolePage());
    holding->release();
    QCoro::waitFor(std::move(task));

    // The last page: no more rows.
    EXPECT_EQ(workspace->consoleCurrentPage(), 2);
    EXPECT_TRUE(workspace->canRun());
    EXPECT_TRUE(workspace->canGoToPreviousConsolePage());
    EXPECT_FALSE(workspace->canGoToNextConsolePage());
    // The last page holds rows 401 to 450, only 50 rows, so nothing is left for Next.
    EXPECT_EQ(WorkspaceViewModel::rowRangeText(workspace->consolePage(), 2),
              QStringLiteral("Rows 401\u2013450"));
}

TEST_F(WorkspaceConsole, CanRunNeedsSomethingLeftAfterNormalising) {
    const auto workspace = open();
    // No-break and em spaces count as blanks too, like ASCII whitespace and semicolons.
    for (const char* blank : {"", "   ", ";", " ;\n ;\t;\r\n", "\u00A0;\u2003"}) {
        workspace->setSql(QString::fromUtf8(blank));
        EXPECT_FALSE(workspace->canRun()) << ::testing::PrintToString(std::string(blank));
    }
    // Something left over after normalising, even a lone comment, is enough to make the console
    // runnable.
    for (const char* text : {" ;\n ;x", "x", "; select 1", "-- only a comment"}) {
        workspace->setSql(QString::fromUtf8(text));
        EXPECT_TRUE(workspace->canRun()) << ::testing::PrintToString(std::string(text));
    }
}

// ---- Saved queries -----------------------------------------------------------------------------

TEST_F(WorkspaceConsole, SavingMakesANewQueryEachTimeWithTheTextAsItStands) {
    const auto workspace = open();
    workspace->setSql(QStringLiteral("  select 1 ;\n"));
    // Each save creates a new query from the text as it stands, without normalising. An empty name
    // is stored as "Untitled", while a blank name is kept as given.
    workspace->saveCurrentQuery(QString());
    workspace->saveCurrentQuery(QStringLiteral("  "));
    workspace->saveCurrentQuery(QStringLiteral("  "));

    // A new store reads the saved queries back from the file, so the checks below test what was
    // written.
    reopenStore();  // what was written to the file
    const QList<SavedQuery>& saved = store->savedQueries();
    ASSERT_EQ(saved.size(), 3);
    QSet<QUuid> ids;
    QList<QString> names;
    for (const SavedQuery& query : saved) {
        ids.insert(query.id);
        names.append(query.name);
        EXPECT_EQ(query.sql, QStringLiteral("  select 1 ;\n"));
        EXPECT_EQ(query.connectionID, profile.id);
        EXPECT_GT(query.updatedAt, 0);
    }
    EXPECT_EQ(ids.size(), 3);
    EXPECT_EQ(names.count(QStringLiteral("Untitled")), 1);
    EXPECT_EQ(names.count(QStringLiteral("  ")), 2);
}

// ---- Row-range line ----------------------------------------------------------------------------

struct RangeCase {
    // A missing page is expected to give no text at all.
    std::optional<QueryPage> page;
    qint64 currentPage;
    std::optional<QString> text;
};

TEST(RowRangeText, FollowsThePageKindAndItsOwnPageSize) {
    // Paginated pages run from currentPage × pageSize + 1 to that plus the row count minus 1. For
    // example, 45 rows on page 1 at 200 give 201 to 245. The page's own pageSize is used, not the
    // workspace's. An unwrapped page with rows shows its row count and ignores the updated count
    // (9 here). With no rows it shows the updated count.
    const std::vector<RangeCase> cases = {
        {std::nullopt, 0, std::nullopt},
        {pageOf(0, 200, true), 0, QStringLiteral("No rows")},
        {pageOf(0, 200, true), 3, QStringLiteral("No rows")},
        {pageOf(200, 200, true, true), 2, QStringLiteral("Rows 401\u2013600 (more available)")},
        {pageOf(45, 200, true), 1, QStringLiteral("Rows 201\u2013245")},
        {pageOf(1, 10, true), 0, QStringLiteral("Rows 1\u20131")},
        // Fetched with 200 while the workspace now uses 50: counts from the page's own size.
        {pageOf(200, 200, true, true), 1, QStringLiteral("Rows 201\u2013400 (more available)")},
        {pageOf(1000, 1000, true, true), 123456,
         QStringLiteral("Rows 123456001\u2013123457000 (more available)")},
        {pageOf(3, 200, false), 0, QStringLiteral("3 row(s)")},
        {pageOf(3, 200, false, false, 9), 4, QStringLiteral("3 row(s)")},
        {pageOf(0, 200, false, false, 7), 0, QStringLiteral("7 row(s) affected")},
        {pageOf(0, 200, false, false, 0), 0, QStringLiteral("0 row(s) affected")},
        {pageOf(0, 200, false, false, 12345), 0, QStringLiteral("12345 row(s) affected")},
    };
    for (const RangeCase& c : cases) {
        // The message names the failing case by its row count, or -1 when there is no page, and by
        // its page number.
        EXPECT_EQ(WorkspaceViewModel::rowRangeText(c.page, c.currentPage), c.text)
            << "rows " << (c.page ? c.page->result.rows.size() : -1) << ", page " << c.currentPage;
    }
}

}  // namespace
}  // namespace tarnwick
