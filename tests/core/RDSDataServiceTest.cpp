// The query service without a database: statement text, reply conversion, error texts, the
// schema row readers, and the service's behaviour around calls in flight (with a client double
// that holds or fails calls).

#include <gtest/gtest.h>

#include <QSet>
#include <QThread>
#include <atomic>
#include <cctype>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "RDSDataServiceTestSupport.h"
#include "core/RDSDataService.h"

namespace tarnwick {
namespace {

using client::ArrayValue;
using client::ClientError;
using client::ColumnMetadata;
using client::ExecuteStatementResponse;
using client::Field;
using testing::awaitTask;
using testing::ScriptedClient;
using testing::serviceError;

std::string utf8(const QString& s) {
    return s.toStdString();
}

struct TextCase {
    const char* input;
    const char* expected;
};

// A test-name-safe label of a statement: letters and digits stay, a space becomes "_", any
// other byte its hex code after a ".".
std::string label(std::string_view text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) && c < 0x80) {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '_';
        } else {
            out += '.';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    return out.empty() ? "empty" : out;
}

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << label(c.input);
}

// --- Normalised statement ----------------------------------------------------------------------

class ServiceNormalize : public ::testing::TestWithParam<TextCase> {};

TEST_P(ServiceNormalize, TrimsWhiteSpaceAndTrailingSemicolons) {
    EXPECT_EQ(utf8(RDSDataService::normalizeStatement(QString::fromUtf8(GetParam().input))),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceNormalize,
    ::testing::Values(TextCase{"  select 1 ; ;\n", "select 1"}, TextCase{" ; ;  ;", ""},
                      TextCase{";", ""}, TextCase{"", ""}, TextCase{" \t\r\n\v\f", ""},
                      // no-break, em and ideographic spaces, line and paragraph separators, NEL
                      TextCase{"\u00A0\u2003select 1\u3000;\u2028\u2029\u0085", "select 1"},
                      TextCase{"select 1; select 2;", "select 1; select 2"},
                      TextCase{"-- note\nSELECT 1;", "-- note\nSELECT 1"},
                      TextCase{"select ';'", "select ';'"},
                      TextCase{"select 1 -- done;", "select 1 -- done"},
                      // zero-width space is not white space
                      TextCase{"\u200Bselect 1", "\u200Bselect 1"},
                      TextCase{"\tSELECT\n  *\nFROM t;\n\n", "SELECT\n  *\nFROM t"}));

// --- Paging ------------------------------------------------------------------------------------

TEST(ServicePaginatable, LowerCasedPrefixWithoutWordBoundary) {
    for (const char* yes : {"select 1", "SELECT 1", "With x as (select 1) select * from x",
                            "VALUES (1)", "table t", "selectx", "TABLEAU", "Select\n*"}) {
        EXPECT_TRUE(RDSDataService::isPaginatable(QString::fromUtf8(yes))) << yes;
    }
    for (const char* no :
         {"show search_path", "SHOW ALL", "update t set a = 1", "-- c\nselect 1", "(select 1)",
          " select 1", "explain select 1", "insert into t select 1", "", "sel"}) {
        EXPECT_FALSE(RDSDataService::isPaginatable(QString::fromUtf8(no))) << no;
    }
}

TEST(ServicePagedStatement, WrapsWithLimitOfOneMoreAndOffsetOfWholePages) {
    EXPECT_EQ(utf8(RDSDataService::pagedStatement(QStringLiteral("select * from t"), 0, 200)),
              "SELECT * FROM (select * from t) AS _trnwk_page LIMIT 201 OFFSET 0");
    EXPECT_EQ(utf8(RDSDataService::pagedStatement(QStringLiteral("select * from t"), 2, 200)),
              "SELECT * FROM (select * from t) AS _trnwk_page LIMIT 201 OFFSET 400");
    EXPECT_EQ(utf8(RDSDataService::pagedStatement(QStringLiteral("values (1)\n, (2)"), 7, 10)),
              "SELECT * FROM (values (1)\n, (2)) AS _trnwk_page LIMIT 11 OFFSET 70");
}

TEST(ServicePagedStatement, LineFeedKeepsATrailingCommentFromSwallowingTheWrapper) {
    EXPECT_EQ(utf8(RDSDataService::pagedStatement(QStringLiteral("select 1 -- one"), 0, 10)),
              "SELECT * FROM (select 1 -- one\n) AS _trnwk_page LIMIT 11 OFFSET 0");
    // A "--" that is not a comment leaves the wrapper as it is.
    EXPECT_EQ(utf8(RDSDataService::pagedStatement(QStringLiteral("select '--'"), 0, 10)),
              "SELECT * FROM (select '--') AS _trnwk_page LIMIT 11 OFFSET 0");
}

struct CommentCase {
    const char* sql;
    bool endsInComment;
};

void PrintTo(const CommentCase& c, std::ostream* os) {
    *os << label(c.sql);
}

class ServiceLineComment : public ::testing::TestWithParam<CommentCase> {};

TEST_P(ServiceLineComment, FollowsPostgresLexing) {
    EXPECT_EQ(RDSDataService::endsInLineComment(QString::fromUtf8(GetParam().sql)),
              GetParam().endsInComment);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceLineComment,
    ::testing::Values(
        CommentCase{"select 1 -- one", true}, CommentCase{"select 1--", true},
        CommentCase{"-- only a comment", true}, CommentCase{"select 1 -- one\nfrom t", false},
        CommentCase{"select 1 -- one\r", false}, CommentCase{"select 1", false},
        CommentCase{"select '--'", false}, CommentCase{"select 'it''s' -- c", true},
        CommentCase{"select 'it''s -- c'", false}, CommentCase{"select \"a--b\"", false},
        CommentCase{"select \"a\"\"--\"", false}, CommentCase{"select $$ -- $$", false},
        CommentCase{"select $q$ $$ -- $q$", false}, CommentCase{"select $q$ x $q$ -- c", true},
        CommentCase{"select $1 -- c", true}, CommentCase{"select a$b -- c", true},
        CommentCase{"select /* -- */ 1", false}, CommentCase{"select /* /* */ -- */ 1", false},
        CommentCase{"select /* a */ 1 -- c", true}, CommentCase{"select 'a\\' -- c", true},
        CommentCase{"select E'a\\' -- c'", false}, CommentCase{"select e'a\\'' -- c", true},
        CommentCase{"select date'2020-01-01' -- c", true}, CommentCase{"select some'x' -- c", true},
        CommentCase{"select 1 - - 1", false}));

// --- Client settings ---------------------------------------------------------------------------

TEST(ServiceClientConfig, CarriesRegionAndStaticCredentialsAsGiven) {
    ConnectionConfig profile;
    profile.region = QStringLiteral(" eu-west-1 ");
    profile.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    const auto config = RDSDataService::clientConfig(profile, QStringLiteral("s3cr\u00E9t"),
                                                     QStringLiteral("token"));
    EXPECT_EQ(config.region, " eu-west-1 ");
    EXPECT_EQ(config.credentials.accessKeyId, "AKIDEXAMPLE");
    EXPECT_EQ(config.credentials.secretAccessKey, "s3cr\xC3\xA9t");
    EXPECT_EQ(config.credentials.sessionToken, std::optional<std::string>("token"));
    // Every other setting stays at the client's default.
    const client::ClientConfig defaults;
    EXPECT_EQ(config.endpointOverride, defaults.endpointOverride);
    EXPECT_EQ(config.maxAttempts, defaults.maxAttempts);
    EXPECT_EQ(config.readTimeout, defaults.readTimeout);
}

TEST(ServiceClientConfig, EmptyOrAbsentSessionTokenMeansNone) {
    const ConnectionConfig profile;
    EXPECT_FALSE(RDSDataService::clientConfig(profile, QStringLiteral("k"), QString())
                     .credentials.sessionToken.has_value());
    EXPECT_FALSE(RDSDataService::clientConfig(profile, QStringLiteral("k"), std::nullopt)
                     .credentials.sessionToken.has_value());
}

// --- Reply conversion --------------------------------------------------------------------------

TEST(ServiceCellValue, MapsEveryMember) {
    EXPECT_EQ(RDSDataService::cellValue(Field{Field::Null{true}}), CellValue::null());
    EXPECT_EQ(RDSDataService::cellValue(Field{Field::Null{false}}), CellValue::null());
    EXPECT_EQ(RDSDataService::cellValue(Field{true}), CellValue::boolean(true));
    EXPECT_EQ(RDSDataService::cellValue(Field{std::int64_t{-9}}), CellValue::integer(-9));
    EXPECT_EQ(RDSDataService::cellValue(Field{std::numeric_limits<std::int64_t>::min()}),
              CellValue::integer(std::numeric_limits<qint64>::min()));
    EXPECT_EQ(RDSDataService::cellValue(Field{2.5}), CellValue::real(2.5));
    EXPECT_EQ(RDSDataService::cellValue(Field{std::string("gr\xC3\xBC\xC3\x9F")}),
              CellValue::string(QStringLiteral("gr\u00FC\u00DF")));
    EXPECT_EQ(RDSDataService::cellValue(Field{Field::Blob{std::string("a\0b", 3)}}),
              CellValue::blob(QByteArray("a\0b", 3)));
    EXPECT_EQ(RDSDataService::cellValue(Field{Field::Unknown{"structValue"}}),
              CellValue::other(QStringLiteral("structValue")));
    EXPECT_EQ(RDSDataService::cellValue(Field{Field::Unknown{""}}), CellValue::other(QString()));

    ArrayValue longs;
    longs.kind = ArrayValue::Kind::Longs;
    longs.longValues = {1, 2, 3};
    EXPECT_EQ(RDSDataService::cellValue(Field{longs}),
              CellValue::other(QStringLiteral("longvalues([1, 2, 3])")));
}

TEST(ServiceArrayText, NamesTheListAndRendersItsItems) {
    ArrayValue bools;
    bools.kind = ArrayValue::Kind::Booleans;
    bools.booleanValues = {true, false, std::nullopt};
    EXPECT_EQ(utf8(RDSDataService::arrayText(bools)), "booleanvalues([true, false, null])");

    ArrayValue none;
    none.kind = ArrayValue::Kind::Booleans;
    EXPECT_EQ(utf8(RDSDataService::arrayText(none)), "booleanvalues([])");

    ArrayValue doubles;
    doubles.kind = ArrayValue::Kind::Doubles;
    doubles.doubleValues = {1.0, 0.1, 1e-05, -0.0};
    EXPECT_EQ(utf8(RDSDataService::arrayText(doubles)), "doublevalues([1.0, 0.1, 1e-05, -0.0])");

    ArrayValue strings;
    strings.kind = ArrayValue::Kind::Strings;
    strings.stringValues = {std::string("plain"),    std::string("say \"hi\""),
                            std::string("a\\b"),     std::string("two\nlines\ttab"),
                            std::string("\xC3\xA9"), std::string("")};
    EXPECT_EQ(utf8(RDSDataService::arrayText(strings)),
              "stringvalues([\"plain\", \"say \\\"hi\\\"\", \"a\\\\b\", \"two\\nlines\\ttab\", "
              "\"\xC3\xA9\", \"\"])");

    ArrayValue inner1;
    inner1.kind = ArrayValue::Kind::Longs;
    inner1.longValues = {1, 2};
    ArrayValue inner2;
    inner2.kind = ArrayValue::Kind::Longs;
    inner2.longValues = {3};
    ArrayValue nested;
    nested.kind = ArrayValue::Kind::Arrays;
    nested.arrayValues = {inner1, inner2};
    EXPECT_EQ(utf8(RDSDataService::arrayText(nested)),
              "arrayvalues([longvalues([1, 2]), longvalues([3])])");
    ArrayValue deeper;
    deeper.kind = ArrayValue::Kind::Arrays;
    deeper.arrayValues = {nested, ArrayValue{ArrayValue::Kind::Arrays, {}, {}, {}, {}, {}}};
    EXPECT_EQ(utf8(RDSDataService::arrayText(deeper)),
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
    for (const Case& c : cases) {
        ArrayValue strings;
        strings.kind = ArrayValue::Kind::Strings;
        strings.stringValues = {c.item};
        EXPECT_EQ(utf8(RDSDataService::arrayText(strings)),
                  std::string("stringvalues([") + c.text + "])")
            << c.text;
    }
}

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

    const auto columns = RDSDataService::makeQueryColumns(meta);
    ASSERT_EQ(columns.size(), 5);
    EXPECT_EQ(utf8(columns[0].name), "lbl");
    EXPECT_EQ(columns[0].typeName, std::optional<QString>(QStringLiteral("int4")));
    EXPECT_EQ(utf8(columns[1].name), "only_name");
    EXPECT_FALSE(columns[1].typeName.has_value());
    EXPECT_EQ(utf8(columns[2].name), "column_3");
    EXPECT_EQ(utf8(columns[3].name), "");
    EXPECT_EQ(utf8(columns[4].name), "");
    QSet<QUuid> ids;
    for (const auto& c : columns) {
        EXPECT_FALSE(c.id.isNull());
        ids.insert(c.id);
    }
    EXPECT_EQ(ids.size(), 5);
    EXPECT_TRUE(RDSDataService::makeQueryColumns({}).isEmpty());
}

TEST(ServiceRow, KeepsFieldOrderAndGetsAFreshId) {
    const std::vector<Field> record{Field{std::int64_t{1}}, Field{Field::Null{}},
                                    Field{std::string("x")}};
    const QueryRow a = RDSDataService::makeRow(record);
    const QueryRow b = RDSDataService::makeRow(record);
    ASSERT_EQ(a.cells.size(), 3);
    EXPECT_EQ(a.cells[0], CellValue::integer(1));
    EXPECT_TRUE(a.cells[1].isNull());
    EXPECT_EQ(a.cells[2], CellValue::string(QStringLiteral("x")));
    EXPECT_NE(a.id, b.id);
}

// --- Error texts -------------------------------------------------------------------------------

struct ErrorCase {
    const char* code;
    const char* withMessage;     // text for message "boom"
    const char* withoutMessage;  // text for no message
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.code;
}

class ServiceErrorText : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ServiceErrorText, FixedTextThenServiceMessageOrFallback) {
    const ErrorCase& c = GetParam();
    EXPECT_EQ(utf8(RDSDataService::errorMessage(serviceError(c.code, "boom"))), c.withMessage);
    EXPECT_EQ(utf8(RDSDataService::errorMessage(serviceError(c.code))), c.withoutMessage);
    // A present but empty message counts as present: the text ends after the fixed part.
    const std::string fixed(c.withMessage, std::strlen(c.withMessage) - 4);
    EXPECT_EQ(utf8(RDSDataService::errorMessage(serviceError(c.code, ""))), fixed);
}

