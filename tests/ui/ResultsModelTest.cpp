// The grid's data side: signature, identifiers, cell look-up, display and clipboard texts.
#include <gtest/gtest.h>

#include <limits>

#include "ResultBuilders.h"
#include "ui/ResultsTableModel.h"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// The expected values pin the format: names joined by U+0001, then '#' and the column count, so
// columns a and b give "a", U+0001, "b#2".
TEST(ColumnSignature, JoinsNamesWithU0001AndAppendsTheCount) {
    EXPECT_EQ(ResultsTableModel::columnSignature(result({"a", "b"}, {})),
              QString("a") + QChar(1) + "b#2");
    // With no columns nothing is joined, and only the count part remains.
    EXPECT_EQ(ResultsTableModel::columnSignature(QueryResult{}), "#0");
    // A name that contains the separators cannot pass for two other columns with one more count.
    EXPECT_NE(ResultsTableModel::columnSignature(result({"a#1"}, {})),
              ResultsTableModel::columnSignature(result({"a", "1"}, {})));
}

// One parameter row: the text handed to parseIdentifier and the value expected back, where nullopt
// means the text must be rejected.
struct IdentifierCase {
    const char* text;
    std::optional<qint64> value;
};

// Lets gtest print a failing parameter as its quoted text instead of a dump of the struct's bytes.
void PrintTo(const IdentifierCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ColumnIdentifier : public ::testing::TestWithParam<IdentifierCase> {};

// The text is decoded from UTF-8 first, so multi-byte cases reach the parser as decoded
// characters.
TEST_P(ColumnIdentifier, ReadsOnlyPlainDecimalIntegers) {
    EXPECT_EQ(ResultsTableModel::parseIdentifier(QString::fromUtf8(GetParam().text)),
              GetParam().value)
        << GetParam().text;
}

// Accepted inputs have at most one sign and may have leading zeros, up to both qint64 limits. One
// past the maximum, an empty or sign-only text, surrounding spaces, trailing letters, two signs, a
// hex prefix and a non-ASCII digit all give nullopt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnIdentifier,
    ::testing::Values(IdentifierCase{"0", 0}, IdentifierCase{"11", 11}, IdentifierCase{"+3", 3},
                      IdentifierCase{"-1", -1}, IdentifierCase{"007", 7},
                      IdentifierCase{"9223372036854775807", std::numeric_limits<qint64>::max()},
                      IdentifierCase{"-9223372036854775808", std::numeric_limits<qint64>::min()},
                      IdentifierCase{"9223372036854775808", std::nullopt},
                      IdentifierCase{"", std::nullopt}, IdentifierCase{"+", std::nullopt},
                      IdentifierCase{"-", std::nullopt}, IdentifierCase{" 1", std::nullopt},
                      IdentifierCase{"1 ", std::nullopt}, IdentifierCase{"1a", std::nullopt},
                      IdentifierCase{"+-1", std::nullopt}, IdentifierCase{"0x1", std::nullopt},
                      IdentifierCase{"\xd9\xa3", std::nullopt} /* ARABIC-INDIC DIGIT THREE */),
    [](const ::testing::TestParamInfo<IdentifierCase>& param) {
        // The generated names run from "case0" to "case16" by position, since texts such as "",
        // "+" or " 1" are not valid gtest test names.
        return "case" + std::to_string(param.index);
    });

// Row 0 holds two cells for three columns and row 1 holds three. The look-ups cover a present
// cell, a stored null, a missing cell, and rows and identifiers outside the result.
TEST(CellLookUp, GivesNoValueOutsideTheResult) {
    ResultsTableModel model;
    model.resetResult(result({"a", "b", "c"}, {{I(1), S("x")}, {N(), S("y"), S("z")}}));

    // Look-up goes by the parsed identifier, so "1" picks the second cell of row 0 and "+2" on row
    // 1 reaches column 2.
    EXPECT_EQ(model.cellValue(0, QString("1")), S("x"));
    // A stored null is still a value: the optional is set and holds N().
    EXPECT_EQ(model.cellValue(1, QString("0")), N());
    EXPECT_EQ(model.cellValue(1, QString("+2")), S("z"));
    EXPECT_FALSE(model.cellValue(0, std::nullopt));
    // A column name is not an identifier, so "b" finds nothing even though a column has that name.
    EXPECT_FALSE(model.cellValue(0, QString("b")));
    EXPECT_FALSE(model.cellValue(0, QString("2")));  // row shorter than the columns
    EXPECT_FALSE(model.cellValue(0, QString("-1")));
    EXPECT_FALSE(model.cellValue(2, QString("0")));
    EXPECT_FALSE(model.cellValue(-1, QString("0")));
}

