// The table detail on the offscreen platform over a workspace on the local Data API endpoint
// (real PostgreSQL): header, content paging, the structure table and "Open in SQL".

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <memory>

#include "WorkspaceScreenTestSupport.h"
#include "ui/QueryConsoleView.h"
#include "ui/ResultsPane.h"
#include "ui/SchemaSidebarView.h"
#include "ui/TableDetailView.h"
#include "ui/platform/EmptyStateView.h"
#include "ui/platform/LineLimitedLabel.h"
#include "ui/platform/SegmentedPicker.h"
#include "ui/platform/Spinner.h"
#include "ui/platform/Symbols.h"

namespace tarnwick {
namespace {

using testing::settle;
using testing::spinUntil;
using Tab = TableDetailView::Tab;
using Area = TableDetailView::StructureArea;

// orders holds 25 rows, so a page size of 10 gives three pages and the default size fits them all.
// order_lines has a two-column key and a default of 1. audit_log has no key and a now() default.
// The last table's name contains a double quote and holds two rows.
const char* const kSchema = R"sql(
CREATE TABLE public.orders (
    id serial PRIMARY KEY,
    customer text NOT NULL,
    total numeric(10,2) DEFAULT 0,
    note text
);
INSERT INTO public.orders (customer, total) SELECT 'customer ' || g, g FROM generate_series(1, 25) g;
CREATE TABLE public.order_lines (
    order_id int NOT NULL,
    line_no int NOT NULL,
    sku text,
    quantity int NOT NULL DEFAULT 1,
    PRIMARY KEY (order_id, line_no)
);
CREATE TABLE public.audit_log (entry text, logged_at timestamptz DEFAULT now());
CREATE VIEW public.order_totals AS SELECT customer, total FROM public.orders;
CREATE TABLE public."we""ird" (id int);
INSERT INTO public."we""ird" VALUES (1), (2);
)sql";

class TableDetailViewTest : public testing::WorkspaceScreenTest {
protected:
    // A fatal failure in the base setup ends this early, so no schema is created without a
    // workspace. loadSchema must run before any test calls table(), which reads vm->tables().
    void SetUp() override {
        WorkspaceScreenTest::SetUp();
        if (HasFatalFailure())
            return;
        api->execAdminSql(kSchema);
        vm = openWorkspace();
        loadSchema();
    }

