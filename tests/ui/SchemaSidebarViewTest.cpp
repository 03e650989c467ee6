// The schema browser on the offscreen platform over a workspace on the local Data API endpoint
// (real PostgreSQL): lists, icons, the filter, selection highlight, and the error view with
// "Retry" after an injected failure.

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "WorkspaceScreenTestSupport.h"
#include "ui/SchemaSidebarView.h"
#include "ui/SidebarListView.h"
#include "ui/platform/LocalizedSearch.h"
#include "ui/platform/SegmentedPicker.h"
#include "ui/platform/Spinner.h"

namespace tarnwick {
namespace {

using testing::settle;
using testing::spinUntil;
using Area = SchemaSidebarView::MiddleArea;
using Tab = SchemaSidebarView::Tab;

// The schema supplies the filter and order cases. "orders" and "Orders" differ only in case,
// "order lines" holds a space, and "recorded" holds "ord" inside a word. Schema ord holds items,
// whose name lacks "ord"; orders exists in both public and sales; order_totals is a view; and two
// of the three functions contain "ord" in their names.
const char* const kSchema = R"sql(
CREATE SCHEMA ord;
CREATE SCHEMA sales;
CREATE TABLE public.orders (id int PRIMARY KEY);
CREATE TABLE public."Orders" (id int);
CREATE TABLE public.recorded (id int);
CREATE TABLE public.customers (id int);
CREATE TABLE public."order lines" (id int);
CREATE TABLE ord.items (id int);
CREATE TABLE sales.orders (id int);
CREATE VIEW public.order_totals AS SELECT count(*) AS n FROM public.orders;
CREATE FUNCTION public.order_count() RETURNS bigint LANGUAGE sql AS 'SELECT count(*) FROM public.orders';
CREATE FUNCTION public.ping() RETURNS int LANGUAGE sql AS 'SELECT 1';
CREATE FUNCTION ord.reorder() RETURNS int LANGUAGE sql AS 'SELECT 1';
)sql";

// SetUp opens a workspace over the test database for each test. Tests run the SQL they need, then
// call openBrowser and loadSchema.
class SchemaSidebarViewTest : public testing::WorkspaceScreenTest {
protected:
    void SetUp() override {
        WorkspaceScreenTest::SetUp();
        // After a fatal failure in the base set-up there is nothing to open a workspace on.
        if (HasFatalFailure())
            return;
        vm = openWorkspace();
    }