INSTANTIATE_TEST_SUITE_P(
    TableOfKnownCodes, ServiceErrorText,
    ::testing::Values(
        ErrorCase{"BadRequestException", "SQL / request error: boom",
                  "SQL / request error: the statement was rejected by the database."},
        ErrorCase{"AccessDeniedException", "Access denied: boom",
                  "Access denied: the IAM identity lacks rds-data permissions."},
        ErrorCase{"ForbiddenException", "Forbidden: boom",
                  "Forbidden: credentials are invalid or the Data API is not accessible."},
        ErrorCase{"HttpEndpointNotEnabledException",
                  "The RDS Data API (HTTP endpoint) is not enabled on this cluster. boom",
                  "The RDS Data API (HTTP endpoint) is not enabled on this cluster. "},
        ErrorCase{"DatabaseUnavailableException",
                  "Database unavailable \u2014 the cluster may be paused or resuming. boom",
                  "Database unavailable \u2014 the cluster may be paused or resuming. "},
        ErrorCase{"DatabaseErrorException", "Database error: boom", "Database error: "},
        ErrorCase{"SecretsErrorException", "Secrets Manager error: boom",
                  "Secrets Manager error: check the secret ARN and its permissions."},
        ErrorCase{"StatementTimeoutException", "Statement timed out: boom",
                  "Statement timed out: "},
        ErrorCase{"NotFoundException", "Not found: boom",
                  "Not found: check the cluster ARN, secret ARN, or transaction id."}));

