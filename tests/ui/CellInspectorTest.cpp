// The value inspector: opening it, its value and Copy button, its editor's size.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>

#include "GridTestSupport.h"
#include "Monospace.h"
#include "ResultBuilders.h"
#include "ui/CellInspector.h"
#include "ui/platform/Popover.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// One table row: a readable label, the value handed to CellInspector::editorHeight, and the height
// in pixels it must return.
struct HeightCase {
    const char* label;
    QString value;
    int height;
};

// Google Test calls this overload to print a parameter in failure messages, so a failing case
// shows its label rather than the whole value, which can be hundreds of characters.
void PrintTo(const HeightCase& c, std::ostream* os) {
    *os << c.label;
}

QString lines(int count, const QString& separator = "\n") {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("line %1").arg(i);
    return parts.join(separator);
}

// Concatenates piece count times; repeated("ab", 3) is "ababab" and a count of zero gives an empty
// string.
QString repeated(const QString& piece, int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += piece;
    return s;
}

class EditorHeight : public ::testing::TestWithParam<HeightCase> {};

// editorHeight is static, so the sizing rule is checked on bare strings without building an
// inspector or showing a window.
TEST_P(EditorHeight, FollowsLinesAndLength) {
    EXPECT_EQ(CellInspector::editorHeight(GetParam().value), GetParam().height);
}

// Each pair brackets a threshold: 91 characters stays at the one-line height and 92 steps up, 15
// lines and 16 lines differ, and 735 and 736 characters differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorHeight,
    ::testing::Values(
        HeightCase{"empty", "", 38}, HeightCase{"one short line", "NULL", 38},
        HeightCase{"91 characters", QString(91, u'a'), 38},
        HeightCase{"92 characters", QString(92, u'a'), 46},
        HeightCase{"two short lines", "a\nb", 46},
        HeightCase{"100 characters, one line", QString(100, u'a'), 46},
        HeightCase{"15 short lines", lines(15), 267}, HeightCase{"16 lines", lines(16), 280},
        HeightCase{"735 characters", QString(735, u'a'), 267},
        HeightCase{"736 characters", QString(736, u'a'), 280},
        // CR LF is one character and not a line feed: only the length counts.
        HeightCase{"CR LF breaks", lines(20, "\r\n"), 63}, HeightCase{"lone CR", "a\rb\rc", 38},
        // 91 user-perceived characters of two code units each: wrap 1, not 3.
        HeightCase{"combining marks", repeated(QStringLiteral("e\u0301"), 91), 38},
        HeightCase{"emoji", repeated(QString::fromUcs4(U"\U0001F600"), 91), 38},
        HeightCase{"flags", repeated(QString::fromUcs4(U"\U0001F1E9\U0001F1EA"), 92), 46}),
    [](const ::testing::TestParamInfo<HeightCase>& param) {
        // Labels contain spaces, which Google Test does not accept in parameter names, so cases
        // are named by index as "case0", "case1" and so on.
        return "case" + std::to_string(param.index);
    });

class Inspector : public ::testing::Test {
protected:
    // Row 0 has a null payload, row 1 a two-line string, and row 2 only an id, so its payload cell
    // is missing; the clipboard starts as "before" so a Copy that writes nothing is caught.
    void SetUp() override {
        ASSERT_TRUE(w.show());
        w.view->setResult(
            result({"id", "payload"}, {{I(1), N()}, {I(2), S("first line\nsecond line")}, {I(3)}}));
        setClipboard("before");
    }

    // A double click as widgets receive it: press, release, then the second press as a
    // double-click event, then its release.
    void doubleClickAt(const QPoint& pos) {
        // mouseClick sends the first press and release; the next two calls then supply the
        // double-click press and its release.
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(w.view->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseRelease(w.view->viewport(), Qt::LeftButton, {}, pos);
    }

    // Returns the view's current inspector, which is null when the double-click opened nothing.
    CellInspector* doubleClick(int row, int column) {
        doubleClickAt(cellCenter(w.view, row, column));
        return w.view->inspector();
    }

    GridWindow w;
};

// A null cell opens as the literal text "NULL", both as the stored value and in the editor.
TEST_F(Inspector, DoubleClickingANullOpensItWithNullAndCopyCopiesNull) {
    CellInspector* inspector = doubleClick(0, 1);
    ASSERT_NE(inspector, nullptr);
    EXPECT_TRUE(w.view->inspectorPopover()->isVisible());
    EXPECT_EQ(inspector->value(), "NULL");
    EXPECT_EQ(inspector->text(), "NULL");
    EXPECT_EQ(inspector->columnName(), "payload");
    EXPECT_EQ(inspector->columnLabel()->text(), "payload");
    EXPECT_EQ(inspector->copyButton()->text(), "Copy");
    EXPECT_EQ(inspector->copyButton()->toolTip(), "Copy the whole value");

    QTest::mouseClick(inspector->copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboardText(), "NULL");
}

// Text typed into the editor changes text() but not value(), and Copy takes value().
TEST_F(Inspector, CopyCopiesTheValueAsOpenedNotTheEditedText) {
    CellInspector* inspector = doubleClick(1, 1);
    ASSERT_NE(inspector, nullptr);
    inspector->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(inspector->editor(), " edited");
    ASSERT_EQ(inspector->text(), "first line\nsecond line edited");

    QTest::mouseClick(inspector->copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboardText(), "first line\nsecond line");
}

// The expected height of 46 is the "two short lines" height, because the row-1 value spans two
// lines.
TEST_F(Inspector, TheEditorIsMonospaced380WideAndSizedByTheValue) {
    CellInspector* inspector = doubleClick(1, 1);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->editor()->width(), 380);
    EXPECT_EQ(inspector->editor()->height(), 46);
    EXPECT_TRUE(drawsMonospaced(inspector->editor()->font()));
    EXPECT_FALSE(inspector->editor()->isReadOnly());
}

