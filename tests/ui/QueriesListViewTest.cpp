// The saved-queries list on the offscreen platform with a real store in a private data folder
// and a workspace on the local Data API endpoint (real PostgreSQL).

#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <memory>

#include "WorkspaceScreenTestSupport.h"
#include "ui/QueriesListView.h"
#include "ui/SidebarListView.h"

namespace tarnwick {
namespace {

using testing::settle;
using testing::spinUntil;

// store, api, profile and vm are fields of WorkspaceScreenTest; SetUp only opens the workspace,
// and the view is built later in openList so each test can first fill the store.
class QueriesListViewTest : public testing::WorkspaceScreenTest {
protected:
    void SetUp() override {
        WorkspaceScreenTest::SetUp();
        // If the base SetUp failed fatally, openWorkspace is skipped and the test body does not
        // run.
        if (HasFatalFailure())
            return;
        vm = openWorkspace();
    }

    void TearDown() override {
        // An open save sheet is closed first, and the view is destroyed before the base TearDown
        // runs, so the view goes before the store and workspace it was given.
        if (view && view->showingSaveSheet())
            view->setShowingSaveSheet(false);
        view.reset();
        WorkspaceScreenTest::TearDown();
    }

    void openList() {
        // Tests seed the store before calling this; each call replaces any earlier view.
        view = std::make_unique<QueriesListView>(vm, store.get());
        view->resize(280, 400);
        view->show();
        // Activating the window and waiting until it is exposed lets the clicks and key presses
        // below reach its widgets.
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }

    const QList<SidebarRow>& rows() const { return view->list()->rows(); }
    QStringList titles() const {
        QStringList out;
        for (const SidebarRow& r : rows())
            out.append(r.title);
        return out;
    }
    // The click lands on the list's viewport at the centre of the row's rectangle, as a real mouse
    // click would.
    void clickRow(int row) {
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
                          view->list()->rowRect(row).center());
    }
    // Visibility of the sheet can lag behind showingSaveSheet, so the helper spins until the sheet
    // is actually visible.
    void openSheet() {
        QTest::mouseClick(view->plusButton(), Qt::LeftButton);
        ASSERT_TRUE(view->showingSaveSheet());
        ASSERT_TRUE(spinUntil([&] { return view->saveSheet()->isVisible(); }));
    }
    // Focus is set first so the key clicks go into the name field.
    void typeName(const QString& text) {
        view->nameField()->setFocus();
        QTest::keyClicks(view->nameField(), text);
    }

    std::unique_ptr<QueriesListView> view;
};

// With nothing saved, there is no Saved section, only the accented SQL Query entry.
TEST_F(QueriesListViewTest, AnEmptyStoreShowsOnlyTheSqlQueryEntry) {
    openList();
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0].title, "SQL Query");
    EXPECT_EQ(rows()[0].symbol, "terminal");
    EXPECT_TRUE(rows()[0].accent);
    EXPECT_EQ(view->plusButton()->toolTip(), "Save the current SQL as a query");
}

// The open profile's queries come first, newest first ("mine, newer" at now - 10 before "mine,
// older" at now - 100); then the rest, again newest first, so the other profile's query at now
// precedes the profile-less one at now - 50.
TEST_F(QueriesListViewTest, SavedQueriesListTheOpenProfilesFirstEachNewestFirst) {
    const QUuid other = newUuid();
    const Instant now = instantNow();
    store->saveQuery(savedQuery("mine, older", "SELECT 1", profile.id, now - 100));
    store->saveQuery(savedQuery("theirs, newest", "SELECT 2", other, now));
    store->saveQuery(savedQuery("nobody's", "SELECT 3", std::nullopt, now - 50));
    store->saveQuery(savedQuery("mine, newer", "SELECT\n  4\nFROM t", profile.id, now - 10));
    openList();
    EXPECT_EQ(titles(), (QStringList{"SQL Query", "Saved", "mine, newer", "mine, older",
                                     "theirs, newest", "nobody's"}));
    EXPECT_EQ(rows()[1].kind, SidebarRow::Kind::SectionHeader);
    // The statement shows on one line, its line feeds as spaces.
    EXPECT_EQ(rows()[2].subtitle, std::optional<QString>("SELECT   4 FROM t"));
    EXPECT_EQ(rows()[3].subtitle, std::optional<QString>("SELECT 1"));
}

// Without any query of the open profile, the Saved header still appears and the other profile's
// queries keep the newest-first order.
TEST_F(QueriesListViewTest, OnlyOtherProfilesQueriesStillShowNewestFirst) {
    const QUuid other = newUuid();
    const Instant now = instantNow();
    store->saveQuery(savedQuery("first", "SELECT 1", other, now - 20));
    store->saveQuery(savedQuery("second", "SELECT 2", other, now));
    openList();
    EXPECT_EQ(titles(), (QStringList{"SQL Query", "Saved", "second", "first"}));
}