TEST(ServiceErrorPositions, MoveBackByTheWrapperAndTheTrimmedStart) {
    struct Case {
        const char* message;
        const char* sql;
        const char* expected;
    };
    // The wrapper's prefix "SELECT * FROM (" is 15 characters.
    const Case cases[] = {
        {"Database error: ERROR: no\n  Position: 22; SQLState: 42703", "select nosuch",
         "Database error: ERROR: no\n  Position: 7; SQLState: 42703"},
        {"ERROR: x\n  Position: 22", "  \t select nosuch;", "ERROR: x\n  Position: 11"},
        // Both ends of the statement as typed, then one past it and inside the prefix.
        {"Position: 16", "select 1", "Position: 1"},
        {"Position: 23", "select 1", "Position: 8"},
        {"Position: 24", "select 1", "Position: 24"},
        {"Position: 24", "select 1 ;", "Position: 9"},
        {"Position: 15", "  select 1", "Position: 15"},
        {"Position: 3", "select 1", "Position: 3"},
        // Every occurrence moves; other numbers and texts stay.
        {"Position: 16 and Position: 17, Line: 30", "select 1",
         "Position: 1 and Position: 2, Line: 30"},
        {"no position here", "select 1", "no position here"},
        {"Position: 99999999999999999999", "select 1", "Position: 99999999999999999999"},
    };
    for (const Case& c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        EXPECT_EQ(utf8(RDSDataService::positionsInUserText(
                      QString::fromUtf8(c.message), sql, RDSDataService::normalizeStatement(sql))),
                  c.expected)
            << c.message << " / " << c.sql;
    }
    // Characters, not UTF-16 units: the emoji is one character of two units.
    const QString sql = QString::fromUcs4(U"select '\U0001F600', nosuch");
    EXPECT_EQ(utf8(RDSDataService::positionsInUserText(QStringLiteral("Position: 28"), sql, sql)),
              "Position: 13");
    EXPECT_EQ(utf8(RDSDataService::positionsInUserText(QStringLiteral("Position: 34"), sql, sql)),
              "Position: 34");
}