// QRect::bottom() is the last pixel row of the cell, so bottom() + 1 is the first row below it,
// and the popover's top must sit exactly there.
TEST_F(Inspector, OpensUnderTheCellAndClosesOnAClickOutside) {
    doubleClick(1, 0);
    QPointer<platform::Popover> popover = w.view->inspectorPopover();
    ASSERT_TRUE(popover);
    const QRect cell = w.view->visualRect(w.view->model()->index(1, 0));
    const QPoint cellBottom = w.view->viewport()->mapToGlobal(QPoint(0, cell.bottom() + 1));
    EXPECT_EQ(popover->shownEdge(), Qt::BottomEdge);
    EXPECT_EQ(popover->geometry().top(), cellBottom.y());

    // A click elsewhere in the window closes it; the popup sees the press first.
    const QPoint outside =
        w.window.mapFromGlobal(popover->geometry().bottomRight() + QPoint(20, 20));
    ASSERT_TRUE(w.window.rect().contains(outside));
    // The click is delivered to the popover with coordinates outside its own rectangle, which is
    // how the popup receives a press elsewhere in the window.
    QTest::mouseClick(popover, Qt::LeftButton, {},
                      popover->mapFromGlobal(w.window.mapToGlobal(outside)));
    // The QPointer may already be null once the popover is deleted, so it is tested before
    // isVisible is called.
    EXPECT_FALSE(popover && popover->isVisible());
    // Flushing deferred deletes runs any pending deleteLater, after which the guarded pointer must
    // be null and the view must report no inspector.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popover.isNull());
    EXPECT_EQ(w.view->inspector(), nullptr);
}

TEST_F(Inspector, EscapeInTheEditorClosesIt) {
    CellInspector* inspector = doubleClick(1, 1);
    ASSERT_NE(inspector, nullptr);
    QPointer<platform::Popover> popover = w.view->inspectorPopover();
    QTest::keyClick(inspector->editor(), Qt::Key_Escape);
    EXPECT_FALSE(popover && popover->isVisible());
}

// Closing the first popover stands in for the click in the grid; the second inspector must then
// hold row 1's id and use a different popover object.
TEST_F(Inspector, OpeningAnotherReplacesTheFirst) {
    doubleClick(0, 1);
    QPointer<platform::Popover> first = w.view->inspectorPopover();
    ASSERT_TRUE(first);
    first->close();  // a click in the grid closes it before the second double-click
    CellInspector* second = doubleClick(1, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value(), "2");
    EXPECT_NE(w.view->inspectorPopover(), first.data());
}

// Row 2 has no payload cell, yet the inspector still opens, with an empty value and the column's
// name.
TEST_F(Inspector, AMissingCellShowsAnEmptyValue) {
    CellInspector* inspector = doubleClick(2, 1);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->value(), "");
    EXPECT_EQ(inspector->columnName(), "payload");
}

// The double-click lands 30 pixels below the last row, outside every cell; showInspector is then
// given a negative row, a negative column and column 2, which lies beyond the two columns.
TEST_F(Inspector, NothingOpensOutsideTheCells) {
    const QRect last = w.view->visualRect(w.view->model()->index(2, 0));
    doubleClickAt(QPoint(last.center().x(), last.bottom() + 30));
    EXPECT_EQ(w.view->inspectorPopover(), nullptr);

    w.view->showInspector(-1, 0);
    w.view->showInspector(0, -1);
    w.view->showInspector(0, 2);  // beyond the columns
    EXPECT_EQ(w.view->inspectorPopover(), nullptr);
}

// The menu item's text ends in a single ellipsis character, U+2026, not three dots.
TEST_F(Inspector, TheMenuItemOpensTheSameInspector) {
    QMenu* menu = w.view->buildContextMenu(cellCenter(w.view, 1, 1));
    ASSERT_NE(menu, nullptr);
    actionNamed(menu, QStringLiteral("View Full Value\u2026"))->trigger();
    ASSERT_NE(w.view->inspector(), nullptr);
    EXPECT_EQ(w.view->inspector()->value(), "first line\nsecond line");
}

// 16 characters repeated 65536 times is 1,048,576 characters; the height is the same 280 as the
// 16-line and 736-character cases, and the whole text stays in the editor.
TEST(InspectorValue, AMegabyteValueIsShownWhole) {
    const QString big = repeated(QStringLiteral("0123456789abcdef"), 65536);  // 1 MiB, no spaces
    CellInspector inspector(big, "blob_text");
    EXPECT_EQ(inspector.text().size(), big.size());
    EXPECT_EQ(inspector.editor()->height(), 280);
    // One unbroken run this long wraps at any character (word wrapping it would stall).
    EXPECT_EQ(inspector.editor()->wordWrapMode(), QTextOption::WrapAnywhere);
    CellInspector prose("A few words of prose.", "note");
    EXPECT_EQ(prose.editor()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}

}  // namespace
