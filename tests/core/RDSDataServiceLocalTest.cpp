// The query service against real PostgreSQL through the local Data API endpoint: the service is
// built from a profile and its secrets exactly as the workspace builds it, and reaches the
// endpoint through AWS_ENDPOINT_URL_RDS_DATA.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <string>

#include "LocalDataApi.h"
#include "LocalProfile.h"
#include "QtTestSupport.h"
#include "RDSDataServiceTestSupport.h"
#include "core/RDSDataService.h"
#include "core/SchemaQueries.h"
#include "core/StatementText.h"

namespace tarnwick {
namespace {

using testing::awaitTask;
using testing::LocalDataApi;
using testing::profileFor;
using testing::qs;

using testing::utf8;

// Points the service at the endpoint only when the start succeeded. On failure it returns null,
// and callers report lastStartError.
std::unique_ptr<LocalDataApi> startApi(const LocalDataApi::Options& options = {}) {
    auto api = LocalDataApi::start(options);
    if (api)
        qputenv("AWS_ENDPOINT_URL_RDS_DATA", QByteArray::fromStdString(api->endpointUrl));
    return api;
}

class ServiceLocal : public ::testing::Test {
protected:
    void SetUp() override {
        api_ = startApi();
        ASSERT_TRUE(api_) << LocalDataApi::lastStartError();
        // Built with no session token, which the default endpoint expects.
        service_ = std::make_unique<RDSDataService>(profileFor(*api_), qs(api_->secretAccessKey),
                                                    std::nullopt);
    }

    std::string lastSql() const {
        const auto sql = api_->receivedSql();
        return sql.empty() ? std::string("<none>") : sql.back();
    }