    // The view is destroyed before the base teardown, so it never outlives the view model it is
    // connected to.
    void TearDown() override {
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    // Matches on name only, ignoring the schema. On a miss it records a non-fatal failure and
    // returns an empty DBTable, so the test continues and fails later on its own checks.
    DBTable table(const QString& name) const {
        for (const DBTable& t : vm->tables()) {
            if (t.name == name)
                return t;
        }
        ADD_FAILURE() << "no table " << name.toStdString();
        return {};
    }

    // Selects the table the way the schema browser does and shows its detail.
    void openDetail(const QString& name, Tab tab = Tab::content) {
        // Selecting before building means the view is created while the selection's loads are
        // already running.
        const DBTable t = table(name);
        vm->selectTable(t);
        view = std::make_unique<TableDetailView>(vm, t, tab);
        view->resize(900, 560);
        view->show();
        // ASSERT in a void helper returns only from the helper; the calling test keeps running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // One selection starts both the content load and the structure load, so this waits until
    // neither is running.
    void waitForTable() {
        ASSERT_TRUE(
            spinUntil([&] { return !vm->isLoadingTableContent() && !vm->isLoadingStructure(); }));
    }

    ResultsPane* pane() const { return view->contentPane(); }
    QAbstractItemModel* structure() const { return view->structureTable()->model(); }
    // Returns any role as a string, so the same helper reads tooltips as well as display text.
    QString cell(int row, int column, int role = Qt::DisplayRole) const {
        return structure()->index(row, column).data(role).toString();
    }

    std::unique_ptr<TableDetailView> view;
};

TEST_F(TableDetailViewTest, HeaderNamesTheTableAndOffersTheTabsAndOpenInSql) {
    openDetail("orders");
    EXPECT_EQ(view->titleLabel()->text(), "\"public\".\"orders\"");
    EXPECT_EQ(view->headerSymbol()->symbol(), "tablecells");
    // The tab picker has a fixed width of 200 rather than sizing to its titles.
    EXPECT_EQ(view->picker()->width(), 200);
    EXPECT_EQ(view->picker()->segmentTitle(0), "Content");
    EXPECT_EQ(view->picker()->segmentTitle(1), "Structure");
    EXPECT_EQ(view->tab(), Tab::content);
    EXPECT_EQ(view->openInSqlButton()->text(), "Open in SQL");
    EXPECT_EQ(view->openInSqlButton()->toolTip(), "Load a SELECT into the SQL console");
    EXPECT_TRUE(view->openInSqlButton()->isEnabled());

    // A view gets the view symbol; the view follows the selection and keeps its tab.
    view->setTab(Tab::structure);
    // The existing view is updated from the new selection; no new view is built.
    vm->selectTable(table("order_totals"));
    EXPECT_EQ(view->table().name, "order_totals");
    EXPECT_EQ(view->headerSymbol()->symbol(), "tablecells.badge.ellipsis");
    EXPECT_EQ(view->tab(), Tab::structure);
    // Waits for the loads started by the reselection so they do not run into teardown.
    waitForTable();
}

TEST_F(TableDetailViewTest, ContentShowsLoadingTextThenTheFirstPage) {
    // Queries containing this text stay in flight until release, which keeps the view in its
    // loading state long enough to check it.
    holding->hold("SELECT * FROM");
    const DBTable t = table("orders");
    // Before the selection's load starts, the pane shows its empty text.
    view = std::make_unique<TableDetailView>(vm, t);
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::EmptyState);
    EXPECT_EQ(pane()->emptyState()->text(), QString::fromUtf8("Loading table\u2026"));
    EXPECT_EQ(pane()->emptyState()->symbol(), "tablecells");
    vm->selectTable(t);
    // The selection starts the load, and the empty text gives way to the large spinner.
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::LargeSpinner);
    holding->release();
    waitForTable();
    ASSERT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 1");
    // All 25 rows fit the default page, so there is no "(more available)" note and both paging
    // buttons are off.
    EXPECT_EQ(pane()->rowRangeLabel()->text(), QString::fromUtf8("Rows 1\u201325"));
    EXPECT_FALSE(pane()->previousButton()->isEnabled());
    EXPECT_FALSE(pane()->nextButton()->isEnabled());
}

TEST_F(TableDetailViewTest, ContentPagesWithTheCurrentPageSize) {
    // Ten rows per page over 25 rows: page 1 shows rows 1–10 and next is enabled.
    vm->setPageSize(10);
    openDetail("orders");
    waitForTable();
    EXPECT_FALSE(pane()->previousButton()->isEnabled());
    ASSERT_TRUE(pane()->nextButton()->isEnabled());

    // Held, so the reply cannot arrive while the click is still being delivered.
    holding->hold("SELECT * FROM");
    QTest::mouseClick(pane()->nextButton(), Qt::LeftButton);
    // While the page loads both buttons are off and the shown page stays.
    EXPECT_TRUE(vm->isLoadingTableContent());
    EXPECT_FALSE(pane()->previousButton()->isEnabled());
    EXPECT_FALSE(pane()->nextButton()->isEnabled());
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 1");
    holding->release();
    waitForTable();
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 2");
    // Page 2 shows rows 11–20, and five rows remain, hence the note.
    EXPECT_EQ(pane()->rowRangeLabel()->text(),
              QString::fromUtf8("Rows 11\u201320 (more available)"));
    EXPECT_TRUE(pane()->previousButton()->isEnabled());

    QTest::mouseClick(pane()->previousButton(), Qt::LeftButton);
    waitForTable();
    // tableCurrentPage counts from zero while the label counts from one.
    EXPECT_EQ(vm->tableCurrentPage(), 0);
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 1");
    // No history entries for table content.
    EXPECT_TRUE(store->history().isEmpty());
}

TEST_F(TableDetailViewTest, AContentFailureShowsTheBannerAboveTheEarlierPage) {
    vm->setPageSize(10);
    openDetail("orders");
    waitForTable();
    // The next call fails, so the request for page 2 fails and the grid keeps page 1 with the
    // banner above it.
    api->injectError("DatabaseErrorException", "page two is gone");
    QTest::mouseClick(pane()->nextButton(), Qt::LeftButton);
    waitForTable();
    EXPECT_TRUE(pane()->errorBanner()->isVisible());
    EXPECT_TRUE(pane()->errorLabel()->text().contains("page two is gone"));
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_EQ(pane()->pageLabel()->text(), "Page 1");
    // The structure tab is not affected.
    view->setTab(Tab::structure);
    EXPECT_EQ(view->structureArea(), Area::Table);
    // The structure loaded before the failure and still lists the four columns of orders.
    EXPECT_EQ(structure()->rowCount(), 4);
}

TEST_F(TableDetailViewTest, StructureShowsKeysTypesNullabilityAndDefaults) {
    openDetail("order_lines", Tab::structure);
    waitForTable();
    ASSERT_EQ(view->structureArea(), Area::Table);
    QTableView* t = view->structureTable();
    ASSERT_EQ(structure()->columnCount(), 5);
    // The first column has no title; it holds the key mark and stays 24 pixels wide at a fixed
    // size.
    const QStringList headers = {"", "Column", "Type", "Nullable", "Default"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(structure()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(t->horizontalHeader()->sectionSize(0), 24);
    EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(t->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_FALSE(t->isSortingEnabled());

    ASSERT_EQ(structure()->rowCount(), 4);
    struct Row {
        bool key;
        const char* name;
        const char* type;
        const char* nullable;
        const char* defaultText;
    };
    // Both parts of the composite key are marked. A column without a default shows an em dash, and
    // quantity shows its default of 1.
    const Row rows[] = {
        {true, "order_id", "integer", "NO", "\u2014"},
        {true, "line_no", "integer", "NO", "\u2014"},
        {false, "sku", "text", "YES", "\u2014"},
        {false, "quantity", "integer", "NO", "1"},
    };
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(rows[r].name);
        // The key flag is read from UserRole and the tooltip is set only on key rows, so other
        // rows have empty tooltip text.
        EXPECT_EQ(structure()->index(r, 0).data(Qt::UserRole).toBool(), rows[r].key);
        EXPECT_EQ(cell(r, 0, Qt::ToolTipRole), QLatin1StringView(rows[r].key ? "Primary key" : ""));
        EXPECT_EQ(cell(r, 1), QLatin1StringView(rows[r].name));
        // Every column name is drawn in medium weight.
        EXPECT_EQ(structure()->index(r, 1).data(Qt::FontRole).value<QFont>().weight(),
                  QFont::Medium);
        EXPECT_EQ(cell(r, 2), QLatin1StringView(rows[r].type));
        EXPECT_EQ(cell(r, 3), QLatin1StringView(rows[r].nullable));
        EXPECT_EQ(cell(r, 4), QString::fromUtf8(rows[r].defaultText));
    }
}

TEST_F(TableDetailViewTest, ATableWithoutAKeyKeepsTheKeyColumnEmpty) {
    openDetail("audit_log", Tab::structure);
    waitForTable();
    ASSERT_EQ(structure()->rowCount(), 2);
    EXPECT_EQ(view->structureTable()->horizontalHeader()->sectionSize(0), 24);
    for (int r = 0; r < 2; ++r) {
        EXPECT_FALSE(structure()->index(r, 0).data(Qt::UserRole).toBool());
        EXPECT_EQ(cell(r, 0, Qt::ToolTipRole), "");
    }
    EXPECT_EQ(cell(0, 4), QString::fromUtf8("\u2014"));
    // A function default is shown as its expression text, now().
    EXPECT_EQ(cell(1, 4), "now()");
}

TEST_F(TableDetailViewTest, TabsSwitchWithoutLoadingAndShowEachState) {
    // Only the structure query is held, so the content finishes while the structure stays loading.
    holding->hold("information_schema.columns");
    openDetail("orders");
    ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingTableContent(); }));
    // Counted after the content load, so any call made by switching tabs would show up in the
    // final check.
    const int calls = api->callCount();

