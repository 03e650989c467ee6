// Reply conversion: the client's fields, arrays and column metadata as cells, rows and columns.

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "client/DataApiTypes.h"
#include "core/CellValue.h"
#include "core/QueryColumn.h"
#include "core/QueryRow.h"
#include "core/internal/ReplyConversion.h"

namespace tarnwick {
namespace {

using client::ArrayValue;
using client::ColumnMetadata;
using client::Field;

using testing::utf8;

// cellValue turns each client Field alternative into a CellValue. Both Null flags give the one
// null cell, the int64 minimum passes through unchanged, and the UTF-8 bytes of a string field
// decode to the same characters as the QString literal.
TEST(ServiceCellValue, MapsEveryMember) {
    EXPECT_EQ(cellValue(Field{Field::Null{true}}), CellValue::null());
    EXPECT_EQ(cellValue(Field{Field::Null{false}}), CellValue::null());
    EXPECT_EQ(cellValue(Field{true}), CellValue::boolean(true));
    EXPECT_EQ(cellValue(Field{std::int64_t{-9}}), CellValue::integer(-9));
    EXPECT_EQ(cellValue(Field{std::numeric_limits<std::int64_t>::min()}),
              CellValue::integer(std::numeric_limits<qint64>::min()));
    EXPECT_EQ(cellValue(Field{2.5}), CellValue::real(2.5));
    EXPECT_EQ(cellValue(Field{std::string("gr\xC3\xBC\xC3\x9F")}),
              CellValue::string(QStringLiteral("gr\u00FC\u00DF")));
    // The length-taking constructors are needed on both sides because the plain C-string forms
    // stop at the embedded zero byte and would keep only "a". Here the blob keeps all 3 bytes.
    EXPECT_EQ(cellValue(Field{Field::Blob{std::string("a\0b", 3)}}),
              CellValue::blob(QByteArray("a\0b", 3)));
    // An Unknown field becomes an "other" cell holding its name. An empty name compares equal to
    // other() built from a default-constructed QString.
    EXPECT_EQ(cellValue(Field{Field::Unknown{"structValue"}}),
              CellValue::other(QStringLiteral("structValue")));
    EXPECT_EQ(cellValue(Field{Field::Unknown{""}}), CellValue::other(QString()));

    // A Field holding an array has no cell kind of its own. It becomes an "other" cell whose text
    // is arrayText's rendering, which the next tests check in detail.
    ArrayValue longs;
    longs.kind = ArrayValue::Kind::Longs;
    longs.longValues = {1, 2, 3};
    EXPECT_EQ(cellValue(Field{longs}), CellValue::other(QStringLiteral("longvalues([1, 2, 3])")));
}

// arrayText writes the lower-cased kind name, then the items inside "([" and "])", separated by ",
// ". A missing boolean item prints as null, and an empty list prints as "[]".
TEST(ServiceArrayText, NamesTheListAndRendersItsItems) {
    ArrayValue bools;
    bools.kind = ArrayValue::Kind::Booleans;
    bools.booleanValues = {true, false, std::nullopt};
    EXPECT_EQ(utf8(arrayText(bools)), "booleanvalues([true, false, null])");

    ArrayValue none;
    none.kind = ArrayValue::Kind::Booleans;
    EXPECT_EQ(utf8(arrayText(none)), "booleanvalues([])");

    // Doubles always show a decimal digit (1.0), very small values use a two-digit exponent
    // (1e-05), and negative zero keeps its sign.
    ArrayValue doubles;
    doubles.kind = ArrayValue::Kind::Doubles;
    doubles.doubleValues = {1.0, 0.1, 1e-05, -0.0};
    EXPECT_EQ(utf8(arrayText(doubles)), "doublevalues([1.0, 0.1, 1e-05, -0.0])");

    // Each string item is put in double quotes. A quote and a backslash get a backslash before
    // them, newline and tab become \n and \t, and a non-ASCII two-byte UTF-8 sequence passes
    // through unchanged.
    ArrayValue strings;
    strings.kind = ArrayValue::Kind::Strings;
    strings.stringValues = {std::string("plain"),    std::string("say \"hi\""),
                            std::string("a\\b"),     std::string("two\nlines\ttab"),
                            std::string("\xC3\xA9"), std::string("")};
    EXPECT_EQ(utf8(arrayText(strings)),
              "stringvalues([\"plain\", \"say \\\"hi\\\"\", \"a\\\\b\", \"two\\nlines\\ttab\", "
              "\"\xC3\xA9\", \"\"])");

    // Nested arrays render recursively, each inner array with its own kind prefix, so the text's
    // depth matches the value's depth.
    ArrayValue inner1;
    inner1.kind = ArrayValue::Kind::Longs;
    inner1.longValues = {1, 2};
    ArrayValue inner2;
    inner2.kind = ArrayValue::Kind::Longs;
    inner2.longValues = {3};
    ArrayValue nested;
    nested.kind = ArrayValue::Kind::Arrays;
    nested.arrayValues = {inner1, inner2};
    EXPECT_EQ(utf8(arrayText(nested)), "arrayvalues([longvalues([1, 2]), longvalues([3])])");
    ArrayValue deeper;
    deeper.kind = ArrayValue::Kind::Arrays;
    // The brace form sets only the kind to Arrays and leaves each of its listed item members
    // empty, so it renders as "arrayvalues([])".
    deeper.arrayValues = {nested, ArrayValue{ArrayValue::Kind::Arrays, {}, {}, {}, {}, {}}};
    EXPECT_EQ(utf8(arrayText(deeper)),
              "arrayvalues([arrayvalues([longvalues([1, 2]), longvalues([3])]), "
              "arrayvalues([])])");
}

TEST(ServiceArrayText, EscapesEveryControlCharacterAndKeepsOtherCharacters) {
    struct Case {
        std::string item;
        const char* text;  // the item as the array's text shows it
    };
    const Case cases[] = {
        {"\r", R"("\r")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        {"\x01", R"("\u{1}")"},
        {"x\x1Fy", R"("x\u{1F}y")"},
        {"\x7F", R"("\u{7F}")"},
        {"\xC2\x85", "\"\xC2\x85\""},                        // U+0085 is not escaped
        {"\xF0\x9F\x98\x80\"", "\"\xF0\x9F\x98\x80\\\"\""},  // four bytes, then a quote
        {"\\\\", R"("\\\\")"},
    };
    // The message streamed after EXPECT_EQ names the failing case, since every case runs inside
    // one test.
    for (const Case& c : cases) {
        ArrayValue strings;
        strings.kind = ArrayValue::Kind::Strings;
        strings.stringValues = {c.item};
        EXPECT_EQ(utf8(arrayText(strings)), std::string("stringvalues([") + c.text + "])")
            << c.text;
    }
}

// A column takes its label if one is present, even an empty one. Otherwise it takes its name if
// present, even an empty one. Otherwise it is called "column_N", with N counted from one, so index
// 2 gives "column_3". typeName stays absent when the metadata has none.
TEST(ServiceColumns, NamesByLabelThenNameThenPosition) {
    std::vector<ColumnMetadata> meta(5);
    meta[0].label = "lbl";
    meta[0].name = "nm";
    meta[0].typeName = "int4";
    meta[1].name = "only_name";
    meta[2].typeName = "text";  // neither label nor name, third position
    meta[3].label = "";         // an empty label still wins
    meta[3].name = "ignored";
    meta[4].name = "";

    const auto columns = makeQueryColumns(meta);
    ASSERT_EQ(columns.size(), 5);
    EXPECT_EQ(utf8(columns[0].name), "lbl");
    EXPECT_EQ(columns[0].typeName, std::optional<QString>(QStringLiteral("int4")));
    EXPECT_EQ(utf8(columns[1].name), "only_name");
    EXPECT_FALSE(columns[1].typeName.has_value());
    EXPECT_EQ(utf8(columns[2].name), "column_3");
    EXPECT_EQ(utf8(columns[3].name), "");
    EXPECT_EQ(utf8(columns[4].name), "");
    // Each column gets a non-null QUuid. Collecting them in a set and finding 5 entries shows that
    // no two columns share an id. An empty metadata list gives an empty column list.
    QSet<QUuid> ids;
    for (const auto& c : columns) {
        EXPECT_FALSE(c.id.isNull());
        ids.insert(c.id);
    }
    EXPECT_EQ(ids.size(), 5);
    EXPECT_TRUE(makeQueryColumns({}).isEmpty());
}

// makeRow keeps the fields' order as its cells. Two calls on the same record give different ids,
// so the id depends on the call, not on the content.
TEST(ServiceRow, KeepsFieldOrderAndGetsAFreshId) {
    const std::vector<Field> record{Field{std::int64_t{1}}, Field{Field::Null{}},
                                    Field{std::string("x")}};
    const QueryRow a = makeRow(record);
    const QueryRow b = makeRow(record);
    ASSERT_EQ(a.cells.size(), 3);
    EXPECT_EQ(a.cells[0], CellValue::integer(1));
    EXPECT_TRUE(a.cells[1].isNull());
    EXPECT_EQ(a.cells[2], CellValue::string(QStringLiteral("x")));
    EXPECT_NE(a.id, b.id);
}

}  // namespace
}  // namespace tarnwick