TEST(ServiceErrorTextOther, ThrottlingNamesTheTypeAnythingElseKeepsItsDescription) {
    const std::string throttled =
        "Request throttled by AWS \u2014 reduce the rate and retry. (ThrottlingException)";
    EXPECT_EQ(utf8(RDSDataService::errorMessage(serviceError("ThrottlingException", "slow"))),
              throttled);
    EXPECT_EQ(utf8(RDSDataService::errorMessage(serviceError("ThrottlingException"))), throttled);

    ClientError odd = serviceError("SomeOtherError");
    odd.typeName = "RequestTHROTTLED";
    EXPECT_EQ(utf8(RDSDataService::errorMessage(odd)),
              "Request throttled by AWS \u2014 reduce the rate and retry. (RequestTHROTTLED)");

    // A known code wins over a throttling type name (the first matching row).
    ClientError known = serviceError("BadRequestException", "bad");
    known.typeName = "ThrottledBadRequest";
    EXPECT_EQ(utf8(RDSDataService::errorMessage(known)), "SQL / request error: bad");

    EXPECT_EQ(
        utf8(RDSDataService::errorMessage(serviceError("InternalServerErrorException", "oops"))),
        "The service answered InternalServerErrorException.");

    ClientError transport;
    transport.kind = ClientError::Kind::Transport;
    transport.typeName = "Transport";
    transport.description = "Couldn't connect to 127.0.0.1:1 (connection refused).";
    EXPECT_EQ(utf8(RDSDataService::errorMessage(transport)), transport.description);

    // Codes are recognised by their exact name.
    EXPECT_EQ(utf8(RDSDataService::errorMessage(serviceError("badrequestexception", "x"))),
              "The service answered badrequestexception.");
}