// Selecting a table takes the accent from SQL Query; clicking that row clears the table selection,
// returns the accent and leaves the SQL as it was.
TEST_F(QueriesListViewTest, SqlQueryIsAccentedWhileTheConsoleIsInFrontAndBringsItBack) {
    api->execAdminSql("CREATE TABLE t (id int)");
    loadSchema();
    openList();
    vm->setSql(QStringLiteral("SELECT 'kept'"));
    vm->selectTable(vm->tables().first());
    EXPECT_FALSE(rows()[0].accent);
    clickRow(QueriesListView::kSqlQueryRow);
    EXPECT_FALSE(vm->selectedTable().has_value());
    EXPECT_TRUE(rows()[0].accent);
    EXPECT_EQ(vm->sql(), "SELECT 'kept'");
    // The test ends only after the table content and structure loads started by selectTable are no
    // longer in progress.
    ASSERT_TRUE(
        spinUntil([&] { return !vm->isLoadingTableContent() && !vm->isLoadingStructure(); }));
}

TEST_F(QueriesListViewTest, ClickingASavedQueryLoadsItIntoTheConsoleWithoutRunningIt) {
    api->execAdminSql("CREATE TABLE t (id int)");
    loadSchema();
    const QUuid other = newUuid();
    const SavedQuery q = savedQuery("theirs", "SELECT *\nFROM t", other, 1000);
    store->saveQuery(q);
    openList();
    vm->selectTable(vm->tables().first());
    ASSERT_TRUE(
        spinUntil([&] { return !vm->isLoadingTableContent() && !vm->isLoadingStructure(); }));
    // The call count is taken after the table loads have finished, so the check below sees only
    // what the click caused.
    const int calls = api->callCount();

    clickRow(QueriesListView::kFirstSavedRow);
    EXPECT_EQ(vm->sql(), "SELECT *\nFROM t");
    // Loading a saved query also writes it as the open profile's draft.
    EXPECT_EQ(store->draft(profile.id), std::optional<QString>("SELECT *\nFROM t"));
    EXPECT_FALSE(vm->selectedTable().has_value());
    settle();
    // After settling, no further API call was made and no console page exists: loading does not
    // run the statement.
    EXPECT_EQ(api->callCount(), calls);
    EXPECT_FALSE(vm->consolePage().has_value());
    // The saved query itself is unchanged.
    ASSERT_EQ(store->savedQueries().size(), 1);
    EXPECT_EQ(store->savedQueries().first(), q);
}

TEST_F(QueriesListViewTest, TheContextMenuLoadsAndDeletes) {
    const Instant now = instantNow();
    const SavedQuery a = savedQuery("a", "SELECT 'a'", profile.id, now - 1);
    const SavedQuery b = savedQuery("b", "SELECT 'b'", profile.id, now);
    store->saveQuery(a);
    store->saveQuery(b);
    openList();
    ASSERT_EQ(titles(), (QStringList{"SQL Query", "Saved", "b", "a"}));

    // trigger builds the menu for one query, requires exactly Load then Delete, and fires the
    // action whose text matches; the unique_ptr deletes the menu afterwards.
    auto trigger = [&](const SavedQuery& q, const QString& item) {
        std::unique_ptr<QMenu> menu(view->makeContextMenu(q));
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), 2);
        EXPECT_EQ(actions[0]->text(), "Load");
        EXPECT_EQ(actions[1]->text(), "Delete");
        for (QAction* action : actions) {
            if (action->text() == item)
                action->trigger();
        }
    };
    trigger(a, "Load");
    EXPECT_EQ(vm->sql(), "SELECT 'a'");
    trigger(b, "Delete");
    EXPECT_EQ(titles(), (QStringList{"SQL Query", "Saved", "a"}));
    // Deleting b leaves the console's SQL, loaded from a, untouched.
    EXPECT_EQ(vm->sql(), "SELECT 'a'");
    // Deleting the last one removes the section.
    trigger(a, "Delete");
    EXPECT_EQ(titles(), QStringList{"SQL Query"});
    EXPECT_TRUE(store->savedQueries().isEmpty());
}

