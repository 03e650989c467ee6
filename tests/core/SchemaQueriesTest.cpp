// The schema statements as sent, the readers of their rows, and the schema records' equality.

#include <gtest/gtest.h>

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "QtTestSupport.h"
#include "core/CellValue.h"
#include "core/DBColumn.h"
#include "core/DBFunction.h"
#include "core/DBTable.h"
#include "core/SchemaQueries.h"

namespace tarnwick {
namespace {

using testing::utf8;

// Builds a string cell from UTF-8 text, which keeps the row tables below short.
CellValue text(const char* s) {
    return CellValue::string(QString::fromUtf8(s));
}

// Each statement is compared in full, including its line breaks and spacing. Both catalog schemas
// are left out, and results come ordered by schema, then by name.
TEST(ServiceSchemaStatements, AreSentLineForLine) {
    EXPECT_EQ(utf8(tablesStatement()),
              "SELECT table_schema, table_name, table_type\n"
              "FROM information_schema.tables\n"
              "WHERE table_schema NOT IN ('pg_catalog', 'information_schema')\n"
              "ORDER BY table_schema, table_name");
    EXPECT_EQ(utf8(functionsStatement()),
              "SELECT routine_schema, routine_name, data_type\n"
              "FROM information_schema.routines\n"
              "WHERE routine_schema NOT IN ('pg_catalog', 'information_schema')\n"
              "ORDER BY routine_schema, routine_name");
    // Schema and table go in as SQL literals with each single quote doubled, so s''x becomes
    // 's''''x'. Double quotes and backslashes are left as they are.
    EXPECT_EQ(utf8(columnsStatement(QStringLiteral("s''x"), QStringLiteral("o'brien \"q\" a\\b"))),
              "SELECT column_name, data_type, is_nullable, column_default, ordinal_position\n"
              "FROM information_schema.columns\n"
              "WHERE table_schema = 's''''x' AND table_name = 'o''brien \"q\" a\\b'\n"
              "ORDER BY ordinal_position");
    // The join matches both the constraint name and the schema, and filters on the constraint
    // type. The quoting is the same as for columnsStatement.
    EXPECT_EQ(utf8(primaryKeyStatement(QStringLiteral("s''x"), QStringLiteral("o'brien"))),
              "SELECT kcu.column_name\n"
              "FROM information_schema.table_constraints tc\n"
              "JOIN information_schema.key_column_usage kcu\n"
              "  ON tc.constraint_name = kcu.constraint_name\n"
              " AND tc.table_schema = kcu.table_schema\n"
              "WHERE tc.constraint_type = 'PRIMARY KEY'\n"
              "  AND tc.table_schema = 's''''x' AND tc.table_name = 'o''brien'");
}

// makeDBTables reads the first three cells of each row. Rows shorter than three are dropped, and
// extra cells are ignored. A null cell reads as empty text, and other cells read as text: 7
// becomes "7" and true becomes "true".
TEST(ServiceSchemaRows, TablesSkipShortRowsAndReadNullAsEmpty) {
    const QList<QList<CellValue>> rows{
        {text("public"), text("t"), text("BASE TABLE"), text("ignored")},
        {text("public"), text("short")},
        {CellValue::null(), text("v"), CellValue::null()},
        {CellValue::integer(7), CellValue::boolean(true), text("VIEW")}};
    const auto tables = makeDBTables(rows);
    ASSERT_EQ(tables.size(), 3);
    EXPECT_EQ(tables[0], (DBTable{"public", "t", "BASE TABLE"}));
    EXPECT_EQ(tables[1], (DBTable{"", "v", ""}));
    EXPECT_EQ(tables[2], (DBTable{"7", "true", "VIEW"}));
    // A table's id joins schema and name with a dot.
    EXPECT_EQ(utf8(tables[0].id()), "public.t");
}

// A function row needs at least two cells, and a one-cell row is dropped. The return type comes
// only from a third cell that is present and not null.
TEST(ServiceSchemaRows, FunctionsTakeReturnTypeOnlyFromAThirdNonNullCell) {
    const QList<QList<CellValue>> rows{{text("public"), text("f"), text("integer")},
                                       {text("public"), text("f"), CellValue::null()},
                                       {text("public"), text("g")},
                                       {text("lonely")}};
    const auto functions = makeDBFunctions(rows);
    ASSERT_EQ(functions.size(), 3);
    EXPECT_EQ(functions[0], (DBFunction{"public", "f", QStringLiteral("integer")}));
    EXPECT_EQ(functions[1], (DBFunction{"public", "f", std::nullopt}));
    EXPECT_EQ(functions[2], (DBFunction{"public", "g", std::nullopt}));
    // Overloads share one identity but are different values.
    EXPECT_EQ(functions[0].id(), functions[1].id());
    EXPECT_FALSE(functions[0] == functions[1]);
}

// The first cell of each row is read. Empty rows and null cells are skipped, duplicates collapse
// in the set, and the text "NULL" is an ordinary name, not a null.
TEST(ServiceSchemaRows, KeyNamesSkipEmptyRowsAndNulls) {
    const QList<QList<CellValue>> rows{
        {text("id")}, {CellValue::null()}, {}, {text("id")}, {text("NULL")}};
    EXPECT_EQ(primaryKeyNames(rows), (QSet<QString>{"id", "NULL"}));
}

// Pairs a value at the is_nullable position with the flag makeDBColumn is expected to derive from
// it.
struct NullableCase {
    CellValue cell;
    bool nullable;
};

// Only a null cell or the text "yes" in any letter case means nullable. "Y", a leading space, an
// empty text and a boolean cell all read as not nullable.
TEST(ServiceSchemaRows, ColumnNullableFlagReadsYesInAnyCaseOrNull) {
    const NullableCase cases[] = {{CellValue::null(), true}, {text("YES"), true},
                                  {text("yes"), true},       {text("yEs"), true},
                                  {text("NO"), false},       {text("no"), false},
                                  {text(""), false},         {text("Y"), false},
                                  {text(" YES"), false},     {CellValue::boolean(true), false}};
    for (const auto& c : cases) {
        // Cells follow columnsStatement's select list: name, type, nullable, default, ordinal. The
        // key set is empty here.
        const auto column = makeDBColumn(
            {text("a"), text("text"), c.cell, CellValue::null(), CellValue::integer(1)}, {});
        ASSERT_TRUE(column.has_value());
        EXPECT_EQ(column->isNullable, c.nullable) << utf8(c.cell.displayText());
    }
}

// readOrdinal takes an integer cell, or a text of ASCII decimal digits with at most one leading
// sign that fits in qint64. Anything else gives 0, including one past the maximum, surrounding
// spaces, a decimal point, a non-ASCII digit, a real cell and a null.
TEST(ServiceSchemaRows, OrdinalIsADecimalIntegerOrZero) {
    const std::pair<CellValue, qint64> cases[] = {
        {CellValue::integer(3), 3},
        {text("7"), 7},
        {text("+7"), 7},
        {text("-7"), -7},
        {text("007"), 7},
        {text("9223372036854775807"), std::numeric_limits<qint64>::max()},
        {text("-9223372036854775808"), std::numeric_limits<qint64>::min()},
        {text("9223372036854775808"), 0},
        {text(""), 0},
        {text("+"), 0},
        {text("-"), 0},
        {text("+-7"), 0},
        {text(" 7"), 0},
        {text("7 "), 0},
        {text("7.0"), 0},
        {text("\u0667"), 0},  // ARABIC-INDIC DIGIT SEVEN
        {CellValue::real(7.0), 0},
        {CellValue::null(), 0},
        {text("NULL"), 0}};
    for (const auto& [cell, expected] : cases)
        EXPECT_EQ(readOrdinal(cell), expected) << utf8(cell.displayText());
}

// The default is absent when its cell is null. The primary-key flag comes from membership in the
// key set, and a sixth cell is ignored. Null name and type cells read as empty, and the
// non-numeric ordinal "x" reads as 0.
TEST(ServiceSchemaRows, ColumnFromRow) {
    const QSet<QString> keys{"id", "b"};
    const auto id =
        makeDBColumn({text("id"), text("integer"), text("NO"),
                      text("nextval('t_id_seq'::regclass)"), CellValue::integer(1), text("extra")},
                     keys);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, (DBColumn{"id", "integer", false,
                             QStringLiteral("nextval('t_id_seq'::regclass)"), 1, true}));
    const auto note = makeDBColumn(
        {CellValue::null(), CellValue::null(), CellValue::null(), CellValue::null(), text("x")},
        keys);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*note, (DBColumn{"", "", true, std::nullopt, 0, false}));
    // Key names match by exact text.
    const auto upper = makeDBColumn(
        {text("ID"), text("integer"), text("NO"), CellValue::null(), CellValue::integer(2)}, keys);
    EXPECT_FALSE(upper->isPrimaryKey);
    // A row with fewer than five cells yields no column at all.
    EXPECT_FALSE(
        makeDBColumn({text("a"), text("text"), text("YES"), CellValue::null()}, keys).has_value());
}