// --- Schema statements and rows ----------------------------------------------------------------

CellValue text(const char* s) {
    return CellValue::string(QString::fromUtf8(s));
}

TEST(ServiceSchemaStatements, AreSentLineForLine) {
    EXPECT_EQ(utf8(RDSDataService::tablesStatement()),
              "SELECT table_schema, table_name, table_type\n"
              "FROM information_schema.tables\n"
              "WHERE table_schema NOT IN ('pg_catalog', 'information_schema')\n"
              "ORDER BY table_schema, table_name");
    EXPECT_EQ(utf8(RDSDataService::functionsStatement()),
              "SELECT routine_schema, routine_name, data_type\n"
              "FROM information_schema.routines\n"
              "WHERE routine_schema NOT IN ('pg_catalog', 'information_schema')\n"
              "ORDER BY routine_schema, routine_name");
    EXPECT_EQ(utf8(RDSDataService::columnsStatement(QStringLiteral("s''x"),
                                                    QStringLiteral("o'brien \"q\" a\\b"))),
              "SELECT column_name, data_type, is_nullable, column_default, ordinal_position\n"
              "FROM information_schema.columns\n"
              "WHERE table_schema = 's''''x' AND table_name = 'o''brien \"q\" a\\b'\n"
              "ORDER BY ordinal_position");
    EXPECT_EQ(utf8(RDSDataService::primaryKeyStatement(QStringLiteral("s''x"),
                                                       QStringLiteral("o'brien"))),
              "SELECT kcu.column_name\n"
              "FROM information_schema.table_constraints tc\n"
              "JOIN information_schema.key_column_usage kcu\n"
              "  ON tc.constraint_name = kcu.constraint_name\n"
              " AND tc.table_schema = kcu.table_schema\n"
              "WHERE tc.constraint_type = 'PRIMARY KEY'\n"
              "  AND tc.table_schema = 's''''x' AND tc.table_name = 'o''brien'");
}