// Row 0 has a null, the text "NULL", and no third cell.
TEST(CellRoles, NullAndMissingCellsAreSecondaryAndOnlyMissingHasNoToolTip) {
    ResultsTableModel model;
    model.resetResult(result({"a", "b", "c"}, {{N(), S("NULL")}}));

    const QModelIndex null = model.index(0, 0);
    // A null and the text "NULL" display the same; only SecondaryTextRole tells them apart.
    EXPECT_EQ(null.data(Qt::DisplayRole).toString(), "NULL");
    EXPECT_EQ(null.data(Qt::ToolTipRole).toString(), "NULL");
    EXPECT_TRUE(null.data(ResultsTableModel::SecondaryTextRole).toBool());

    const QModelIndex text = model.index(0, 1);
    EXPECT_EQ(text.data(Qt::DisplayRole).toString(), "NULL");
    EXPECT_FALSE(text.data(ResultsTableModel::SecondaryTextRole).toBool());
    // Plain text sets no foreground colour.
    EXPECT_FALSE(text.data(Qt::ForegroundRole).isValid());

    // A missing cell shows nothing and gives no tool tip, yet it is marked secondary like a null.
    const QModelIndex missing = model.index(0, 2);
    EXPECT_EQ(missing.data(Qt::DisplayRole).toString(), "");
    EXPECT_FALSE(missing.data(Qt::ToolTipRole).isValid());
    EXPECT_TRUE(missing.data(ResultsTableModel::SecondaryTextRole).toBool());

    EXPECT_FALSE(model.flags(text) & Qt::ItemIsEditable);
}

// The names run from col_11 down to col_0, so identifiers cannot be read off the names: section 0
// is named col_11 but carries "0". Twelve columns also reach the two-digit identifiers.
TEST(ColumnIdentity, TwelveColumnsCarryIdentifiersZeroToElevenInResultOrder) {
    QStringList names;
    for (int i = 0; i < 12; ++i)
        names << QStringLiteral("col_%1").arg(11 - i);
    ResultsTableModel model;
    model.resetResult(result(names, {}));

    ASSERT_EQ(model.columnCount(), 12);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(model.headerData(i, Qt::Horizontal, ResultsTableModel::ColumnIdentifierRole),
                  QString::number(i));
        EXPECT_EQ(model.headerData(i, Qt::Horizontal).toString(), names[i]);
    }
}

TEST(ClipboardTexts, RowJoinsDisplayTextsWithTabs) {
    ResultsTableModel model;
    model.resetResult(result({"a", "b", "c", "d"}, {{I(1), N(), S("abc")},
                                                    {CellValue::blob(QByteArray(3, '\0')), S(""),
                                                     CellValue::boolean(true), CellValue::real(1)},
                                                    {S("tab\there"), S("line\nbreak")}}));

    // Row 0 has three cells for four columns and gets no trailing tab; only the cells a row holds
    // are joined.
    EXPECT_EQ(model.rowText(0), "1\tNULL\tabc");
    // A three-byte blob shows as its size, an empty text as an empty field, a boolean as "true"
    // and the real 1 as "1.0".
    EXPECT_EQ(model.rowText(1), "<3 bytes>\t\ttrue\t1.0");
    EXPECT_EQ(model.rowText(2), "tab\there\tline\nbreak");  // unchanged, no quoting
    // Rows past the end or below zero give an empty text.
    EXPECT_EQ(model.rowText(3), "");
    EXPECT_EQ(model.rowText(-1), "");
}