TEST_F(QueriesListViewTest, ARightClickOnARowOpensItsMenu) {
    store->saveQuery(savedQuery("only", "SELECT 1", profile.id, 5));
    openList();
    const QPoint at = view->list()->rowRect(QueriesListView::kFirstSavedRow).center();
    // A context menu event at the row's centre, with its global position mapped from the viewport,
    // stands in for a real right click.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                            view->list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->list()->viewport(), &event);
    // The menu is found as a child of the view by its object name savedQueryMenu.
    QMenu* menu = view->findChild<QMenu*>(QStringLiteral("savedQueryMenu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    menu->close();
}

TEST_F(QueriesListViewTest, SaveIsOffForBlankNamesAndStoresTheNameUntrimmed) {
    openList();
    vm->setSql(QStringLiteral("SELECT 'to keep'"));
    openSheet();
    EXPECT_EQ(view->nameField()->placeholderText(), "Query name");
    // The field spans the whole 280-pixel width that openList gives the view.
    EXPECT_EQ(view->nameField()->width(), 280);
    EXPECT_FALSE(view->saveButton()->isEnabled());

    // Besides ASCII spaces and tabs, the ideographic space U+3000, the no-break space U+00A0 and
    // the em space U+2003 all count as blank.
    const QString blanks[] = {QStringLiteral(" "), QStringLiteral("\t \t"),
                              QStringLiteral("\u3000\u00a0\u2003")};
    for (const QString& blank : blanks) {
        view->nameField()->setText(blank);
        EXPECT_FALSE(view->saveButton()->isEnabled());
        EXPECT_TRUE(QueriesListView::isBlankName(blank));
    }
    // A line feed makes a name not blank for isBlankName, even with spaces around it.
    EXPECT_FALSE(QueriesListView::isBlankName(QStringLiteral(" \n ")));

    view->nameField()->clear();
    typeName(QStringLiteral("  monthly revenue"));
    view->nameField()->insert(QStringLiteral("\t"));  // the Tab key moves the focus instead
    EXPECT_TRUE(view->saveButton()->isEnabled());
    // Return in the field does nothing of its own.
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    settle();
    // The sheet is still showing and nothing was stored.
    EXPECT_TRUE(view->showingSaveSheet());
    EXPECT_TRUE(store->savedQueries().isEmpty());

    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    EXPECT_FALSE(view->showingSaveSheet());
    ASSERT_EQ(store->savedQueries().size(), 1);
    const SavedQuery saved = store->savedQueries().first();
    // The name is stored exactly as entered, with its two leading spaces and the trailing tab.
    EXPECT_EQ(saved.name, "  monthly revenue\t");
    EXPECT_EQ(saved.sql, "SELECT 'to keep'");
    // The new query belongs to the open profile.
    EXPECT_EQ(saved.connectionID, std::optional<QUuid>(profile.id));
    EXPECT_EQ(titles(), (QStringList{"SQL Query", "Saved", "  monthly revenue\t"}));
    // Save clears the name for the next time.
    EXPECT_EQ(view->newQueryName(), "");
    // Settling lets the closed sheet finish before it is opened again.
    settle();
    openSheet();
    EXPECT_EQ(view->nameField()->text(), "");
}

// Cancel closes the sheet without saving but keeps the typed name in the view.
TEST_F(QueriesListViewTest, CancelKeepsTheTypedNameForTheNextOpening) {
    openList();
    openSheet();
    typeName(QStringLiteral("draft name"));
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(view->showingSaveSheet());
    EXPECT_TRUE(store->savedQueries().isEmpty());
    settle();
    openSheet();
    EXPECT_EQ(view->nameField()->text(), "draft name");
    // The kept name is not blank, so Save is available at once.
    EXPECT_TRUE(view->saveButton()->isEnabled());
    // Escape closes the sheet like Cancel.
    QTest::keyClick(view->nameField(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(view->showingSaveSheet());
    // Escape, like Cancel, keeps the name for the next opening.
    EXPECT_EQ(view->newQueryName(), "draft name");
}

// An empty console still saves, with empty SQL, and a repeated name adds a second query with its
// own id instead of replacing the first.
TEST_F(QueriesListViewTest, SavingAnEmptyConsoleStoresEmptySqlAndEachSaveAddsAQuery) {
    openList();
    vm->setSql(QString());
    for (int i = 0; i < 2; ++i) {
        openSheet();
        typeName(QStringLiteral("same"));
        QTest::mouseClick(view->saveButton(), Qt::LeftButton);
        settle();
    }
    ASSERT_EQ(store->savedQueries().size(), 2);
    EXPECT_NE(store->savedQueries()[0].id, store->savedQueries()[1].id);
    for (const SavedQuery& q : store->savedQueries()) {
        EXPECT_EQ(q.name, "same");
        EXPECT_EQ(q.sql, "");
    }
}

}  // namespace
}  // namespace tarnwick