TEST(ServiceSchemaRows, TablesSkipShortRowsAndReadNullAsEmpty) {
    const QList<QList<CellValue>> rows{
        {text("public"), text("t"), text("BASE TABLE"), text("ignored")},
        {text("public"), text("short")},
        {CellValue::null(), text("v"), CellValue::null()},
        {CellValue::integer(7), CellValue::boolean(true), text("VIEW")}};
    const auto tables = RDSDataService::makeDBTables(rows);
    ASSERT_EQ(tables.size(), 3);
    EXPECT_EQ(tables[0], (DBTable{"public", "t", "BASE TABLE"}));
    EXPECT_EQ(tables[1], (DBTable{"", "v", ""}));
    EXPECT_EQ(tables[2], (DBTable{"7", "true", "VIEW"}));
    EXPECT_EQ(utf8(tables[0].id()), "public.t");
}

TEST(ServiceSchemaRows, FunctionsTakeReturnTypeOnlyFromAThirdNonNullCell) {
    const QList<QList<CellValue>> rows{{text("public"), text("f"), text("integer")},
                                       {text("public"), text("f"), CellValue::null()},
                                       {text("public"), text("g")},
                                       {text("lonely")}};
    const auto functions = RDSDataService::makeDBFunctions(rows);
    ASSERT_EQ(functions.size(), 3);
    EXPECT_EQ(functions[0], (DBFunction{"public", "f", QStringLiteral("integer")}));
    EXPECT_EQ(functions[1], (DBFunction{"public", "f", std::nullopt}));
    EXPECT_EQ(functions[2], (DBFunction{"public", "g", std::nullopt}));
    // Overloads share one identity but are different values.
    EXPECT_EQ(functions[0].id(), functions[1].id());
    EXPECT_FALSE(functions[0] == functions[1]);
}

TEST(ServiceSchemaRows, KeyNamesSkipEmptyRowsAndNulls) {
    const QList<QList<CellValue>> rows{
        {text("id")}, {CellValue::null()}, {}, {text("id")}, {text("NULL")}};
    EXPECT_EQ(RDSDataService::keyNames(rows), (QSet<QString>{"id", "NULL"}));
}

struct NullableCase {
    CellValue cell;
    bool nullable;
};

TEST(ServiceSchemaRows, ColumnNullableFlagReadsYesInAnyCaseOrNull) {
    const NullableCase cases[] = {{CellValue::null(), true}, {text("YES"), true},
                                  {text("yes"), true},       {text("yEs"), true},
                                  {text("NO"), false},       {text("no"), false},
                                  {text(""), false},         {text("Y"), false},
                                  {text(" YES"), false},     {CellValue::boolean(true), false}};
    for (const auto& c : cases) {
        const auto column = RDSDataService::makeDBColumn(
            {text("a"), text("text"), c.cell, CellValue::null(), CellValue::integer(1)}, {});
        ASSERT_TRUE(column.has_value());
        EXPECT_EQ(column->isNullable, c.nullable) << utf8(c.cell.displayText());
    }
}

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
        EXPECT_EQ(RDSDataService::readOrdinal(cell), expected) << utf8(cell.displayText());
}