    void TearDown() override {
        // The view is destroyed first, so it is gone before the base class tears down the
        // workspace it was built on.
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    // Creates and shows the browser at sidebar size for the current workspace; it must follow
    // SetUp.
    void openBrowser() {
        view = std::make_unique<SchemaSidebarView>(vm);
        view->resize(280, 600);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    // Reads the titles of the rows the list shows, in list order.
    QStringList titles(SidebarListView* list) const {
        QStringList out;
        for (const SidebarRow& row : list->rows())
            out.append(row.title);
        return out;
    }
    QStringList tableTitles() const { return titles(view->tableList()); }
    QStringList functionTitles() const { return titles(view->functionList()); }
    // The names of the workspace's tables whose identity is in `ids`, in the workspace's order
    // (the database's collation decides that order).
    QStringList inWorkspaceOrder(const QStringList& ids) const {
        QStringList out;
        // Matches on the table's id, which has the "schema.name" form used throughout this test,
        // and collects only names, since titles carry no schema.
        for (const DBTable& t : vm->tables()) {
            if (ids.contains(t.id()))
                out.append(t.name);
        }
        return out;
    }
    QStringList functionsInWorkspaceOrder(const QStringList& ids) const {
        QStringList out;
        for (const DBFunction& f : vm->functions()) {
            if (ids.contains(f.id()))
                out.append(f.name);
        }
        return out;
    }
    QStringList tableIds() const {
        QStringList out;
        for (const SidebarRow& row : view->tableList()->rows())
            out.append(row.id);
        return out;
    }
    // Collects the indexes of the rows drawn with the accent, which follows the selected table in
    // the tests below.
    QList<int> accentRows() const {
        QList<int> out;
        const QList<SidebarRow>& rows = view->tableList()->rows();
        for (int i = 0; i < rows.size(); ++i) {
            if (rows.at(i).accent)
                out.append(i);
        }
        return out;
    }
    void clickRow(SidebarListView* list, int row) {
        // Clicks the centre of the row's rect in viewport coordinates, as a mouse press on that
        // row would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(row).center());
    }
    void chooseTab(Tab tab) {
        // The tab's enum value serves as the segment index: tables is segment 0 and functions is
        // segment 1.
        platform::SegmentedPicker* picker = view->picker();
        QTest::mouseClick(picker, Qt::LeftButton, {},
                          picker->segmentRect(static_cast<int>(tab)).center());
    }

    std::unique_ptr<SchemaSidebarView> view;
};

TEST_F(SchemaSidebarViewTest, ShowsTheTablesOfTheLoadedSchemaWithTheirIcons) {
    api->execAdminSql(kSchema);
    openBrowser();
    loadSchema();
    EXPECT_EQ(view->middleArea(), Area::Tables);
    EXPECT_EQ(view->picker()->segmentTitle(0), "Tables");
    EXPECT_EQ(view->picker()->segmentTitle(1), "Functions");
    EXPECT_EQ(view->picker()->currentIndex(), 0);
    // Names only (not schemas), every table and view, in the workspace's order.
    const QStringList all = {"ord.items",          "public.Orders",       "public.customers",
                             "public.order lines", "public.order_totals", "public.orders",
                             "public.recorded",    "sales.orders"};
    // Eight tables in the workspace means every created table and the view came through.
    ASSERT_EQ(vm->tables().size(), all.size());
    EXPECT_EQ(tableTitles(), inWorkspaceOrder(all));
    // Ids keep the schema, so the two tables named orders stay apart; ord.items comes first and
    // sales.orders last.
    EXPECT_EQ(tableIds().first(), "ord.items");
    EXPECT_EQ(tableIds().last(), "sales.orders");
    const QList<SidebarRow>& rows = view->tableList()->rows();
    for (const SidebarRow& row : rows) {
        // Only the view gets the badged symbol, and no row is accented before a selection is made.
        EXPECT_EQ(row.symbol,
                  QLatin1StringView(row.title == "order_totals" ? "tablecells.badge.ellipsis"
                                                                : "tablecells"))
            << row.title.toStdString();
        EXPECT_FALSE(row.accent);
    }
    EXPECT_EQ(view->filterField()->placeholderText(), "Filter");
}

// tableSymbol upper-cases the kind and looks for "VIEW" anywhere in it. "Preview" becomes
// "PREVIEW" and counts, "V I E W" does not, and an empty kind falls back to tablecells.
TEST(SchemaSidebarIconRule, UpperCasedKindContainingViewGetsTheViewSymbol) {
    const std::pair<const char*, const char*> cases[] = {
        {"VIEW", "tablecells.badge.ellipsis"},
        {"view", "tablecells.badge.ellipsis"},
        {"MATERIALIZED VIEW", "tablecells.badge.ellipsis"},
        {"Preview", "tablecells.badge.ellipsis"},
        {"BASE TABLE", "tablecells"},
        {"FOREIGN", "tablecells"},
        {"LOCAL TEMPORARY", "tablecells"},
        {"", "tablecells"},
        {"V I E W", "tablecells"},
    };
    for (const auto& [kind, symbol] : cases)
        EXPECT_EQ(SchemaSidebarView::tableSymbol(QString::fromUtf8(kind)),
                  QLatin1StringView(symbol))
            << kind;
}

// Filtering is a case-insensitive substring test on the name alone, under canonical equivalence,
// and it keeps the input order.
TEST(SchemaSidebarFilter, MatchesNamesCaseInsensitivelyAndCanonically) {
    const QString cafeComposed = QString::fromUtf8("caf\u00e9");
    const QString cafeDecomposed = QString::fromUtf8("cafe\u0301");
    const QList<DBTable> tables = {
        {"ord", "items", "BASE TABLE"},
        {"public", "Orders", "BASE TABLE"},
        {"public", "order lines", "BASE TABLE"},
        {"public", "orders", "BASE TABLE"},
        {"public", "recorded", "VIEW"},
        {"public", cafeComposed, "BASE TABLE"},
        {"public", cafeDecomposed, "BASE TABLE"},
        {"public", "cafe", "BASE TABLE"},
        {"public", QString::fromUtf8("Stra\u00dfe"), "BASE TABLE"},
    };
    struct Case {
        QString filter;
        QStringList names;
    };
    // " " matches only "order lines", the one name with a space, and "ord " matches nothing
    // because that name has "order " rather than "ord ". "STRASSE" finds "Straße" through case
    // folding of ß, while "cafe" finds only the plain "cafe", because a match would end inside the
    // decomposed é.
    const Case cases[] = {
        {"",
         {"items", "Orders", "order lines", "orders", "recorded", cafeComposed, cafeDecomposed,
          "cafe", QString::fromUtf8("Stra\u00dfe")}},
        {"ord", {"Orders", "order lines", "orders", "recorded"}},
        {"ORD", {"Orders", "order lines", "orders", "recorded"}},
        {" ", {"order lines"}},
        {"ord ", {}},
        {"zzz", {}},
        {"public", {}},  // the schema is not searched
        {"TABLE", {}},   // nor the kind
        // Precomposed and decomposed accents are the same text; the accent still counts.
        {QString::fromUtf8("CAF\u00c9"), {cafeComposed, cafeDecomposed}},
        {QString::fromUtf8("CAFE\u0301"), {cafeComposed, cafeDecomposed}},
        {"cafe", {"cafe"}},
        {"STRASSE", {QString::fromUtf8("Stra\u00dfe")}},
    };
    // Each case filters the same list and compares the surviving names in order; the filter is
    // printed on failure.
    for (const Case& c : cases) {
        QStringList names;
        for (const DBTable& t : SchemaSidebarView::filteredTables(tables, c.filter))
            names.append(t.name);
        EXPECT_EQ(names, c.names) << "filter \"" << c.filter.toStdString() << '"';
    }

    // Functions are filtered by name too: "ORD" keeps order_count and reorder and drops ping.
    const QList<DBFunction> functions = {{"public", "order_count", "bigint"},
                                         {"public", "ping", "integer"},
                                         {"ord", "reorder", "integer"}};
    QStringList names;
    for (const DBFunction& f : SchemaSidebarView::filteredFunctions(functions, "ORD"))
        names.append(f.name);
    EXPECT_EQ(names, (QStringList{"order_count", "reorder"}));
    // "integer" is the return type, which is not searched.
    EXPECT_TRUE(SchemaSidebarView::filteredFunctions(functions, "integer").isEmpty());
}

// The needle "cafe" would end before the combining accent of a decomposed é, so it does not match.
// "ÉS" matches the accented letter together with the s after it, and an empty needle matches
// anything.
TEST(SchemaSidebarFilter, AMatchNeverSplitsAnAccentedLetter) {
    EXPECT_FALSE(
        platform::localizedCaseInsensitiveContains(QString::fromUtf8("cafe\u0301"), "cafe"));
    EXPECT_TRUE(platform::localizedCaseInsensitiveContains(QString::fromUtf8("cafe\u0301s"),
                                                           QString::fromUtf8("\u00c9S")));
    EXPECT_TRUE(platform::localizedCaseInsensitiveContains("anything", ""));
}

// The filter typed into the field narrows both lists and stays in place across tab switches.
TEST_F(SchemaSidebarViewTest, TheFilterNarrowsBothListsAndSurvivesSwitchingTabs) {
    api->execAdminSql(kSchema);
    openBrowser();
    loadSchema();
    view->filterField()->setFocus();
    QTest::keyClicks(view->filterField(), "ord");
    EXPECT_EQ(view->filter(), "ord");
    // Six of the eight tables match: both orders tables, Orders, order lines, the view
    // order_totals, and recorded, where "ord" sits inside the word.
    const QStringList matching = {"public.Orders", "public.order lines", "public.order_totals",
                                  "public.orders", "public.recorded",    "sales.orders"};
    EXPECT_EQ(tableTitles(), inWorkspaceOrder(matching));
    // ord.items is not shown: only names are searched. The two tables named orders are both
    // there, told apart by their schemas.
    EXPECT_FALSE(tableIds().contains("ord.items"));
    EXPECT_TRUE(tableIds().contains("public.orders"));
    EXPECT_TRUE(tableIds().contains("sales.orders"));

    chooseTab(Tab::functions);
    EXPECT_EQ(view->tab(), Tab::functions);
    EXPECT_EQ(view->middleArea(), Area::Functions);
    EXPECT_EQ(view->filterField()->text(), "ord");
    // Two of the three functions match and ping is dropped; every function row uses the function
    // symbol.
    EXPECT_EQ(functionTitles(), functionsInWorkspaceOrder({"ord.reorder", "public.order_count"}));
    EXPECT_EQ(functionTitles().size(), 2);
    for (const SidebarRow& row : view->functionList()->rows())
        EXPECT_EQ(row.symbol, "function");

    chooseTab(Tab::tables);
    EXPECT_EQ(view->middleArea(), Area::Tables);
    // Back on tables, the same six rows are shown without retyping the filter.
    EXPECT_EQ(tableTitles().size(), 6);

    // A filter that matches nothing leaves an empty list and no placeholder.
    view->filterField()->setText("zzz");
    EXPECT_EQ(view->middleArea(), Area::Tables);
    EXPECT_EQ(view->tableList()->model()->rowCount(), 0);
    view->filterField()->clear();
    // Clearing the field brings back all eight tables.
    EXPECT_EQ(tableTitles().size(), 8);
}

// Clicking a row selects that table in the view model and moves the accent to that row alone.
TEST_F(SchemaSidebarViewTest, ClickingATableSelectsItAndOnlyThatRowIsHighlighted) {
    api->execAdminSql(kSchema);
    openBrowser();
    loadSchema();
    // Row indexes are looked up by id, since the collation decides where each table lands.
    const int salesOrders = static_cast<int>(tableIds().indexOf("sales.orders"));
    const int publicOrders = static_cast<int>(tableIds().indexOf("public.orders"));
    ASSERT_GE(salesOrders, 0);
    ASSERT_GE(publicOrders, 0);

    clickRow(view->tableList(), salesOrders);
    ASSERT_TRUE(vm->selectedTable().has_value());
    EXPECT_EQ(vm->selectedTable()->schema, "sales");
    EXPECT_EQ(vm->selectedTable()->name, "orders");
    EXPECT_EQ(accentRows(), QList<int>{salesOrders});

    clickRow(view->tableList(), publicOrders);
    EXPECT_EQ(vm->selectedTable()->schema, "public");
    EXPECT_EQ(accentRows(), QList<int>{publicOrders});

    // Clicking the selected table again loads it again.
    ASSERT_TRUE(
        spinUntil([&] { return !vm->isLoadingTableContent() && !vm->isLoadingStructure(); }));
    api->resetCalls();
    clickRow(view->tableList(), publicOrders);
    ASSERT_TRUE(
        spinUntil([&] { return !vm->isLoadingTableContent() && !vm->isLoadingStructure(); }));
    // A click on the table that is already selected makes at least two API calls, so the table is
    // loaded again rather than ignored.
    EXPECT_GE(api->callCount(), 2);

    // The highlight goes with the selection, and survives a reload of the schema.
    loadSchema();
    // The reload returns the same order, so the kept index still points at public.orders.
    EXPECT_EQ(accentRows(), QList<int>{publicOrders});
    vm->setSelectedTable(std::nullopt);
    // Clearing the selection clears every accent.
    EXPECT_TRUE(accentRows().isEmpty());
}

TEST_F(SchemaSidebarViewTest, RoutineRowsHaveNoAction) {
    api->execAdminSql(kSchema);
    openBrowser();
    loadSchema();
    view->setTab(Tab::functions);
    ASSERT_EQ(functionTitles().size(), 3);
    // The call count is taken after the schema load, so any later call would come from the click.
    const int calls = api->callCount();
    clickRow(view->functionList(), 1);
    // settle runs pending events before the counts are compared.
    settle();
    EXPECT_FALSE(vm->selectedTable().has_value());
    EXPECT_EQ(api->callCount(), calls);
}

TEST_F(SchemaSidebarViewTest, RetryAfterAFailedLoadBringsTheListsBackWithFilterAndTabKept) {
    api->execAdminSql(kSchema);
    openBrowser();
    loadSchema();
    view->setTab(Tab::functions);
    view->setFilter("ord");

    // The injected error makes the following load fail, so it ends in the error area.
    api->injectError("DatabaseErrorException", "the catalog is unavailable");
    loadSchema();
    ASSERT_EQ(view->middleArea(), Area::Error);
    EXPECT_TRUE(view->errorLabel()->text().contains("the catalog is unavailable"));
    // The label shows the view model's schema error text unchanged.
    EXPECT_EQ(view->errorLabel()->text(), *vm->schemaError());
    EXPECT_TRUE(view->retryButton()->isVisible());
    EXPECT_EQ(view->retryButton()->text(), "Retry");

    // While the retry runs the spinner shows; the picker and the filter stay usable.
    holding->hold("information_schema");
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    // The area changes during the click itself, while the request is still held.
    EXPECT_EQ(view->middleArea(), Area::Spinner);
    EXPECT_TRUE(view->spinner()->isVisible());
    EXPECT_TRUE(view->picker()->isEnabled());
    EXPECT_TRUE(view->filterField()->isEnabled());
    // Switching tabs during the load keeps the spinner; only the finished load decides which list
    // shows.
    view->setTab(Tab::tables);
    EXPECT_EQ(view->middleArea(), Area::Spinner);
    view->setTab(Tab::functions);
    holding->release();
    ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingSchema(); }));