    // Clicks the centre of the second segment, as a user would, rather than calling setTab.
    QTest::mouseClick(view->picker(), Qt::LeftButton, {}, view->picker()->segmentRect(1).center());
    EXPECT_EQ(view->tab(), Tab::structure);
    EXPECT_EQ(view->structureArea(), Area::Spinner);
    EXPECT_TRUE(view->structureSpinner()->isVisible());
    // Returning to content shows the grid already loaded; the held structure load does not affect
    // it.
    QTest::mouseClick(view->picker(), Qt::LeftButton, {}, view->picker()->segmentRect(0).center());
    EXPECT_EQ(view->tab(), Tab::content);
    EXPECT_TRUE(pane()->isVisible());
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);
    holding->release();
    waitForTable();
    view->setTab(Tab::structure);
    EXPECT_EQ(view->structureArea(), Area::Table);
    // Switching tabs asked for nothing; only the held structure calls went out.
    EXPECT_LE(api->callCount(), calls + 2);
}

TEST_F(TableDetailViewTest, AStructureFailureShowsTheRedTextAndLeavesTheContent) {
    holding->hold("information_schema.columns");
    openDetail("orders", Tab::structure);
    ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingTableContent(); }));
    // The content has already loaded when the error is injected, so it reaches only the structure
    // load that is released next.
    api->injectError("DatabaseErrorException", "columns are unreadable");
    holding->release();
    waitForTable();
    ASSERT_EQ(view->structureArea(), Area::Error);
    EXPECT_TRUE(view->structureErrorLabel()->text().contains("columns are unreadable"));
    // The error text can be selected with the mouse.
    EXPECT_TRUE(view->structureErrorLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    view->setTab(Tab::content);
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);
    EXPECT_FALSE(pane()->errorBanner()->isVisible());
}