TEST(ServiceSchemaRows, ColumnFromRow) {
    const QSet<QString> keys{"id", "b"};
    const auto id = RDSDataService::makeDBColumn(
        {text("id"), text("integer"), text("NO"), text("nextval('t_id_seq'::regclass)"),
         CellValue::integer(1), text("extra")},
        keys);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, (DBColumn{"id", "integer", false,
                             QStringLiteral("nextval('t_id_seq'::regclass)"), 1, true}));
    const auto note = RDSDataService::makeDBColumn(
        {CellValue::null(), CellValue::null(), CellValue::null(), CellValue::null(), text("x")},
        keys);
    ASSERT_TRUE(note.has_value());
    EXPECT_EQ(*note, (DBColumn{"", "", true, std::nullopt, 0, false}));
    // Key names match by exact text.
    const auto upper = RDSDataService::makeDBColumn(
        {text("ID"), text("integer"), text("NO"), CellValue::null(), CellValue::integer(2)}, keys);
    EXPECT_FALSE(upper->isPrimaryKey);
    EXPECT_FALSE(RDSDataService::makeDBColumn(
                     {text("a"), text("text"), text("YES"), CellValue::null()}, keys)
                     .has_value());
}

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
    EXPECT_FALSE(composed == (DBTable{"s", "cafe", "VIEW"}));
    EXPECT_FALSE((DBFunction{"s", "f", std::nullopt}) == (DBFunction{"s", "f", QString()}));
}

// --- Calls in flight, held on their worker threads by a client double
// ----------------------------------------------------------

ConnectionConfig profile() {
    ConnectionConfig c;
    c.id = QUuid::createUuid();
    c.name = QStringLiteral("Test");
    c.region = QStringLiteral("eu-west-1");
    c.clusterArn = QStringLiteral("arn:aws:rds:eu-west-1:123456789012:cluster:c1");
    c.secretArn = QStringLiteral("arn:aws:secretsmanager:eu-west-1:123456789012:secret:s1");
    c.database = QStringLiteral("app");
    c.accessKeyId = QStringLiteral("AKIDEXAMPLE");
    return c;
}

ExecuteStatementResponse recordsOf(int count) {
    ExecuteStatementResponse r;
    r.columnMetadata.resize(1);
    r.columnMetadata[0].name = "n";
    for (int i = 1; i <= count; ++i)
        r.records.push_back({Field{std::int64_t{i}}});
    return r;
}

TEST(ServiceWithDouble, RequestsCarryTheProfileAndTheFixedOptions) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(1)});
    RDSDataService service(profile(), client);
    ASSERT_TRUE(awaitTask(service.runPage(QStringLiteral("select n from t"), 0, 10)).ok());
    ASSERT_TRUE(awaitTask(service.executeRaw(QStringLiteral(" select n from t; "))).ok());
    ConnectionConfig blank = profile();
    blank.clusterArn.clear();
    blank.secretArn.clear();
    blank.database.clear();
    RDSDataService blankService(blank, client);
    ASSERT_TRUE(awaitTask(blankService.executeRaw(QStringLiteral("select 1"))).ok());

    const auto requests = client->requests();
    ASSERT_EQ(requests.size(), 3u);
    const auto& page = requests[0];
    EXPECT_EQ(page.resourceArn, utf8(profile().clusterArn));
    EXPECT_EQ(page.secretArn, utf8(profile().secretArn));
    EXPECT_EQ(page.database, std::optional<std::string>("app"));
    EXPECT_EQ(page.sql, std::optional<std::string>(
                            "SELECT * FROM (select n from t) AS _trnwk_page LIMIT 11 OFFSET 0"));
    EXPECT_EQ(page.includeResultMetadata, std::optional<bool>(true));
    EXPECT_EQ(page.continueAfterTimeout, std::optional<bool>(false));
    const auto& raw = requests[1];
    EXPECT_EQ(raw.sql, std::optional<std::string>(" select n from t; "));
    EXPECT_EQ(raw.includeResultMetadata, std::optional<bool>(false));
    EXPECT_EQ(raw.continueAfterTimeout, std::optional<bool>(false));
    // Empty profile fields are still sent, as empty texts.
    EXPECT_EQ(requests[2].resourceArn, std::optional<std::string>(""));
    EXPECT_EQ(requests[2].secretArn, std::optional<std::string>(""));
    EXPECT_EQ(requests[2].database, std::optional<std::string>(""));
}