    std::unique_ptr<LocalDataApi> api_;
    std::unique_ptr<RDSDataService> service_;
};

// Collects the first cell of each row as an integer, in row order.
std::vector<qint64> intsOfFirstColumn(const QueryPage& page) {
    std::vector<qint64> values;
    for (const auto& row : page.result.rows)
        values.push_back(row.cells.at(0).intValue());
    return values;
}

TEST_F(ServiceLocal, PagesARowReturningStatement) {
    // 450 rows make three pages of 200: full, full, then 50.
    api_->execAdminSql("CREATE TABLE t (n int); INSERT INTO t SELECT generate_series(1, 450)");

    // The trailing ";  " is stripped before wrapping. LIMIT is pageSize + 1 = 201 and OFFSET is
    // page × pageSize = 0.
    const auto first =
        awaitTask(service_->runPage(QStringLiteral("select n from t order by n ;  "), 0, 200));
    ASSERT_TRUE(first.ok()) << utf8(*first.error);
    EXPECT_EQ(lastSql(),
              "SELECT * FROM (select n from t order by n) AS _trnwk_page LIMIT 201 OFFSET 0");
    const QueryPage& p0 = *first.value;
    EXPECT_TRUE(p0.isPaginated);
    // A 201st row came back, so more rows exist; only 200 are kept.
    EXPECT_TRUE(p0.hasMore);
    EXPECT_EQ(p0.page, 0);
    EXPECT_EQ(p0.pageSize, 200);
    ASSERT_EQ(p0.result.rows.size(), 200);
    EXPECT_EQ(intsOfFirstColumn(p0).front(), 1);
    EXPECT_EQ(intsOfFirstColumn(p0).back(), 200);
    ASSERT_EQ(p0.result.columns.size(), 1);
    EXPECT_EQ(utf8(p0.result.columns[0].name), "n");
    EXPECT_TRUE(p0.result.columns[0].typeName.has_value());

    const auto third =
        awaitTask(service_->runPage(QStringLiteral("select n from t order by n"), 2, 200));
    ASSERT_TRUE(third.ok()) << utf8(*third.error);
    EXPECT_EQ(lastSql(),
              "SELECT * FROM (select n from t order by n) AS _trnwk_page LIMIT 201 OFFSET 400");
    EXPECT_EQ(third.value->page, 2);
    EXPECT_FALSE(third.value->hasMore);
    ASSERT_EQ(third.value->result.rows.size(), 50);
    EXPECT_EQ(intsOfFirstColumn(*third.value).front(), 401);
    EXPECT_EQ(intsOfFirstColumn(*third.value).back(), 450);
    // Every fetch builds new identities.
    EXPECT_NE(p0.result.columns[0].id, third.value->result.columns[0].id);
}

TEST_F(ServiceLocal, OneRecordMoreThanThePageSizeOnlyTellsThatMoreExist) {
    struct Case {
        int records;
        qsizetype rows;
        bool hasMore;
    };
    // 201 records give 200 rows and hasMore; exactly 200 give no more; 0 records still give the
    // one column.
    for (const Case c : {Case{201, 200, true}, Case{200, 200, false}, Case{0, 0, false}}) {
        const auto page = awaitTask(service_->runPage(
            QStringLiteral("SELECT g AS n FROM generate_series(1, %1) AS g").arg(c.records), 0,
            200));
        ASSERT_TRUE(page.ok()) << utf8(*page.error);
        EXPECT_EQ(page.value->result.rows.size(), c.rows) << c.records;
        EXPECT_EQ(page.value->hasMore, c.hasMore) << c.records;
        EXPECT_EQ(page.value->result.columns.size(), 1) << c.records;
    }
}

TEST_F(ServiceLocal, StatementsThatCannotBeWrappedAreSentAsNormalisedAndNeverCut) {
    api_->execAdminSql("CREATE TABLE t (n int); INSERT INTO t SELECT generate_series(1, 300)");
    // A leading comment, a parenthesised query and SHOW statements are not wrapped; each is sent
    // as normalizeStatement gives it.
    for (const char* sql : {"-- all of them\nselect n from t", "(select n from t)",
                            "  SHOW search_path ;", "show server_version_num"}) {
        const auto page = awaitTask(service_->runPage(QString::fromUtf8(sql), 0, 200));
        ASSERT_TRUE(page.ok()) << sql << ": " << utf8(*page.error);
        EXPECT_EQ(lastSql(), utf8(normalizeStatement(QString::fromUtf8(sql))));
        EXPECT_FALSE(page.value->isPaginated) << sql;
        EXPECT_FALSE(page.value->hasMore) << sql;
        EXPECT_FALSE(page.value->result.rows.isEmpty()) << sql;
    }
    const auto all = awaitTask(service_->runPage(QStringLiteral("(select n from t)"), 0, 200));
    // Not wrapped means not cut: all 300 rows come back although the page size is 200.
    EXPECT_EQ(all.value->result.rows.size(), 300);
}

TEST_F(ServiceLocal, UpdateReportsRecordsUpdatedWithoutAResultSet) {
    api_->execAdminSql("CREATE TABLE t (n int); INSERT INTO t SELECT generate_series(1, 10)");
    const auto page = awaitTask(
        service_->runPage(QStringLiteral("UPDATE t SET n = n + 100 WHERE n <= 5;\n"), 0, 200));
    ASSERT_TRUE(page.ok()) << utf8(*page.error);
    EXPECT_EQ(lastSql(), "UPDATE t SET n = n + 100 WHERE n <= 5");
    EXPECT_FALSE(page.value->isPaginated);
    EXPECT_FALSE(page.value->hasMore);
    // n <= 5 out of 1..10 matches 5 rows.
    EXPECT_EQ(page.value->numberOfRecordsUpdated, 5);
    EXPECT_TRUE(page.value->result.columns.isEmpty());
    EXPECT_TRUE(page.value->result.rows.isEmpty());
    // Checked outside the service that the five rows now hold values above 100.
    EXPECT_EQ(api_->queryAdminSql("SELECT count(*) FROM t WHERE n > 100").at(0).at(0), "5");
}

TEST_F(ServiceLocal, TrailingLineCommentDoesNotBreakTheWrapper) {
    const auto page =
        awaitTask(service_->runPage(QStringLiteral("select 1 as x -- the answer"), 0, 10));
    ASSERT_TRUE(page.ok()) << utf8(*page.error);
    // The wrapper puts a newline before ")", so the line comment cannot swallow the closing
    // parenthesis. LIMIT is 10 + 1 = 11.
    EXPECT_EQ(lastSql(),
              "SELECT * FROM (select 1 as x -- the answer\n) AS _trnwk_page LIMIT 11 OFFSET 0");
    ASSERT_EQ(page.value->result.rows.size(), 1);
    EXPECT_EQ(page.value->result.rows[0].cells.at(0), CellValue::integer(1));
}

TEST_F(ServiceLocal, EmptyStatementSendsNothing) {
    // Each text is empty once normalised, so the service answers with its own text.
    for (const char* sql : {";", " \n\t ", "; ;"}) {
        const auto page = awaitTask(service_->runPage(QString::fromUtf8(sql), 0, 200));
        EXPECT_EQ(page.error,
                  std::optional<QString>(QStringLiteral("Enter a SQL statement to run.")));
    }
    // No request reached the endpoint for any of the three.
    EXPECT_EQ(api_->callCount(), 0);
}

TEST_F(ServiceLocal, FieldsBecomeCells) {
    const auto page = awaitTask(service_->runPage(
        QStringLiteral("SELECT true AS b, 42::int8 AS i, 2.5::float8 AS d, 'gr\u00FC\u00DF' AS s, "
                       "'\\x00ff10'::bytea AS bin, NULL::int AS nothing, ARRAY[1, 2, 3] AS ints, "
                       "ARRAY['a\"b', NULL, 'c\\d']::text[] AS texts, ARRAY[true, false] AS bools, "
                       "ARRAY[1.5, 0.1]::float8[] AS reals, 'NULL' AS word, 7 AS \"?column?\""),
        0, 10));
    ASSERT_TRUE(page.ok()) << utf8(*page.error);
    ASSERT_EQ(page.value->result.rows.size(), 1);
    const auto& cells = page.value->result.rows[0].cells;
    // Twelve selected expressions give twelve cells in select order.
    ASSERT_EQ(cells.size(), 12);
    EXPECT_EQ(cells[0], CellValue::boolean(true));
    EXPECT_EQ(cells[1], CellValue::integer(42));
    EXPECT_EQ(cells[2], CellValue::real(2.5));
    EXPECT_EQ(cells[3], CellValue::string(QStringLiteral("gr\u00FC\u00DF")));
    EXPECT_EQ(cells[4], CellValue::blob(QByteArray("\x00\xff\x10", 3)));
    EXPECT_TRUE(cells[5].isNull());
    // Arrays of every element kind arrive as "other" text, with inner quotes and backslashes
    // escaped.
    EXPECT_EQ(cells[6], CellValue::other(QStringLiteral("longvalues([1, 2, 3])")));
    EXPECT_EQ(cells[7],
              CellValue::other(QStringLiteral("stringvalues([\"a\\\"b\", null, \"c\\\\d\"])")));
    EXPECT_EQ(cells[8], CellValue::other(QStringLiteral("booleanvalues([true, false])")));
    EXPECT_EQ(cells[9], CellValue::other(QStringLiteral("doublevalues([1.5, 0.1])")));
    // The word 'NULL' stays a string; only a real SQL NULL gives a null cell.
    EXPECT_EQ(cells[10], CellValue::string(QStringLiteral("NULL")));

    QStringList names;
    for (const auto& column : page.value->result.columns)
        names << column.name;
    // Names come as the database gives them, "?column?" included.
    EXPECT_EQ(names, (QStringList{"b", "i", "d", "s", "bin", "nothing", "ints", "texts", "bools",
                                  "reals", "word", "?column?"}));
}

TEST_F(ServiceLocal, ExecuteRawSendsTheTextAsItIs) {
    const QString sql = QStringLiteral("  SELECT g, g * 2 FROM generate_series(1, 3) AS g;");
    const auto rows = awaitTask(service_->executeRaw(sql));
    ASSERT_TRUE(rows.ok()) << utf8(*rows.error);
    // Leading spaces and the trailing ";" are kept: executeRaw does not normalise.
    EXPECT_EQ(lastSql(), utf8(sql));
    ASSERT_EQ(rows.value->size(), 3);
    // Rows are plain lists of cells; the third row of g, g * 2 is (3, 6).
    EXPECT_EQ(rows.value->at(2), (QList<CellValue>{CellValue::integer(3), CellValue::integer(6)}));

    // A statement without a result set gives no rows.
    api_->execAdminSql("CREATE TABLE t (n int)");
    const auto none = awaitTask(service_->executeRaw(QStringLiteral("INSERT INTO t VALUES (1)")));
    ASSERT_TRUE(none.ok()) << utf8(*none.error);
    EXPECT_TRUE(none.value->isEmpty());
}

TEST_F(ServiceLocal, ServiceErrorsBecomeTheirTexts) {
    // The database's own rejection comes back as a database error with PostgreSQL's text.
    const auto bad =
        awaitTask(service_->runPage(QStringLiteral("select * from no_such_table"), 0, 200));
    ASSERT_TRUE(bad.error.has_value());
    // A real rejection by PostgreSQL, not an injected one.
    EXPECT_TRUE(bad.error->startsWith(QStringLiteral("Database error: "))) << utf8(*bad.error);
    EXPECT_TRUE(bad.error->contains(QStringLiteral("no_such_table"))) << utf8(*bad.error);

    struct Case {
        const char* code;
        std::optional<std::string> message;
        const char* text;
    };
    // Without a message, a code gets its fixed sentence; with one, it gets its prefix plus the
    // message. The empty DatabaseErrorException message leaves only the prefix.
    const Case cases[] = {
        {"ForbiddenException", std::nullopt,
         "Forbidden: credentials are invalid or the Data API is not accessible."},
        {"ForbiddenException", "nope", "Forbidden: nope"},
        {"AccessDeniedException", std::nullopt,
         "Access denied: the IAM identity lacks rds-data permissions."},
        {"NotFoundException", "no such cluster", "Not found: no such cluster"},
        {"SecretsErrorException", std::nullopt,
         "Secrets Manager error: check the secret ARN and its permissions."},
        {"HttpEndpointNotEnabledException", std::nullopt,
         "The RDS Data API (HTTP endpoint) is not enabled on this cluster. "},
        {"DatabaseErrorException", "", "Database error: "},
        {"StatementTimeoutException", "took too long", "Statement timed out: took too long"},
    };
    for (const Case& c : cases) {
        // Each injected fault is used by the one call that follows it.
        api_->injectError(c.code, c.message);
        const auto outcome = awaitTask(service_->executeRaw(QStringLiteral("select 1")));
        EXPECT_EQ(outcome.error, std::optional<QString>(QString::fromUtf8(c.text))) << c.code;
    }
    // Faults are used up: the next call succeeds.
    EXPECT_TRUE(awaitTask(service_->executeRaw(QStringLiteral("select 1"))).ok());
}

// The "Position: N" of a message, or -1.
qint64 positionIn(const QString& message) {
    // "Position: " is 10 characters, so the digits start at at + 10. For "... Position: 8" this
    // gives 8.
    const qsizetype at = message.indexOf(QStringLiteral("Position: "));
    if (at < 0)
        return -1;
    qsizetype end = at + 10;
    while (end < message.size() && message[end].isDigit())
        ++end;
    // No digits after the label gives an empty text, which toLongLong turns into 0.
    return message.mid(at + 10, end - at - 10).toLongLong();
}

TEST_F(ServiceLocal, ErrorPositionsPointIntoTheStatementAsTyped) {
    api_->execAdminSql("CREATE TABLE t (n int)");
    // PostgreSQL counts characters: "ü" is two bytes, "😀" four bytes and two UTF-16 units,
    // and each is one character.
    struct Case {
        QString sql;
        qint64 position;  // of "nosuch" in sql, counted in characters from 1
    };
    const Case cases[] = {
        {QStringLiteral("select nosuch from t"), 8},
        {QStringLiteral(" \n\t select n, nosuch from t ;\n"), 15},
        {QStringLiteral("select '\u00fc") + QString::fromUcs4(U"\U0001F600") +
             QStringLiteral("' as x, nosuch from t"),
         19},
    };
    for (const Case& c : cases) {
        const auto paged = awaitTask(service_->runPage(c.sql, 0, 200));
        ASSERT_TRUE(paged.error.has_value()) << utf8(c.sql);
        // Wrapped: the service must map the position back from the wrapper to the statement as
        // typed.
        EXPECT_TRUE(lastSql().starts_with("SELECT * FROM (")) << lastSql();
        EXPECT_EQ(positionIn(*paged.error), c.position) << utf8(*paged.error);
        // The same text sent as it is gets the same position from PostgreSQL itself.
        const auto raw = awaitTask(service_->executeRaw(c.sql));
        ASSERT_TRUE(raw.error.has_value()) << utf8(c.sql);
        EXPECT_EQ(positionIn(*raw.error), c.position) << utf8(*raw.error);
    }

    // A position in the wrapper after the statement lies outside what was typed: it stays.
    const QString unfinished = QStringLiteral("select n from t where");
    const auto wrapper = awaitTask(service_->runPage(unfinished, 0, 200));
    ASSERT_TRUE(wrapper.error.has_value());
    // The error falls on the wrapper's ")": "SELECT * FROM (" is 15 characters, plus 21 typed,
    // plus 1, gives 37. That lies past the typed text, so it is left unchanged.
    EXPECT_EQ(positionIn(*wrapper.error), 15 + unfinished.size() + 1) << utf8(*wrapper.error);
}

TEST(ServiceLocalCredentials, SessionTokenIsSentOnlyWhenNotEmpty) {
    {
        // The endpoint accepts no token at all: an empty token must not be sent.
        auto api = startApi();
        ASSERT_TRUE(api) << LocalDataApi::lastStartError();
        // An empty token must not be sent, or this endpoint, which wants none, would refuse the
        // call.
        RDSDataService service(profileFor(*api), qs(api->secretAccessKey), QString());
        const auto rows = awaitTask(service.executeRaw(QStringLiteral("SELECT 1")));
        ASSERT_TRUE(rows.ok()) << utf8(*rows.error);
        EXPECT_EQ(rows.value->at(0).at(0), CellValue::integer(1));

        RDSDataService withToken(profileFor(*api), qs(api->secretAccessKey), QStringLiteral("tok"));
        // A non-empty token is sent and refused by an endpoint that expects none.
        EXPECT_FALSE(awaitTask(withToken.executeRaw(QStringLiteral("SELECT 1"))).ok());
    }
    {
        LocalDataApi::Options options;
        options.sessionToken = "session-token-value";
        auto api = startApi(options);
        ASSERT_TRUE(api) << LocalDataApi::lastStartError();
        RDSDataService service(profileFor(*api), qs(api->secretAccessKey),
                               QStringLiteral("session-token-value"));
        EXPECT_TRUE(awaitTask(service.executeRaw(QStringLiteral("SELECT 1"))).ok());
        RDSDataService without(profileFor(*api), qs(api->secretAccessKey), std::nullopt);
        // No token at all is refused by an endpoint that requires one.
        EXPECT_FALSE(awaitTask(without.executeRaw(QStringLiteral("SELECT 1"))).ok());
    }
}

TEST_F(ServiceLocal, WrongSecretIsRefused) {
    // The signature is made with the wrong key, so the endpoint refuses the call with some
    // non-empty text.
    RDSDataService service(profileFor(*api_), QStringLiteral("not-the-secret"), std::nullopt);
    const auto rows = awaitTask(service.executeRaw(QStringLiteral("SELECT 1")));
    ASSERT_FALSE(rows.ok());
    EXPECT_FALSE(rows.error->isEmpty());
}

// --- Schema readers ----------------------------------------------------------------------------

const char* const kSchemaFixture = R"sql(
CREATE SCHEMA app;
CREATE SCHEMA "it's";
CREATE TABLE public.accounts (
    id bigserial PRIMARY KEY,
    email text NOT NULL,
    note text,
    created_at timestamptz DEFAULT now()
);
CREATE TABLE app.line_items (
    order_id int NOT NULL,
    line_no int NOT NULL,
    qty int NOT NULL DEFAULT 1,
    PRIMARY KEY (order_id, line_no)
);
CREATE VIEW app.big_orders AS SELECT order_id FROM app.line_items WHERE qty > 10;
CREATE TABLE app."o'brien" (id int PRIMARY KEY, "it's" text);
CREATE TABLE "it's"."o'brien" (y text NOT NULL);
CREATE TABLE "it's"."q""uote" (k text PRIMARY KEY, v int);
CREATE VIEW "it's".v AS SELECT k FROM "it's"."q""uote";
CREATE FUNCTION app.add(a int, b int) RETURNS int LANGUAGE sql AS $$ SELECT a + b $$;
CREATE FUNCTION app.add(a text, b text) RETURNS text LANGUAGE sql AS $$ SELECT a || b $$;
CREATE PROCEDURE app.touch() LANGUAGE sql AS $$ SELECT 1 $$;
CREATE FUNCTION "it's".f() RETURNS boolean LANGUAGE sql AS $$ SELECT true $$;
)sql";

class ServiceSchemaLocal : public ServiceLocal {
protected:
    void SetUp() override {
        ServiceLocal::SetUp();
        ASSERT_NO_FATAL_FAILURE();
        api_->execAdminSql(kSchemaFixture);
        // Clears the record of received statements and the call count, so tests see only their own
        // calls.
        api_->resetCalls();
    }
};

TEST_F(ServiceSchemaLocal, TablesAndViewsOfUserSchemasInOrder) {
    const auto tables = awaitTask(service_->loadTables());
    ASSERT_TRUE(tables.ok()) << utf8(*tables.error);
    // One statement per load, and exactly the text that tablesStatement() builds.
    EXPECT_EQ(api_->receivedSql(), std::vector<std::string>{utf8(tablesStatement())});
    const QList<DBTable> expected{
        {"app", "big_orders", "VIEW"},       {"app", "line_items", "BASE TABLE"},
        {"app", "o'brien", "BASE TABLE"},    {"it's", "o'brien", "BASE TABLE"},
        {"it's", "q\"uote", "BASE TABLE"},   {"it's", "v", "VIEW"},
        {"public", "accounts", "BASE TABLE"}};
    // Ordered by schema, then by name. Quoted names come back unquoted.
    EXPECT_EQ(*tables.value, expected);
}

TEST_F(ServiceSchemaLocal, FunctionsWithOverloadsAndProcedures) {
    const auto functions = awaitTask(service_->loadFunctions());
    ASSERT_TRUE(functions.ok()) << utf8(*functions.error);
    EXPECT_EQ(api_->receivedSql(), std::vector<std::string>{utf8(functionsStatement())});
    QList<DBFunction> got = *functions.value;
    // The two overloads of app.add come in no defined order between themselves.
    std::stable_sort(got.begin(), got.end(), [](const DBFunction& a, const DBFunction& b) {
        return std::make_tuple(a.schema, a.name, a.returnType.value_or(QString())) <
               std::make_tuple(b.schema, b.name, b.returnType.value_or(QString()));
    });
    const QList<DBFunction> expected{{"app", "add", QStringLiteral("integer")},
                                     {"app", "add", QStringLiteral("text")},
                                     {"app", "touch", std::nullopt},
                                     {"it's", "f", QStringLiteral("boolean")}};
    EXPECT_EQ(got, expected);
    // The two overloads differ only in return type, and their ids are equal.
    EXPECT_EQ(got[0].id(), got[1].id());
}

TEST_F(ServiceSchemaLocal, ColumnsWithDefaultsNullabilityAndKeys) {
    const auto accounts =
        awaitTask(service_->loadColumns(QStringLiteral("public"), QStringLiteral("accounts")));
    ASSERT_TRUE(accounts.ok()) << utf8(*accounts.error);
    const QList<DBColumn> expectedAccounts{
        {"id", "bigint", false, QStringLiteral("nextval('accounts_id_seq'::regclass)"), 1, true},
        {"email", "text", false, std::nullopt, 2, false},
        {"note", "text", true, std::nullopt, 3, false},
        {"created_at", "timestamp with time zone", true, QStringLiteral("now()"), 4, false}};
    EXPECT_EQ(*accounts.value, expectedAccounts);

    const auto items =
        awaitTask(service_->loadColumns(QStringLiteral("app"), QStringLiteral("line_items")));
    ASSERT_TRUE(items.ok()) << utf8(*items.error);
    const QList<DBColumn> expectedItems{{"order_id", "integer", false, std::nullopt, 1, true},
                                        {"line_no", "integer", false, std::nullopt, 2, true},
                                        {"qty", "integer", false, QStringLiteral("1"), 3, false}};
    EXPECT_EQ(*items.value, expectedItems);

    const auto view =
        awaitTask(service_->loadColumns(QStringLiteral("app"), QStringLiteral("big_orders")));
    ASSERT_TRUE(view.ok()) << utf8(*view.error);
    // A view column reports nullable and is never a key.
    EXPECT_EQ(*view.value,
              (QList<DBColumn>{{"order_id", "integer", true, std::nullopt, 1, false}}));

    const auto missing =
        awaitTask(service_->loadColumns(QStringLiteral("app"), QStringLiteral("nope")));
    ASSERT_TRUE(missing.ok()) << utf8(*missing.error);
    // An unknown table gives an empty list, not an error.
    EXPECT_TRUE(missing.value->isEmpty());
}

TEST_F(ServiceSchemaLocal, QuotesInNamesAreDoubledAndSchemasKeptApart) {
    const auto app =
        awaitTask(service_->loadColumns(QStringLiteral("app"), QStringLiteral("o'brien")));
    ASSERT_TRUE(app.ok()) << utf8(*app.error);
    // Two statements in order: the columns first, then the primary key.
    EXPECT_EQ(api_->receivedSql(),
              (std::vector<std::string>{
                  utf8(columnsStatement(QStringLiteral("app"), QStringLiteral("o'brien"))),
                  utf8(primaryKeyStatement(QStringLiteral("app"), QStringLiteral("o'brien")))}));
    // The single quote is doubled inside the SQL literal.
    EXPECT_NE(api_->receivedSql().at(0).find("table_name = 'o''brien'"), std::string::npos);
    EXPECT_EQ(*app.value, (QList<DBColumn>{{"id", "integer", false, std::nullopt, 1, true},
                                           {"it's", "text", true, std::nullopt, 2, false}}));

    const auto other =
        awaitTask(service_->loadColumns(QStringLiteral("it's"), QStringLiteral("o'brien")));
    ASSERT_TRUE(other.ok()) << utf8(*other.error);
    // The same table name in another schema gives that schema's columns only.
    EXPECT_EQ(*other.value, (QList<DBColumn>{{"y", "text", false, std::nullopt, 1, false}}));

    const auto quoted =
        awaitTask(service_->loadColumns(QStringLiteral("it's"), QStringLiteral("q\"uote")));
    ASSERT_TRUE(quoted.ok()) << utf8(*quoted.error);
    EXPECT_EQ(*quoted.value, (QList<DBColumn>{{"k", "text", false, std::nullopt, 1, true},
                                              {"v", "integer", true, std::nullopt, 2, false}}));
}

TEST_F(ServiceSchemaLocal, KeyStatementFailureFailsTheStructureLoad) {
    // The columns statement goes through; the key statement fails.
    const auto first =
        awaitTask(service_->loadColumns(QStringLiteral("app"), QStringLiteral("line_items")));
    ASSERT_TRUE(first.ok());
    api_->resetCalls();
    api_->injectStall(1);  // the first call (columns) only waits a moment, then runs
    api_->injectError("DatabaseErrorException", "keys are gone");
    const auto outcome =
        awaitTask(service_->loadColumns(QStringLiteral("app"), QStringLiteral("line_items")));
    // The columns statement succeeds and the key statement fails, and the whole load fails with
    // the key statement's text.
    EXPECT_EQ(outcome.error,
              std::optional<QString>(QStringLiteral("Database error: keys are gone")));
    // Both statements were sent.
    EXPECT_EQ(api_->callCount(), 2);
}

TEST_F(ServiceSchemaLocal, ColumnsStatementFailureSkipsTheKeyStatement) {
    api_->injectError("BadRequestException", "no");
    const auto outcome =
        awaitTask(service_->loadColumns(QStringLiteral("app"), QStringLiteral("line_items")));
    // BadRequestException maps to the "SQL / request error: " prefix.
    EXPECT_EQ(outcome.error, std::optional<QString>(QStringLiteral("SQL / request error: no")));
    // After the columns statement fails, the key statement is never sent.
    EXPECT_EQ(api_->callCount(), 1);
}

TEST_F(ServiceSchemaLocal, ReaderFailureCarriesTheServiceText) {
    api_->injectError("ForbiddenException");
    const auto tables = awaitTask(service_->loadTables());
    EXPECT_EQ(tables.error,
              std::optional<QString>(QStringLiteral(
                  "Forbidden: credentials are invalid or the Data API is not accessible.")));
    api_->injectError("BadRequestException", "bad");
    const auto functions = awaitTask(service_->loadFunctions());
    EXPECT_EQ(functions.error, std::optional<QString>(QStringLiteral("SQL / request error: bad")));
}

// --- Calls in flight ---------------------------------------------------------------------------

TEST_F(ServiceSchemaLocal, ContentAndStructureLoadTogether) {
    // Both calls start before either is awaited, as the table selection starts them.
    api_->injectStall(200, 2);
    auto content =
        service_->runPage(QStringLiteral("SELECT * FROM \"app\".\"line_items\""), 0, 200);
    auto structure = service_->loadColumns(QStringLiteral("app"), QStringLiteral("line_items"));
    const auto columns = awaitTask(std::move(structure));
    const auto page = awaitTask(std::move(content));
    ASSERT_TRUE(page.ok()) << utf8(*page.error);
    ASSERT_TRUE(columns.ok()) << utf8(*columns.error);
    EXPECT_EQ(page.value->result.columns.size(), 3);
    EXPECT_EQ(columns.value->size(), 3);
    // One page statement plus the columns and key statements.
    EXPECT_EQ(api_->callCount(), 3);
}

TEST_F(ServiceLocal, DroppingTheServiceMidCallIsSafe) {
    // Keeps the call in flight while the service is destroyed.
    api_->injectStall(300);
    auto task = service_->runPage(QStringLiteral("SELECT 'still here' AS s"), 0, 10);
    service_.reset();
    // The task finishes and carries its result even though the service that made it is gone.
    const auto page = awaitTask(std::move(task));
    ASSERT_TRUE(page.ok()) << utf8(*page.error);
    EXPECT_EQ(page.value->result.rows.at(0).cells.at(0),
              CellValue::string(QStringLiteral("still here")));
}

}  // namespace
}  // namespace tarnwick