TEST_F(TableDetailViewTest, OpenInSqlPlacesTheSelectWithTheConsolesPageSize) {
    // The page size is changed in the console first.
    {
        // The console only lives in this scope, yet the page size it sets stays on the shared view
        // model.
        QueryConsoleView console(vm, store.get());
        console.pageSizeStepper()->setValue(350);
    }
    ASSERT_EQ(vm->pageSize(), 350);
    openDetail("orders");
    waitForTable();
    int selectionChanges = 0;
    QObject::connect(vm.get(), &WorkspaceViewModel::selectedTableChanged, view.get(),
                     [&] { ++selectionChanges; });
    const int calls = api->callCount();

    QTest::mouseClick(view->openInSqlButton(), Qt::LeftButton);
    const QString expected = QStringLiteral("SELECT * FROM \"public\".\"orders\" LIMIT 350");
    EXPECT_EQ(vm->sql(), expected);
    // The placed text is also saved as the draft of the open profile.
    EXPECT_EQ(store->draft(profile.id), std::optional<QString>(expected));
    // Opening in SQL clears the selection and emits selectedTableChanged exactly once.
    EXPECT_FALSE(vm->selectedTable().has_value());
    EXPECT_EQ(selectionChanges, 1);
    // Pending events are processed first, so a query that had started would show in the call
    // count.
    settle();
    EXPECT_EQ(api->callCount(), calls);  // nothing ran

    // A later change of the page size leaves the placed text alone.
    vm->setPageSize(50);
    EXPECT_EQ(vm->sql(), expected);
    vm->setPageSize(350);

    // Run in the console, the text is wrapped for paging and fits on one page.
    QueryConsoleView console(vm, store.get());
    console.show();
    EXPECT_EQ(console.editor()->toPlainText(), expected);
    console.execute();
    ASSERT_TRUE(spinUntil([&] { return !vm->isRunningConsole(); }));
    ASSERT_TRUE(vm->consolePage().has_value());
    EXPECT_TRUE(vm->consolePage()->isPaginated);
    // The LIMIT of 350 exceeds the 25 rows, so everything fits one page and next stays off.
    EXPECT_EQ(vm->consolePage()->result.rows.size(), 25);
    EXPECT_FALSE(console.resultsPane()->nextButton()->isEnabled());
    // The paging wrapper asks for one row more than the page size, 351, and the extra row tells
    // whether a further page exists.
    EXPECT_NE(api->receivedSql().back().find("_trnwk_page LIMIT 351 OFFSET 0"), std::string::npos);
}