// Equality and qHash include every field. An absent default and an empty-text default are
// different values, so the optional's presence counts as well as its text.
TEST(ServiceSchemaRecords, EqualityAndHashCoverEveryField) {
    const DBColumn base{"a", "text", true, QStringLiteral("x"), 1, false};
    DBColumn other = base;
    EXPECT_EQ(base, other);
    EXPECT_EQ(qHash(base), qHash(other));
    other.defaultValue.reset();
    EXPECT_FALSE(base == other);
    other = base;
    other.isPrimaryKey = true;
    EXPECT_FALSE(base == other);
    other = base;
    other.defaultValue = QString();
    EXPECT_FALSE(base == other);
    EXPECT_EQ(base.id(), 1);

    // Canonically equivalent names are equal, as every text of the program.
    const DBTable composed{"s", QStringLiteral("caf\u00E9"), "VIEW"};
    const DBTable decomposed{"s", QStringLiteral("cafe\u0301"), "VIEW"};
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    // Dropping the combining accent makes a different name, so the equivalence is canonical, not a
    // looser match.
    EXPECT_FALSE(composed == (DBTable{"s", "cafe", "VIEW"}));
    // For functions too, a missing return type differs from an empty one.
    EXPECT_FALSE((DBFunction{"s", "f", std::nullopt}) == (DBFunction{"s", "f", QString()}));
}

}  // namespace
}  // namespace tarnwick
