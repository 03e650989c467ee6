// Copying from the grid: the Copy key, the context menu and its selection rules.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTest>

#include "GridTestSupport.h"
#include "ResultBuilders.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Every test starts with this text on the clipboard, so a copy that writes nothing leaves it in
// place, while a copy of an empty text replaces it with "".
const QString kSentinel = QStringLiteral("clipboard before");

// Each test gets a shown grid holding twelve rows of three columns, whose cells read
// "r<row>c<column>" as the expected texts show, e.g. row 2, column 0 is "r2c0".
class GridCopy : public ::testing::Test {
protected:
    void SetUp() override {
        // If the window cannot be shown, SetUp stops here and the test body does not run.
        ASSERT_TRUE(w.show());
        w.view->setResult(numberedResult({"id", "name", "note"}, 12));
        setClipboard(kSentinel);
    }

    // Clicks column 0 of the row. The tests rely on a plain click replacing the selection and a
    // Control click adding that row to it.
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, modifiers,
                          cellCenter(w.view, row, 0));
    }

    // Right-clicks a point of the viewport and returns the menu that opened, if any. The window
    // system turns a right button press into a context-menu event; the test sends both.
    QMenu* rightClick(const QPoint& pos) {
        QTest::mouseClick(w.view->viewport(), Qt::RightButton, {}, pos);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos,
                                w.view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(w.view->viewport(), &event);
        // Returns null when no menu opened; the test for clicks outside the cells checks exactly
        // that.
        return openMenu(w.view);
    }

    void trigger(QMenu* menu, const QString& text) {
        QAction* action = actionNamed(menu, text);
        // A failed ASSERT returns from this helper only; the calling test goes on to its own
        // checks.
        ASSERT_NE(action, nullptr) << text.toStdString();
        action->trigger();
        // Closed so it does not stay open when the test right-clicks again.
        menu->close();
    }

    GridWindow w;
};

TEST_F(GridCopy, WithoutASelectionTheCopyKeyCopiesNothing) {
    // After setResult nothing is selected, so Copy has nothing to put on the clipboard.
    ASSERT_FALSE(w.view->canCopy());
    QTest::keySequence(w.view, QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), kSentinel);
}

TEST_F(GridCopy, CopiesTheSelectedRowsInAscendingOrder) {
    // The spy counts changes of copy availability, not clicks: three clicks that all keep rows
    // selected give one signal.
    QSignalSpy available(w.view, &CopyableTableView::copyAvailableChanged);
    click(5);
    click(2, Qt::ControlModifier);
    click(9, Qt::ControlModifier);
    ASSERT_EQ(selectedRows(w.view), (QList<int>{2, 5, 9}));
    EXPECT_TRUE(w.view->canCopy());
    ASSERT_EQ(available.count(), 1);
    EXPECT_TRUE(available.at(0).at(0).toBool());

    QTest::keySequence(w.view, QKeySequence::Copy);
    // Rows are copied in row order although they were clicked as 5, 2, 9. Cells are joined by tabs
    // and rows by line feeds, with no line feed after the last row.
    EXPECT_EQ(clipboardText(), "r2c0\tr2c1\tr2c2\nr5c0\tr5c1\tr5c2\nr9c0\tr9c1\tr9c2");

    w.view->clearSelection();
    EXPECT_FALSE(w.view->canCopy());
    // Clearing the selection turns availability back off, which is the second signal.
    EXPECT_EQ(available.count(), 2);
}

TEST_F(GridCopy, TheFocusedGridKeepsTheCopyKeyFromAWindowWideCopyCommand) {
    // An application's Edit › Copy carries the same shortcut for the whole window.
    QAction editCopy(QStringLiteral("Copy"));
    editCopy.setShortcut(QKeySequence::Copy);
    editCopy.setShortcutContext(Qt::WindowShortcut);
    w.window.addAction(&editCopy);
    QSignalSpy menuCopies(&editCopy, &QAction::triggered);

    click(3);
    QTest::keySequence(w.view, QKeySequence::Copy);
    EXPECT_EQ(clipboardText(), "r3c0\tr3c1\tr3c2");
    // The grid takes the key while it has focus, so the window-wide action is never triggered.
    EXPECT_EQ(menuCopies.count(), 0);

    // The menu command reaches the same copy through the grid's public interface.
    setClipboard(kSentinel);
    w.view->copySelection();
    EXPECT_EQ(clipboardText(), "r3c0\tr3c1\tr3c2");
}

TEST_F(GridCopy, CopiedRowsUseTheDisplayTextsUnchanged) {
    w.view->setResult(
        result({"a", "b", "c", "d"}, {{I(1), N(), S("abc")},
                                      {CellValue::blob("xyz"), S(""), S("end")},
                                      {S("tab\tin"), S("two\nlines"), CellValue::real(0.1)}}));
    w.view->selectAll();
    QTest::keySequence(w.view, QKeySequence::Copy);
    // NULL shows as "NULL", a three-byte blob as "<3 bytes>", an empty string as nothing, and 0.1
    // as "0.1". Tabs and line feeds inside a text are copied without quoting.
    EXPECT_EQ(clipboardText(), "1\tNULL\tabc\n<3 bytes>\t\tend\ntab\tin\ttwo\nlines\t0.1");
}

TEST_F(GridCopy, RightClickingAnUnselectedRowSelectsItAlone) {
    click(1);
    click(4, Qt::ControlModifier);
    click(7, Qt::ControlModifier);

    // Row 10 is not among rows 1, 4 and 7, so the right click replaces the selection with row 10
    // alone.
    QMenu* menu = rightClick(cellCenter(w.view, 10, 1));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(selectedRows(w.view), (QList<int>{10}));
    trigger(menu, "Copy Row");
    EXPECT_EQ(clipboardText(), "r10c0\tr10c1\tr10c2");
}