    // After the load, the list shown follows the tab set last, with the filter still applied.
    EXPECT_EQ(view->middleArea(), Area::Functions);
    EXPECT_EQ(view->tab(), Tab::functions);
    EXPECT_EQ(view->filterField()->text(), "ord");
    EXPECT_EQ(functionTitles(), functionsInWorkspaceOrder({"ord.reorder", "public.order_count"}));
    EXPECT_EQ(functionTitles().size(), 2);
}

TEST_F(SchemaSidebarViewTest, TheSpinnerWinsOverAnError) {
    openBrowser();
    api->injectError("DatabaseErrorException", "down");
    loadSchema();
    ASSERT_EQ(view->middleArea(), Area::Error);
    // A new load sets its flag before it clears the old error: at that moment both are set,
    // and the spinner shows.
    std::vector<std::pair<Area, bool>> seen;
    // Each change of the loading flag records the area shown and whether an error is still
    // present.
    QObject::connect(vm.get(), &WorkspaceViewModel::isLoadingSchemaChanged, view.get(),
                     [&] { seen.emplace_back(view->middleArea(), vm->schemaError().has_value()); });
    holding->hold("information_schema");
    // seen is read right after this call, so the loading flag must change before loadSchema
    // returns.
    [[maybe_unused]] QCoro::Task<> load = vm->loadSchema();
    ASSERT_FALSE(seen.empty());
    // The first change happens while the old error is still set, and the view already shows the
    // spinner at that moment.
    EXPECT_EQ(seen.front(), std::make_pair(Area::Spinner, true));
    EXPECT_EQ(view->middleArea(), Area::Spinner);
    holding->release();
    ASSERT_TRUE(spinUntil([&] { return !vm->isLoadingSchema(); }));
    // Once the load succeeds, the tables list returns.
    EXPECT_EQ(view->middleArea(), Area::Tables);
}

