// The value inspector's editor with a long value: each wrapped line is held as a line of its
// own, and everything that reads the text back sees the value as it was. The inspector is the
// editor's real host: it decides when a value is long and the width its lines are broken to.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <algorithm>
#include <string>

#include "GridTestSupport.h"
#include "ui/CellInspector.h"

using namespace tarnwick;
using namespace tarnwick::testing;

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