TEST_F(GridCopy, RightClickingASelectedRowKeepsTheSelectionAndCopiesOnlyThatRowOrCell) {
    click(1);
    click(4, Qt::ControlModifier);
    click(7, Qt::ControlModifier);

    // Row 4 is already selected, so the selection stays as it is, but the menu acts only on the
    // clicked row or cell.
    QMenu* menu = rightClick(cellCenter(w.view, 4, 2));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(selectedRows(w.view), (QList<int>{1, 4, 7}));
    trigger(menu, "Copy Row");
    EXPECT_EQ(clipboardText(), "r4c0\tr4c1\tr4c2");

    menu = rightClick(cellCenter(w.view, 4, 2));
    ASSERT_NE(menu, nullptr);
    trigger(menu, "Copy");
    EXPECT_EQ(clipboardText(), "r4c2");
    EXPECT_EQ(selectedRows(w.view), (QList<int>{1, 4, 7}));
}

TEST_F(GridCopy, RightClickingOutsideTheCellsShowsNoMenuAndKeepsTheSelection) {
    click(2);
    click(3, Qt::ControlModifier);
    // These checks make sure the grid has empty viewport below its last row and to the right of
    // its last column; otherwise the clicks below would land on cells.
    const QRect last = w.view->visualRect(w.view->model()->index(11, 0));
    const int rightEdge = w.view->columnViewportPosition(2) + w.view->columnWidth(2);
    ASSERT_LT(last.bottom() + 20, w.view->viewport()->height());
    ASSERT_LT(rightEdge + 20, w.view->viewport()->width());

    EXPECT_EQ(rightClick(QPoint(last.center().x(), last.bottom() + 20)), nullptr);
    EXPECT_EQ(rightClick(QPoint(rightEdge + 20, last.center().y())), nullptr);
    EXPECT_EQ(selectedRows(w.view), (QList<int>{2, 3}));
}

TEST_F(GridCopy, TheMenuKeyOpensTheMenuOfTheCurrentCell) {
    click(3);
    // The keyboard event's position is (0, 0); the menu follows the current cell, row 3 and column
    // 1, so Copy gives "r3c1".
    w.view->setCurrentIndex(w.view->model()->index(3, 1));
    QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(0, 0),
                            w.view->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(w.view, &event);
    QMenu* menu = openMenu(w.view);
    ASSERT_NE(menu, nullptr);
    trigger(menu, "Copy");
    EXPECT_EQ(clipboardText(), "r3c1");
}

TEST_F(GridCopy, TheMenuOffersItsItemsInOrderAndNamesTheColumn) {
    QMenu* menu = rightClick(cellCenter(w.view, 0, 0));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // Four items and one separator.
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("View Full Value\u2026"));
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), "Copy");
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Copy Column \u201Cid\u201D"));
    EXPECT_EQ(actions[4]->text(), "Copy Row");
    for (QAction* a : actions) {
        // The menu items show no shortcut.
        EXPECT_TRUE(a->shortcut().isEmpty());
        EXPECT_TRUE(a->isEnabled());
    }
    menu->close();
}

TEST_F(GridCopy, AColumnNameShowsLiterallyOnTheItemsOneLine) {
    // "&&" is a literal ampersand in a menu item; a single "&" would mark a mnemonic and vanish.
    // Tabs and line feeds of a quoted name become spaces.
    const std::pair<const char*, const char*> cases[] = {
        {"R&D", "R&D"}, {"a\tb", "a b"}, {"first\nsecond", "first second"}};
    for (const auto& [name, shown] : cases) {
        w.view->setResult(result({QString::fromUtf8(name)}, {{I(1)}}));
        QMenu* menu = rightClick(cellCenter(w.view, 0, 0));
        ASSERT_NE(menu, nullptr);
        // iconText drops mnemonic markers and turns "&&" into "&", so "R&D" here means the item's
        // text kept the ampersand as a literal one.
        EXPECT_EQ(menu->actions()[3]->iconText(), QStringLiteral("Copy Column \u201C") +
                                                      QString::fromUtf8(shown) +
                                                      QStringLiteral("\u201D"))
            << name;
        menu->close();
    }
}

TEST_F(GridCopy, CopyColumnCopiesEveryRowOfThatColumnWithoutTheTitle) {
    // Row 1 has no cell for "b" and copies as an empty line; the three rows give "NULL", "" and
    // "x\ty", and the title "b" is left out.
    w.view->setResult(result({"a", "b"}, {{I(1), N()}, {I(2)}, {I(3), S("x\ty")}}));
    QMenu* menu = rightClick(cellCenter(w.view, 2, 1));
    ASSERT_NE(menu, nullptr);
    trigger(menu, QStringLiteral("Copy Column \u201Cb\u201D"));
    EXPECT_EQ(clipboardText(), "NULL\n\nx\ty");
}

TEST_F(GridCopy, CopyOfAMissingCellPutsAnEmptyText) {
    // The only row has no value in column "b"; the empty text replacing the starting text shows
    // that the copy did run.
    w.view->setResult(result({"a", "b"}, {{I(1)}}));
    QMenu* menu = rightClick(cellCenter(w.view, 0, 1));
    ASSERT_NE(menu, nullptr);
    trigger(menu, "Copy");
    EXPECT_EQ(clipboardText(), "");
}

}  // namespace