// With no SQL run, the schema has no tables or functions; both tabs show an empty list rather than
// a placeholder area.
TEST_F(SchemaSidebarViewTest, AnEmptySchemaShowsEmptyListsWithoutPlaceholders) {
    openBrowser();
    loadSchema();
    EXPECT_EQ(view->middleArea(), Area::Tables);
    EXPECT_EQ(view->tableList()->model()->rowCount(), 0);
    view->setTab(Tab::functions);
    EXPECT_EQ(view->middleArea(), Area::Functions);
    EXPECT_EQ(view->functionList()->model()->rowCount(), 0);
}

// rawText gives each tab's title, and tabFromRawText matches that title exactly, so the lower-case
// "tables" is not recognised. allTabs lists tables before functions.
TEST(SchemaSidebarTabs, RawTexts) {
    EXPECT_EQ(SchemaSidebarView::rawText(Tab::tables), "Tables");
    EXPECT_EQ(SchemaSidebarView::rawText(Tab::functions), "Functions");
    EXPECT_EQ(SchemaSidebarView::tabFromRawText("Functions"), Tab::functions);
    EXPECT_EQ(SchemaSidebarView::tabFromRawText("tables"), std::nullopt);
    EXPECT_EQ(SchemaSidebarView::allTabs(), (QList<Tab>{Tab::tables, Tab::functions}));
}

}  // namespace
}  // namespace tarnwick