TEST(ClipboardTexts, ColumnJoinsOneCellPerRowWithLineFeeds) {
    ResultsTableModel model;
    model.resetResult(result({"a", "b"}, {{I(1), N()}, {I(2)}, {I(3), S("z")}}));

    // Each row gives one line, and the lines are joined without a trailing line feed.
    EXPECT_EQ(model.columnText(0), "1\n2\n3");
    EXPECT_EQ(model.columnText(1), "NULL\n\nz");  // the short row gives an empty line
    // A column outside the result still gives one empty line per row: three rows, two line feeds.
    EXPECT_EQ(model.columnText(5), "\n\n");
    EXPECT_EQ(model.columnText(-1), "\n\n");

    ResultsTableModel empty;
    empty.resetResult(result({"a"}, {}));
    // With no rows there is nothing to join.
    EXPECT_EQ(empty.columnText(0), "");
}

TEST(ClipboardTexts, SelectedRowsGoInAscendingOrderWithoutATrailingLineFeed) {
    ResultsTableModel model;
    model.resetResult(numberedResult({"a", "b"}, 10));
    // numberedResult fills cell (r, c) with "r<r>c<c>", as the expected text shows; the rows 5, 2,
    // 9 come out sorted as 2, 5, 9.
    EXPECT_EQ(model.rowsText({5, 2, 9}), "r2c0\tr2c1\nr5c0\tr5c1\nr9c0\tr9c1");
    EXPECT_EQ(model.rowsText({}), "");
}

TEST(OneLineText, ShowsBreaksAsSpacesAndCutsLongTextsWithAnEllipsis) {
    // Each break character becomes one space, so "\r\n" gives two spaces and the text keeps its
    // length.
    EXPECT_EQ(ResultsTableModel::oneLineText("a\nb\r\nc\td"), "a b  c d");
    EXPECT_EQ(ResultsTableModel::oneLineText("plain"), "plain");

    const QString longText(1'000'000, u'x');
    const QString shown = ResultsTableModel::oneLineText(longText);
    // The cut keeps kDisplayPrefixLength characters and adds one ellipsis.
    EXPECT_EQ(shown.size(), ResultsTableModel::kDisplayPrefixLength + 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));

    // A character outside the BMP that straddles the cut is not split in half.
    QString straddling(ResultsTableModel::kDisplayPrefixLength - 1, u'x');
    // The emoji is a surrogate pair whose high half sits at index kDisplayPrefixLength - 1, the
    // last index a plain cut would keep.
    straddling += QString::fromUcs4(U"\U0001F600") + "tail";
    const QString cut = ResultsTableModel::oneLineText(straddling);
    // The character just before the ellipsis must not be a lone high surrogate.
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
}

TEST(ToolTipText, KeepsShortTextsWholeAndShortensLongOnes) {
    EXPECT_EQ(ResultsTableModel::toolTipText("NULL"), "NULL");
    const QString longText(50'000, u'y');
    const QString tip = ResultsTableModel::toolTipText(longText);
    // A tip longer than kToolTipLength keeps exactly that many characters and appends an ellipsis.
    EXPECT_EQ(tip, QString(ResultsTableModel::kToolTipLength, u'y') + QChar(0x2026));

    QStringList lines;
    for (int i = 0; i < 100; ++i)
        lines << QString::number(i);
    const QString manyLines = ResultsTableModel::toolTipText(lines.join('\n'));
    // Of 100 short lines only kToolTipLines are kept, so the tip holds one line feed fewer than
    // that.
    EXPECT_EQ(manyLines.count('\n'), ResultsTableModel::kToolTipLines - 1);
    // The last kept line carries the ellipsis directly, with no line feed before it.
    EXPECT_TRUE(manyLines.endsWith(QStringLiteral("29\u2026")));
}

// The initial reset happens before the counter is connected, so only reloads could count. A reload
// with the same columns must change the row count up or down without resetting the model.
TEST(RowReload, SameColumnsKeepTheColumnsAndFollowTheNewRowCount) {
    ResultsTableModel model;
    model.resetResult(numberedResult({"a", "b"}, 5));
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });

    model.reloadRows(numberedResult({"a", "b"}, 8));
    EXPECT_EQ(model.rowCount(), 8);
    model.reloadRows(numberedResult({"a", "b"}, 2));
    EXPECT_EQ(model.rowCount(), 2);
    // After shrinking to two rows, the remaining cells hold the new result's texts.
    EXPECT_EQ(model.index(1, 1).data().toString(), "r1c1");
    EXPECT_EQ(resets, 0);
}

}  // namespace