TEST_F(TableDetailViewTest, ANameWithADoubleQuoteIsShownAsItIsAndQuotedSafelyInSql) {
    openDetail("we\"ird");
    waitForTable();
    // The title shows the name with a single quote character, while the SQL text doubles it.
    EXPECT_EQ(view->titleLabel()->text(), "\"public\".\"we\"ird\"");
    // The workspace quotes names with embedded double quotes doubled, so the content loads.
    EXPECT_FALSE(vm->tableContentError().has_value());
    EXPECT_EQ(pane()->mainArea(), ResultsPane::MainArea::Grid);

    view->openTableInConsole();
    // The default page size gives LIMIT 200 in the placed text.
    EXPECT_EQ(vm->sql(), "SELECT * FROM \"public\".\"we\"\"ird\" LIMIT 200");
    // The console pages by 10 while the text keeps its LIMIT 200; both of the table's two rows
    // still come back.
    vm->setPageSize(10);
    startAndWait([&] { return vm->runConsole(0); }, [&] { return !vm->isRunningConsole(); });
    ASSERT_FALSE(vm->consoleError().has_value()) << vm->consoleError()->toStdString();
    EXPECT_EQ(vm->consolePage()->result.rows.size(), 2);
}

// These are static functions, so no workspace or database is needed.
TEST(TableDetailTexts, QuotedNameAndOpenInSqlText) {
    const DBTable orders{"public", "orders", "BASE TABLE"};
    EXPECT_EQ(TableDetailView::quotedName(orders), "\"public\".\"orders\"");
    EXPECT_EQ(TableDetailView::openInSqlText(orders, 200),
              "SELECT * FROM \"public\".\"orders\" LIMIT 200");
    EXPECT_EQ(TableDetailView::openInSqlText(orders, 1000),
              "SELECT * FROM \"public\".\"orders\" LIMIT 1000");
    const DBTable odd{"my\"schema", "a\"b", "VIEW"};
    // quotedName wraps each part in quotes but leaves inner quotes single; only openInSqlText
    // doubles them for SQL.
    EXPECT_EQ(TableDetailView::quotedName(odd), "\"my\"schema\".\"a\"b\"");
    EXPECT_EQ(TableDetailView::openInSqlText(odd, 10),
              "SELECT * FROM \"my\"\"schema\".\"a\"\"b\" LIMIT 10");
    EXPECT_EQ(TableDetailView::rawText(TableDetailView::Tab::content), "Content");
    EXPECT_EQ(TableDetailView::tabFromRawText("Structure"), TableDetailView::Tab::structure);
    // The raw tab text must match exactly; a lowercase name gives no tab.
    EXPECT_EQ(TableDetailView::tabFromRawText("structure"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick
