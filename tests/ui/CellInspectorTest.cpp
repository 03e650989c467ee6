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

struct HeightCase {
    const char* label;
    QString value;
    int height;
};

void PrintTo(const HeightCase& c, std::ostream* os) {
    *os << c.label;
}

QString lines(int count, const QString& separator = "\n") {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts << QStringLiteral("line %1").arg(i);
    return parts.join(separator);
}

QString repeated(const QString& piece, int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += piece;
    return s;
}

class EditorHeight : public ::testing::TestWithParam<HeightCase> {};

TEST_P(EditorHeight, FollowsLinesAndLength) {
    EXPECT_EQ(CellInspector::editorHeight(GetParam().value), GetParam().height);
}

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
        return "case" + std::to_string(param.index);
    });

class Inspector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(w.show());
        w.view->setResult(
            result({"id", "payload"}, {{I(1), N()}, {I(2), S("first line\nsecond line")}, {I(3)}}));
        setClipboard("before");
    }

    // A double click as widgets receive it: press, release, then the second press as a
    // double-click event, then its release.
    void doubleClickAt(const QPoint& pos) {
        QTest::mouseClick(w.view->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseDClick(w.view->viewport(), Qt::LeftButton, {}, pos);
        QTest::mouseRelease(w.view->viewport(), Qt::LeftButton, {}, pos);
    }

    CellInspector* doubleClick(int row, int column) {
        doubleClickAt(cellCenter(w.view, row, column));
        return w.view->inspector();
    }

    GridWindow w;
};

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

TEST_F(Inspector, CopyCopiesTheValueAsOpenedNotTheEditedText) {
    CellInspector* inspector = doubleClick(1, 1);
    ASSERT_NE(inspector, nullptr);
    inspector->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(inspector->editor(), " edited");
    ASSERT_EQ(inspector->text(), "first line\nsecond line edited");

    QTest::mouseClick(inspector->copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboardText(), "first line\nsecond line");
}

TEST_F(Inspector, TheEditorIsMonospaced380WideAndSizedByTheValue) {
    CellInspector* inspector = doubleClick(1, 1);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->editor()->width(), 380);
    EXPECT_EQ(inspector->editor()->height(), 46);
    EXPECT_TRUE(drawsMonospaced(inspector->editor()->font()));
    EXPECT_FALSE(inspector->editor()->isReadOnly());
}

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
    QTest::mouseClick(popover, Qt::LeftButton, {},
                      popover->mapFromGlobal(w.window.mapToGlobal(outside)));
    EXPECT_FALSE(popover && popover->isVisible());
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

TEST_F(Inspector, AMissingCellShowsAnEmptyValue) {
    CellInspector* inspector = doubleClick(2, 1);
    ASSERT_NE(inspector, nullptr);
    EXPECT_EQ(inspector->value(), "");
    EXPECT_EQ(inspector->columnName(), "payload");
}

TEST_F(Inspector, NothingOpensOutsideTheCells) {
    const QRect last = w.view->visualRect(w.view->model()->index(2, 0));
    doubleClickAt(QPoint(last.center().x(), last.bottom() + 30));
    EXPECT_EQ(w.view->inspectorPopover(), nullptr);

    w.view->showInspector(-1, 0);
    w.view->showInspector(0, -1);
    w.view->showInspector(0, 2);  // beyond the columns
    EXPECT_EQ(w.view->inspectorPopover(), nullptr);
}

TEST_F(Inspector, TheMenuItemOpensTheSameInspector) {
    QMenu* menu = w.view->buildContextMenu(cellCenter(w.view, 1, 1));
    ASSERT_NE(menu, nullptr);
    actionNamed(menu, QStringLiteral("View Full Value\u2026"))->trigger();
    ASSERT_NE(w.view->inspector(), nullptr);
    EXPECT_EQ(w.view->inspector()->value(), "first line\nsecond line");
}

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

// Long values: the editor holds each wrapped line of a long value as a line of its own, and
// everything that reads the text back must see the value as it was.
struct LongValueCase {
    const char* label;
    QString value;
};

void PrintTo(const LongValueCase& c, std::ostream* os) {
    *os << c.label;
}

QString longLine(int length, const QString& alphabet) {
    QString s;
    s.reserve(length);
    for (int i = 0; s.size() < length; ++i)
        s += alphabet.at(i % alphabet.size());
    return s;
}

class LongValue : public ::testing::TestWithParam<LongValueCase> {};

TEST_P(LongValue, ReadsBackAndCopiesAsTheValue) {
    const QString& value = GetParam().value;
    CellInspector inspector(value, "doc");
    QString asEditorReadsIt = value;
    asEditorReadsIt.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    asEditorReadsIt.replace(u'\r', u'\n');
    asEditorReadsIt.replace(QChar::LineSeparator, u'\n');
    asEditorReadsIt.replace(QChar::Nbsp, u' ');
    EXPECT_EQ(inspector.text(), asEditorReadsIt);

    setClipboard("before");
    QTest::mouseClick(inspector.copyButton(), Qt::LeftButton);
    EXPECT_EQ(clipboardText(), value);

    // Select all and copy from the editor itself.
    inspector.editor()->selectAll();
    inspector.editor()->copy();
    EXPECT_EQ(clipboardText(), asEditorReadsIt);

    // Selections that end, or start, in the middle of a line deep into the text: the first is
    // the start of the value, the second its end, with nothing added or lost between.
    QTextDocument* doc = inspector.editor()->document();
    const QTextBlock middle = doc->findBlockByNumber(std::min(doc->blockCount() - 1, 57));
    const int inside = middle.position() + middle.length() / 2;
    QTextCursor cursor(doc);
    cursor.setPosition(inside, QTextCursor::KeepAnchor);
    inspector.editor()->setTextCursor(cursor);
    inspector.editor()->copy();
    const QString head = clipboardText();
    cursor.setPosition(inside);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    inspector.editor()->setTextCursor(cursor);
    inspector.editor()->copy();
    const QString tail = clipboardText();
    EXPECT_GE(head.size(), inside - middle.blockNumber());
    EXPECT_EQ(head + tail, asEditorReadsIt);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongValue,
    ::testing::Values(
        LongValueCase{"one long line of words",
                      longLine(60000, QStringLiteral("lorem ipsum dolor sit amet "))},
        LongValueCase{"hex without spaces", longLine(45000, QStringLiteral("0123456789abcdef"))},
        LongValueCase{"lines of several lengths",
                      [] {
                          QString s;
                          for (int i = 0; s.size() < 50000; ++i)
                              s += longLine(1 + (i * 37) % 900, QStringLiteral("xyz ")) + "\n";
                          return s;
                      }()},
        LongValueCase{"CR LF and lone CR breaks", longLine(30000, QStringLiteral("ab")) + "\r\n" +
                                                      longLine(20000, QStringLiteral("cd")) + "\r" +
                                                      "end"},
        LongValueCase{"CJK and Cyrillic", longLine(30000, QString::fromUtf8("漢字かなЖжabc"))},
        LongValueCase{"tabs, emoji and Arabic keep the engine's wrapping",
                      longLine(25000, QStringLiteral("a\tb ")) + "\n" +
                          longLine(10000, QString::fromUtf8("😀x")) + "\n" +
                          longLine(10000, QString::fromUtf8("سلام "))},
        LongValueCase{"spaces and separators",
                      longLine(30000, QString::fromUtf8("a\u00a0b\u2028 "))}),
    [](const ::testing::TestParamInfo<LongValueCase>& param) {
        return "case" + std::to_string(param.index);
    });

// The wrapped lines are those the editor would make itself: each fills the editor's width and
// is laid out as exactly one line.
TEST(LongValueLayout, LinesFillTheWidthAndWrapNoFurther) {
    const QString value = longLine(100000, QStringLiteral("The quick brown fox; "));
    CellInspector inspector(value, "doc");
    inspector.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&inspector));
    QPlainTextEdit* editor = inspector.editor();
    const qreal available = editor->viewport()->width() - 2 * editor->document()->documentMargin();
    const QFontMetricsF metrics(editor->font());
    int checked = 0;
    for (QTextBlock b = editor->document()->begin(); b.isValid() && checked < 40; b = b.next()) {
        if (!b.layout() || b.layout()->lineCount() == 0)
            break;  // not laid out: below the view
        const QTextLine line = b.layout()->lineAt(0);
        EXPECT_EQ(b.layout()->lineCount(), 1) << "block " << b.blockNumber();
        // Full: one more character of the text would not have fit.
        const QChar next = value.at(b.position() - b.blockNumber() + b.length() - 1);
        EXPECT_GT(line.naturalTextWidth() + 2 * metrics.horizontalAdvance(next), available - 2)
            << "block " << b.blockNumber();
        ++checked;
    }
    EXPECT_GT(checked, 5);
    // The scroll range counts every wrapped line: about value length / characters per line.
    const int perLine = editor->document()->begin().length() - 1;
    EXPECT_NEAR(editor->verticalScrollBar()->maximum() + editor->height() / 17,
                value.size() / perLine, value.size() / perLine / 20);
}