TEST(ServiceWithDouble, TwoCallsInFlightBothComplete) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(3)});
    RDSDataService service(profile(), client);
    client->closeGate();
    auto first = service.runPage(QStringLiteral("select n from t"), 0, 2);
    auto second = service.executeRaw(QStringLiteral("select n from t"));
    // Both requests are on worker threads at the same time.
    client->waitForHeldCalls(2);
    client->openGate();
    const auto page = awaitTask(std::move(first));
    const auto rows = awaitTask(std::move(second));
    ASSERT_TRUE(page.ok());
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(page.value->result.rows.size(), 2);
    EXPECT_TRUE(page.value->hasMore);
    EXPECT_EQ(rows.value->size(), 3);
}

TEST(ServiceWithDouble, ServiceDroppedMidCallLeavesTheCallIntact) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(2)});
    auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    client->reportDestructionTo(destroyedOn);
    std::weak_ptr<ScriptedClient> watch = client;
    auto service = std::make_unique<RDSDataService>(profile(), client);
    client->closeGate();
    auto columnsTask = service->loadColumns(QStringLiteral("public"), QStringLiteral("t"));
    auto pageTask = service->runPage(QStringLiteral("select n from t"), 0, 10);
    client->waitForHeldCalls(2);

    // Drop every reference but the ones the calls in flight hold.
    ScriptedClient* raw = client.get();
    service.reset();
    client.reset();
    EXPECT_FALSE(watch.expired());
    raw->openGate();

    // The columns load still runs its second statement after the service is gone.
    const auto columns = awaitTask(std::move(columnsTask));
    const auto page = awaitTask(std::move(pageTask));
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.value->result.rows.size(), 2);
    ASSERT_TRUE(columns.ok());
    // Once the calls are over nothing keeps the client.
    EXPECT_TRUE(watch.expired());
    EXPECT_NE(destroyedOn->load(), nullptr);
}

TEST(ServiceWithDouble, ClientOfADroppedServiceEndsOnTheGuiThread) {
    for (bool raw : {false, true}) {
        auto client = std::make_shared<ScriptedClient>(
            std::vector<client::ExecuteStatementOutcome>{recordsOf(1)});
        auto destroyedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        client->reportDestructionTo(destroyedOn);
        auto service = std::make_unique<RDSDataService>(profile(), client);
        client->closeGate();
        auto task = raw ? service->executeRaw(QStringLiteral("select 1"))
                              .then([](const QList<QList<CellValue>>&) { return QueryPage(); })
                        : service->runPage(QStringLiteral("select 1"), 0, 10);
        client->waitForHeldCalls(1);
        ScriptedClient* held = client.get();
        service.reset();
        client.reset();
        held->openGate();
        ASSERT_TRUE(awaitTask(std::move(task)).ok());
        // The worker let go of its copy before the reply was reported, so the client ended
        // with the reply, here, and not on the worker thread.
        EXPECT_EQ(destroyedOn->load(), QThread::currentThread()) << raw;
    }
}

TEST(ServiceWithDouble, DroppedTaskAndServiceDoNotCrash) {
    auto client = std::make_shared<ScriptedClient>(
        std::vector<client::ExecuteStatementOutcome>{recordsOf(2)});
    auto service = std::make_unique<RDSDataService>(profile(), client);
    client->closeGate();
    {
        // Started and not kept, as a fire-and-forget task of the workspace.
        auto task = service->runPage(QStringLiteral("select n from t"), 0, 10);
    }
    client->waitForHeldCalls(1);
    service.reset();
    client->openGate();
    RDSDataService next(profile(), client);
    EXPECT_TRUE(awaitTask(next.executeRaw(QStringLiteral("select 1"))).ok());
    // The dropped task ran to its end and let go of the client: only this test and `next`
    // still hold it.
    EXPECT_TRUE(testing::spinUntil([&] { return client.use_count() == 2; }));
}

}  // namespace
}  // namespace tarnwick
