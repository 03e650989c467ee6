// The local Data API endpoint against the real PostgreSQL of the "postgres" fixture: value
// mapping, metadata, errors, authentication, limits, time-outs and fault injection.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <variant>

#include "LocalDataApi.h"
#include "SignedCall.h"
#include "client/DataApiClient.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;

// Fixture with one endpoint shared by every TEST_F. It holds an enum type and an orders table of
// two rows: ann with every column but note set, and bob with only customer. The metadata and error
// tests read these rows.
class LocalDataApiTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        api = LocalDataApi::start().release();
        if (api) {
            api->execAdminSql(
                "CREATE TYPE mood AS ENUM ('happy', 'sad');"
                "CREATE TABLE orders (id serial PRIMARY KEY, customer text NOT NULL, "
                "  amount numeric(10,2), tags text[], placed timestamptz, note varchar(20));"
                "INSERT INTO orders (customer, amount, tags, placed) VALUES "
                "  ('ann', 12.50, '{a,b}', '2024-05-06 07:08:09.123456+00'),"
                "  ('bob', NULL, NULL, NULL);");
        }
    }
    static void TearDownTestSuite() {
        delete api;
        api = nullptr;
    }
    // The endpoint is shared, so faults left by one test are cleared before the next one starts.
    void SetUp() override {
        ASSERT_NE(api, nullptr) << LocalDataApi::lastStartError();
        api->clearFaults();
    }

    static LocalDataApi* api;
};
LocalDataApi* LocalDataApiTest::api = nullptr;

// count(*) arrives as text in an optional cell, hence the dereference and stoll. at(0) throws if
// no row came back.
int64_t countRows(LocalDataApi& endpoint, const std::string& table) {
    return std::stoll(*endpoint.queryAdminSql("SELECT count(*) FROM " + table).at(0).at(0));
}

// to_regclass gives NULL for a missing relation, which comes back as an empty optional. The name
// is pasted into the SQL as it stands, so callers pass plain table names.
bool tableExists(LocalDataApi& endpoint, const std::string& table) {
    return endpoint.queryAdminSql("SELECT to_regclass('" + table + "')").at(0).at(0).has_value();
}

// Each expression is selected alone and must give one record of one field. Times keep
// milliseconds: 13:14:15.123456 becomes 13:14:15.123. timestamptz is shifted to UTC: 03:04:05.5+02
// becomes 01:04:05.5. NaN and infinities become strings, and one NaN in a float8 array turns every
// item into a string. char(3) keeps its padding, and the lower bound of '[0:1]={7,8}' is dropped.
TEST_F(LocalDataApiTest, MapsEachPostgresTypeToTheFieldTheServiceSends) {
    const struct {
        const char* expression;
        const char* field;
    } cases[] = {
        {"1::int2", R"({"longValue":1})"},
        {"'-2147483648'::int4", R"({"longValue":-2147483648})"},
        {"9007199254740993::int8", R"({"longValue":9007199254740993})"},
        {"1.5::float4", R"({"doubleValue":1.5})"},
        {"0.1::float8", R"({"doubleValue":0.1})"},
        {"'NaN'::float8", R"({"stringValue":"NaN"})"},
        {"'-Infinity'::float8", R"({"stringValue":"-Infinity"})"},
        {"true", R"({"booleanValue":true})"},
        {"'\\x00ff10'::bytea", R"({"blobValue":"AP8Q"})"},
        {"''::bytea", R"({"blobValue":""})"},
        {"123.4500::numeric", R"({"stringValue":"123.4500"})"},
        {"date '2024-02-29'", R"({"stringValue":"2024-02-29"})"},
        {"time '13:14:15.123456'", R"({"stringValue":"13:14:15.123"})"},
        {"timestamp '2024-01-02 03:04:05.987654'", R"({"stringValue":"2024-01-02 03:04:05.987"})"},
        {"timestamp '2024-01-02 03:04:05'", R"({"stringValue":"2024-01-02 03:04:05"})"},
        {"timestamptz '2024-01-02 03:04:05.5+02'", R"({"stringValue":"2024-01-02 01:04:05.5"})"},
        {"'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid",
         R"({"stringValue":"a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"})"},
        {R"('{"b":[1, 2]}'::json)", R"({"stringValue":"{\"b\":[1, 2]}"})"},
        {R"('{"b":[1,2]}'::jsonb)", R"({"stringValue":"{\"b\": [1, 2]}"})"},
        {"'héllo ✓'::text", R"({"stringValue":"héllo ✓"})"},
        {"'ab'::char(3)", R"({"stringValue":"ab "})"},
        {"interval '1 day 2 hours'", R"({"stringValue":"1 day 02:00:00"})"},
        {"'happy'::mood", R"({"stringValue":"happy"})"},
        {"NULL::int", R"({"isNull":true})"},
        {"ARRAY[1, NULL, 3]", R"({"arrayValue":{"longValues":[1,null,3]}})"},
        {"ARRAY[1.5, 2.25]::float8[]", R"({"arrayValue":{"doubleValues":[1.5,2.25]}})"},
        {"ARRAY[true, false]", R"({"arrayValue":{"booleanValues":[true,false]}})"},
        {R"(ARRAY['a', 'b,c', '"q"', 'x\y', NULL])",
         R"({"arrayValue":{"stringValues":["a","b,c","\"q\"","x\\y",null]}})"},
        {"ARRAY['NULL']", R"({"arrayValue":{"stringValues":["NULL"]}})"},
        {"'{}'::int[]", R"({"arrayValue":{"longValues":[]}})"},
        {"'[0:1]={7,8}'::int[]", R"({"arrayValue":{"longValues":[7,8]}})"},
        {"ARRAY[timestamp '2024-01-02 03:04:05.123456']",
         R"({"arrayValue":{"stringValues":["2024-01-02 03:04:05.123"]}})"},
        {"ARRAY[12.5::numeric]", R"({"arrayValue":{"stringValues":["12.5"]}})"},
        {"ARRAY['sad'::mood]", R"({"arrayValue":{"stringValues":["sad"]}})"},
        // Whole, signed-zero, huge and tiny doubles stay JSON doubles.
        {"2::float8", R"({"doubleValue":2.0})"},
        {"'-0'::float8", R"({"doubleValue":-0.0})"},
        {"1e15::float8", R"({"doubleValue":1e15})"},
        {"1.7976931348623157e308::float8", R"({"doubleValue":1.7976931348623157e308})"},
        {"'5e-324'::float8", R"({"doubleValue":5e-324})"},
        {"ARRAY[1, 2.5]::float8[]", R"({"arrayValue":{"doubleValues":[1.0,2.5]}})"},
        {"ARRAY[1, 'NaN']::float8[]", R"({"arrayValue":{"stringValues":["1","NaN"]}})"},
        // Quotes, backslashes and control characters are escaped; other text passes as UTF-8.
        {R"(E'q"\\ \t\n\x01\x1f\x7f')", R"({"stringValue":"q\"\\ \t\n\u0001\u001f\u007f"})"},
        {R"(U&'\+01F600 \00e9')", R"({"stringValue":"\ud83d\ude00 \u00e9"})"},
        {"'\\x22'::bytea", R"({"blobValue":"Ig=="})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        // Without the metadata flag, so the assertions further down expect no columnMetadata.
        const Reply reply = execute(*api, std::string("SELECT ") + c.expression);
        ASSERT_EQ(reply.status, 200) << reply.raw;
        // The whole records member is compared, so an extra row or column fails as well.
        EXPECT_EQ(reply.body["records"], json::array({json::array({json::parse(c.field)})}));
        // Equal numbers compare equal across integer and float: a double must also be written
        // as one (a reader may tell 2 from 2.0).
        const json& field = reply.body["records"][0][0];
        if (field.contains("doubleValue")) {
            EXPECT_TRUE(field["doubleValue"].is_number_float()) << reply.raw;
        }
        // The same float rule holds for array items: [1.0,2.5] must not come out as [1,2.5].
        if (field.contains("arrayValue") && field["arrayValue"].contains("doubleValues")) {
            for (const json& item : field["arrayValue"]["doubleValues"]) {
                EXPECT_TRUE(item.is_number_float()) << reply.raw;
            }
        }
        EXPECT_FALSE(reply.body.contains("columnMetadata"));
        // A SELECT always reports 0 updated records, so the member is present even then.
        EXPECT_EQ(reply.body["numberOfRecordsUpdated"], 0);
    }
}

// The whole result is refused, and the message names the column (grid) that caused it.
TEST_F(LocalDataApiTest, RefusesMultidimensionalArrays) {
    const Reply reply = execute(*api, "SELECT ARRAY[[1, 2], [3, 4]] AS grid");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.errorType, "UnsupportedResultException");
    EXPECT_NE(reply.body.value("message", "").find("grid"), std::string::npos) << reply.raw;
}

// The true flag asks for columnMetadata. The seven columns cover a serial key, a NOT NULL text, a
// numeric with scale, a text array, a timestamptz, a varchar(20) and a computed value.
TEST_F(LocalDataApiTest, DescribesColumnsOnlyWhenAskedTo) {
    const Reply reply = execute(
        *api, "SELECT id, customer, amount, tags, placed, note, 1 + 1 AS two FROM orders", true);
    ASSERT_EQ(reply.status, 200) << reply.raw;
    const json& columns = reply.body["columnMetadata"];
    ASSERT_EQ(columns.size(), 7u);
    // Compares only the keys given, so each call lists just what that column tests.
    const auto expect = [&](std::size_t i, const json& expected) {
        SCOPED_TRACE(columns[i].dump());
        for (const auto& [key, value] : expected.items()) {
            EXPECT_EQ(columns[i][key], value) << key;
        }
    };
    expect(0, {{"name", "id"},
               {"label", "id"},
               {"typeName", "int4"},
               {"type", 4},
               {"nullable", 0},
               {"isAutoIncrement", true},
               {"isSigned", true},
               {"schemaName", "public"},
               {"tableName", "orders"},
               {"precision", 10}});
    expect(1, {{"typeName", "text"},
               {"type", 12},
               {"nullable", 0},
               {"isCaseSensitive", true},
               {"isAutoIncrement", false},
               {"isSigned", false}});
    expect(2, {{"typeName", "numeric"},
               {"type", 2},
               {"nullable", 1},
               {"precision", 10},
               {"scale", 2},
               {"isSigned", true},
               {"isCaseSensitive", false}});
    // For an array, arrayBaseColumnType carries the element's type code, the same code text has in
    // column 1.
    expect(3, {{"typeName", "_text"}, {"type", 2003}, {"arrayBaseColumnType", 12}});
    expect(4, {{"typeName", "timestamptz"}, {"type", 93}});
    expect(5, {{"typeName", "varchar"}, {"type", 12}, {"precision", 20}});
    // A computed column: no table or schema, nullable 1, and the name comes from the AS alias.
    expect(6, {{"name", "two"},
               {"typeName", "int4"},
               {"tableName", ""},
               {"schemaName", ""},
               {"nullable", 1},
               {"isAutoIncrement", false}});
    // Every column carries these keys even where they do not apply, as the int4 id column's
    // precision 10 shows.
    for (const auto& column : columns) {
        for (const char* key : {"isCurrency", "arrayBaseColumnType", "scale", "precision"}) {
            EXPECT_TRUE(column.contains(key)) << key;
        }
    }
    // Metadata leaves the records unchanged: placed is still cut to milliseconds, and bob's NULL
    // amount stays isNull.
    EXPECT_EQ(reply.body["records"][0][4], json({{"stringValue", "2024-05-06 07:08:09.123"}}));
    EXPECT_EQ(reply.body["records"][1][2], json({{"isNull", true}}));

    // With the flag false, the columnMetadata member is absent, not empty.
    const Reply plain = execute(*api, "SELECT id FROM orders", false);
    ASSERT_EQ(plain.status, 200);
    EXPECT_FALSE(plain.body.contains("columnMetadata"));
    EXPECT_EQ(plain.body["records"].size(), 2u);
}

// The steps share one table in order, so each count depends on the steps before it. Five rows are
// inserted. The UPDATE changes 3, 4 and 5, giving 1, 2, 30, 40, 50. The DELETE of n<3 removes two
// rows. DDL reports 0. records appears only for the SELECT and the RETURNING insert.
TEST_F(LocalDataApiTest, ReportsRowsUpdatedForDataChangingStatementsOnly) {
    const struct {
        const char* sql;
        int updated;
        bool returnsRecords;
    } steps[] = {
        {"CREATE TABLE counted (n int)", 0, false},
        {"INSERT INTO counted SELECT generate_series(1, 5)", 5, false},
        {"UPDATE counted SET n = n * 10 WHERE n > 2", 3, false},
        {"SELECT * FROM counted", 0, true},
        {"DELETE FROM counted WHERE n < 3", 2, false},
        {"INSERT INTO counted VALUES (7), (8) RETURNING n", 2, true},
        {"DROP TABLE counted", 0, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sql);
        const Reply reply = execute(*api, step.sql);
        ASSERT_EQ(reply.status, 200) << reply.raw;
        EXPECT_EQ(reply.body["numberOfRecordsUpdated"], step.updated);
        EXPECT_EQ(reply.body.contains("records"), step.returnsRecords);
    }
}

TEST_F(LocalDataApiTest, SqlErrorsCarryPostgresMessageAndSqlState) {
    const struct {
        const char* sql;
        const char* message;
        const char* sqlState;
    } cases[] = {
        {"SELECT * FROM no_such_table", "relation \"no_such_table\" does not exist", "42P01"},
        {"SELEC 1", "syntax error at or near \"SELEC\"", "42601"},
        {"SELECT 1 / 0", "division by zero", "22012"},
        {"INSERT INTO orders (customer) VALUES (NULL)", "null value in column \"customer\"",
         "23502"},
    };
    // Each message starts with "ERROR: " and carries the SQLSTATE after "SQLState: ".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const Reply reply = execute(*api, c.sql);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.errorType, "DatabaseErrorException");
        const std::string message = reply.body.value("message", "");
        // rfind from position 0 tests a prefix: it returns 0 only when the message starts with
        // "ERROR: ".
        EXPECT_EQ(message.rfind("ERROR: ", 0), 0u) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find(std::string("SQLState: ") + c.sqlState), std::string::npos)
            << message;
    }
}

// The first statement would succeed on its own, so the missing table shows the call was refused
// before anything ran.
TEST_F(LocalDataApiTest, RefusesSeveralStatementsInOneCallAndRunsNoneOfThem) {
    const Reply reply =
        execute(*api, "CREATE TABLE first_of_two (x int); CREATE TABLE second (x int)");
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.errorType, "DatabaseErrorException");
    EXPECT_FALSE(tableExists(*api, "first_of_two"));
}

TEST_F(LocalDataApiTest, EveryCallCommitsOnItsOwnWithTheFixedSessionSettings) {
    api->execAdminSql("CREATE TABLE autocommit_check (n int)");
    // An open transaction or a changed session setting must not reach a later call, whichever
    // pooled connection it lands on.
    for (int i = 0; i < 3; ++i) {
        // Each BEGIN and SET is sent three times, so it can land on several pooled connections.
        ASSERT_EQ(execute(*api, "BEGIN").status, 200);
        ASSERT_EQ(execute(*api, "SET TimeZone = 'America/New_York'").status, 200);
        ASSERT_EQ(execute(*api, "SET DateStyle = 'German'").status, 200);
    }
    for (int i = 0; i < 3; ++i) {
        // Every INSERT must commit on its own, giving 3 rows through the admin connection. Each
        // timestamptz must still print in UTC with the ISO layout.
        ASSERT_EQ(execute(*api, "INSERT INTO autocommit_check VALUES (1)").status, 200);
        const Reply time = execute(*api, "SELECT timestamptz '2024-01-02 03:04:05+00'");
        EXPECT_EQ(time.body["records"][0][0], json({{"stringValue", "2024-01-02 03:04:05"}}));
    }
    EXPECT_EQ(countRows(*api, "autocommit_check"), 3);
}

// Runs on its own endpoint, so connections from other tests do not disturb the count.
// application_name picks out the endpoint's own backends.
TEST(LocalDataApiPrepared, TheFirstCallRunsOnTheConnectionOpenedAtStart) {
    auto api = LocalDataApi::start();
    ASSERT_NE(api, nullptr) << LocalDataApi::lastStartError();
    const auto backends = [&] {
        return api->queryAdminSql(
            "SELECT pid FROM pg_stat_activity WHERE datname = current_database() "
            "AND application_name = 'local-data-api'");
    };
    // Ready before anyone calls, and idle outside any transaction.
    const auto before = backends();
    ASSERT_EQ(before.size(), 1u);
    const Reply first = execute(*api, "SELECT pg_backend_pid(), current_setting('TimeZone')");
    ASSERT_EQ(first.status, 200) << first.raw;
    // The first call's pg_backend_pid is the one backend seen before it, so the call opened no new
    // connection. Its TimeZone is UTC.
    EXPECT_EQ(first.body["records"][0][0], json({{"longValue", std::stoll(*before[0][0])}}));
    EXPECT_EQ(first.body["records"][0][1], json({{"stringValue", "UTC"}}));
    // Afterwards the same single backend is still there and nothing else.
    EXPECT_EQ(backends(), before);
    // Every test that starts its own endpoint expects stop to report 0.
    EXPECT_EQ(api->stop(), 0);
}

TEST_F(LocalDataApiTest, AuthenticatesLikeTheService) {
    // Every rejected case sends this CREATE TABLE. If the table is missing afterwards, no badly
    // signed call reached the database.
    const std::string body = statement(*api, "CREATE TABLE made_by_bad_call (x int)").dump();
    // Starts from a default Signing and applies one change, so each case differs from a valid
    // signature in one way only.
    const auto withSigning = [](auto change) {
        Signing signing;
        change(signing);
        return signing;
    };
    const struct {
        const char* name;
        Signing signing;
        int status;
        const char* errorType;
        const char* messagePart;
    } cases[] = {
        {"no authorization", withSigning([](Signing& s) { s.authorization = false; }), 403,
         "MissingAuthenticationTokenException", "Missing Authentication Token"},
        {"unknown key id", withSigning([](Signing& s) { s.accessKeyId = "AKIAUNKNOWN000000000"; }),
         403, "UnrecognizedClientException", "security token"},
        {"wrong secret", withSigning([](Signing& s) { s.secretAccessKey = "not-the-secret"; }), 403,
         "InvalidSignatureException", "does not match"},
        {"body changed after signing",
         withSigning([&](Signing& s) { s.tamperedBody = body + " "; }), 403,
         "InvalidSignatureException", "does not match"},
        {"signed 20 minutes ago", withSigning([](Signing& s) { s.offsetSeconds = -20 * 60; }), 403,
         "InvalidSignatureException", "Signature expired"},
        {"signed 20 minutes ahead", withSigning([](Signing& s) { s.offsetSeconds = 20 * 60; }), 403,
         "InvalidSignatureException", "not yet current"},
        {"other service", withSigning([](Signing& s) { s.service = "rds"; }), 403,
         "InvalidSignatureException", "rds-data"},
        {"host not signed", withSigning([](Signing& s) { s.signedHeaders = {"x-amz-date"}; }), 403,
         "InvalidSignatureException", "host"},
        {"token the endpoint does not expect",
         withSigning([](Signing& s) { s.sessionToken = "some-token"; }), 403,
         "UnrecognizedClientException", "security token"},
    };
    // Starts the count at zero. Rejected calls are still counted, so the total must equal the
    // number of cases.
    api->resetCalls();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reply reply = send(*api, body, c.signing);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.errorType, c.errorType);
        EXPECT_NE(reply.body.value("message", "").find(c.messagePart), std::string::npos)
            << reply.raw;
    }
    EXPECT_FALSE(tableExists(*api, "made_by_bad_call"));
    EXPECT_EQ(api->callCount(), static_cast<int>(std::size(cases)));

    // Accepted: any region in the scope, more signed headers than needed, a clock 10 min off.
    const Signing accepted[] = {
        withSigning([](Signing& s) { s.region = "ap-southeast-2"; }),
        withSigning([](Signing& s) { s.signContentType = true; }),
        withSigning([](Signing& s) { s.offsetSeconds = -10 * 60; }),
        withSigning([](Signing& s) { s.offsetSeconds = 10 * 60; }),
    };
    // Clocks 10 minutes off are accepted here, while the 20-minute cases above are refused.
    for (const auto& signing : accepted) {
        const Reply reply = send(*api, statement(*api, "SELECT 1").dump(), signing);
        EXPECT_EQ(reply.status, 200) << reply.raw;
    }
}

// Runs on its own endpoint with a session token; a call must carry exactly that token.
TEST(LocalDataApiSessionToken, RequiresTheConfiguredTokenExactly) {
    LocalDataApi::Options options;
    options.sessionToken = "session-token-for-tests";
    auto api = LocalDataApi::start(options);
    ASSERT_NE(api, nullptr) << LocalDataApi::lastStartError();
    const std::string body = statement(*api, "SELECT 1").dump();

    // The default signing sends the endpoint's configured token and is accepted; another token is
    // refused.
    EXPECT_EQ(send(*api, body).status, 200);
    Signing wrong;
    wrong.sessionToken = "another-token";
    EXPECT_EQ(send(*api, body, wrong).errorType, "UnrecognizedClientException");

    // Signed without any token header at all.
    auto bare = std::move(api->sessionToken);
    // A moved-from optional still holds a value, so reset is what empties it and makes the call go
    // out without a token header. The next lines put the token back before stop.
    api->sessionToken.reset();
    const Reply missing = send(*api, body);
    EXPECT_EQ(missing.status, 403);
    EXPECT_EQ(missing.errorType, "UnrecognizedClientException");
    api->sessionToken = bare;
    EXPECT_EQ(api->stop(), 0);
}

TEST_F(LocalDataApiTest, AnswersMalformedRequestsWithTheServiceErrors) {
    const json good = statement(*api, "SELECT 1");
    // Copies a valid body with one member replaced. A discarded json value means "erase the
    // member", which works because parsing never yields a discarded value.
    const auto changed = [&](const char* member, const json& value) {
        json body = good;
        if (value.is_discarded()) {
            body.erase(member);
        } else {
            body[member] = value;
        }
        return body.dump();
    };
    const json removed(json::value_t::discarded);
    const struct {
        std::string body;
        int status;
        const char* errorType;
        const char* messagePart;
    } cases[] = {
        {"{not json", 400, "BadRequestException", "json"},
        {"[1, 2]", 400, "BadRequestException", "json"},
        {changed("sql", removed), 400, "BadRequestException", "'sql'"},
        {changed("sql", 5), 400, "BadRequestException", "'sql'"},
        {changed("resourceArn", removed), 400, "BadRequestException", "'resourceArn'"},
        {changed("secretArn", nullptr), 400, "BadRequestException", "'secretArn'"},
        {changed("includeResultMetadata", "yes"), 400, "BadRequestException",
         "'includeResultMetadata'"},
        {changed("database", json::array()), 400, "BadRequestException", "'database'"},
        {changed("resourceArn", "arn:aws:rds:us-east-1:123456789012:cluster:other"), 404,
         "NotFoundException", "cluster:other"},
        {changed("secretArn", "arn:aws:secretsmanager:us-east-1:123456789012:secret:other"), 400,
         "SecretsErrorException", "secret:other"},
        {changed("database", "no_such_database"), 400, "BadRequestException",
         "database \"no_such_database\" does not exist"},
        {changed("transactionId", "tx-1"), 404, "NotFoundException", "tx-1"},
        {changed("parameters", json::array({{{"name", "a"}}})), 400, "BadRequestException",
         "parameters"},
    };
    // Each body is sent as it stands; the message must name the offending member or resource.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const Reply reply = send(*api, c.body);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.errorType, c.errorType);
        EXPECT_NE(reply.body.value("message", "").find(c.messagePart), std::string::npos)
            << reply.raw;
    }
    // No database member: the login's default database.
    EXPECT_EQ(send(*api, changed("database", removed)).status, 200);
}

// Uses a raw HTTP client with no signing. Every unknown route, /_admin ones included, must answer
// 404 UnknownOperationException with a JSON message.
TEST_F(LocalDataApiTest, UnknownRoutesAndOversizedBodiesGetJsonErrors) {
    httplib::Client http("127.0.0.1", api->port);
    for (const auto& path : {"/BatchExecute", "/", "/_admin/nothing"}) {
        auto result = http.Post(path, "{}", "application/json");
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        EXPECT_EQ(result->get_header_value("x-amzn-ErrorType"), "UnknownOperationException");
        EXPECT_TRUE(json::parse(result->body, nullptr, false).contains("message")) << result->body;
    }
    // A GET on the real path is unknown as well.
    auto get = http.Get("/Execute");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);

    // One byte over 4 MiB (4 194 305 bytes) gets 413 with an error type and a JSON message.
    const std::string huge(4 * 1024 * 1024 + 1, ' ');
    auto tooLarge = http.Post("/Execute", huge, "application/json");
    ASSERT_TRUE(tooLarge);
    EXPECT_EQ(tooLarge->status, 413);
    EXPECT_FALSE(tooLarge->get_header_value("x-amzn-ErrorType").empty());
    EXPECT_TRUE(json::parse(tooLarge->body, nullptr, false).contains("message"));

    // The endpoint still serves a normal call after refusing the oversized body.
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);
}

TEST_F(LocalDataApiTest, RefusesCopyAndNestedArraysAndServesTheNextCall) {
    const struct {
        const char* sql;
        const char* errorType;
        const char* message;
    } cases[] = {
        {"COPY (SELECT 1) TO STDOUT", "BadRequestException",
         "COPY to or from the client is not supported by the Data API"},
        {"SELECT ARRAY[[1, 2], [3, 4]] AS a", "UnsupportedResultException",
         "The result contains the unsupported data type _int4 (multidimensional array) in "
         "column a"},
    };
    // Each refusal must carry the exact message text, and a normal call must work right after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const Reply reply = execute(*api, c.sql);
        EXPECT_EQ(reply.status, 400) << reply.raw;
        EXPECT_EQ(reply.errorType, c.errorType);
        EXPECT_EQ(reply.body.value("message", ""), c.message);
        // The connection that ran it is either closed or clean again.
        EXPECT_EQ(execute(*api, "SELECT 1").status, 200);
    }
}

// The limit is 1 MiB of reply. 1000 rows of 1000 characters fit, 2000 rows do not. A single 1 048
// 576-character value is over the limit once the JSON around it is added.
TEST_F(LocalDataApiTest, RefusesRepliesOverOneMebibyte) {
    const struct {
        const char* sql;
        bool fits;
    } cases[] = {
        {"SELECT repeat('x', 1000) FROM generate_series(1, 1000)", true},
        {"SELECT repeat('x', 1048576)", false},
        {"SELECT repeat('x', 1000) FROM generate_series(1, 2000)", false},
        // 700 000 bytes: 1.4 MB of hex from PostgreSQL, 933 336 characters of base64.
        {"SELECT decode(repeat('ab', 700000), 'hex')", true},
        // Far too many rows: refused without reading them all.
        {"SELECT generate_series(1, 50000000)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const Reply reply = execute(*api, c.sql);
        if (c.fits) {
            EXPECT_EQ(reply.status, 200) << reply.raw.substr(0, 200);
            // A reply that fits must also be at most 1 MiB itself.
            EXPECT_LE(reply.raw.size(), 1024u * 1024u);
        } else {
            EXPECT_EQ(reply.status, 400);
            EXPECT_EQ(reply.errorType, "BadRequestException");
            EXPECT_EQ(reply.body.value("message", ""),
                      "Database returned more than the allowed response size limit");
        }
    }
}

// Runs on its own endpoint with a 300 ms statement time-out, so pg_sleep(2) runs past it.
TEST(LocalDataApiTimeout, StopsOrKeepsTheStatementAsContinueAfterTimeoutSays) {
    LocalDataApi::Options options;
    options.statementTimeoutMs = 300;
    auto api = LocalDataApi::start(options);
    ASSERT_NE(api, nullptr) << LocalDataApi::lastStartError();
    api->execAdminSql("CREATE TABLE late (kept boolean)");

    // continueAfterTimeout false: the statement is cancelled before the error goes out.
    json body = statement(*api, "INSERT INTO late SELECT false FROM pg_sleep(2)");
    Reply reply = send(*api, body.dump());
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.errorType, "StatementTimeoutException");
    EXPECT_TRUE(reply.body.contains("message"));
    // The time-out reply also carries an integer dbConnectionId.
    EXPECT_TRUE(reply.body["dbConnectionId"].is_number_integer()) << reply.raw;
    // No row and no active INSERT show the statement was cancelled, not just abandoned.
    EXPECT_EQ(countRows(*api, "late"), 0);
    EXPECT_TRUE(api->queryAdminSql("SELECT 1 FROM pg_stat_activity WHERE query LIKE "
                                   "'INSERT INTO late%' AND state = 'active'")
                    .empty());
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);

    // continueAfterTimeout true: the call times out, the statement runs on to its end.
    body = statement(*api, "INSERT INTO late SELECT true FROM pg_sleep(0.6)");
    // With continueAfterTimeout set, the call still gets the time-out error.
    body["continueAfterTimeout"] = true;
    reply = send(*api, body.dump());
    EXPECT_EQ(reply.errorType, "StatementTimeoutException");
    // Polls up to 600 × 50 ms, 30 s in all, for the 0.6 s sleep to end and commit. The loop stops
    // at the first row.
    for (int i = 0; i < 600 && countRows(*api, "late") == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Exactly one row: the cancelled INSERT earlier left none.
    EXPECT_EQ(countRows(*api, "late"), 1);
    EXPECT_EQ(api->stop(), 0);
}

TEST_F(LocalDataApiTest, InjectedErrorsReplaceTheNextCallsThenCallsSucceed) {
    // A count of 2 replaces the next two calls, so the CREATE TABLE never runs. The third call
    // runs normally.
    api->injectError("ThrottlingException", "Rate exceeded", 2);
    for (int i = 0; i < 2; ++i) {
        const Reply reply = execute(*api, "CREATE TABLE not_while_throttled (x int)");
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.errorType, "ThrottlingException");
        EXPECT_EQ(reply.body, json({{"message", "Rate exceeded"}}));
    }
    EXPECT_FALSE(tableExists(*api, "not_while_throttled"));
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);

    const struct {
        const char* code;
        int status;
    } statuses[] = {
        {"ServiceUnavailableError", 503},         {"DatabaseUnavailableException", 504},
        {"InternalServerErrorException", 500},    {"DatabaseResumingException", 400},
        {"HttpEndpointNotEnabledException", 400}, {"ForbiddenException", 403},
        {"AccessDeniedException", 403},           {"StatementTimeoutException", 400},
    };
    for (const auto& s : statuses) {
        SCOPED_TRACE(s.code);
        // With no message or count, one call gets the code with its default status and an empty
        // body.
        api->injectError(s.code);
        const Reply reply = execute(*api, "SELECT 1");
        EXPECT_EQ(reply.status, s.status);
        EXPECT_EQ(reply.errorType, s.code);
        EXPECT_EQ(reply.body, json::object()) << "no message member when none was given";
    }
    // The fourth argument overrides the default status.
    api->injectError("BadRequestException", "custom", 1, 418);
    const Reply custom = execute(*api, "SELECT 1");
    EXPECT_EQ(custom.status, 418);
    EXPECT_EQ(custom.body, json({{"message", "custom"}}));
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);
}

TEST_F(LocalDataApiTest, StallsAndDroppedRepliesBehaveAsInjected) {
    // A 200 ms stall delays the reply but still answers it.
    api->injectStall(200);
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);

    // A dropped reply: the statement ran, the client gets a broken reply.
    api->injectDrop();
    const Reply dropped = execute(*api, "CREATE TABLE made_before_drop (x int)");
    EXPECT_NE(dropped.status, 200) << "a reply cut in half must not read as a success";
    EXPECT_TRUE(tableExists(*api, "made_before_drop"));
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);

    // clearFaults drops all five pending errors at once.
    api->injectError("ThrottlingException", std::nullopt, 5);
    api->clearFaults();
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);
}

// Builds the real client by hand against the endpoint. The first call creates the table and must
// succeed.
TEST_F(LocalDataApiTest, TheClientReportsADroppedReplyAsCutOffNotAsAnEmptyResult) {
    client::ClientConfig config;
    config.region = api->region;
    config.credentials.accessKeyId = api->accessKeyId;
    config.credentials.secretAccessKey = api->secretAccessKey;
    config.endpointOverride = api->endpointUrl;
    auto dataApi = client::DataApiClient::create(config);
    client::ExecuteStatementRequest request;
    request.resourceArn = api->clusterArn;
    request.secretArn = api->secretArn;
    request.database = api->database;
    request.sql = "CREATE TABLE made_before_cut (x int)";
    ASSERT_TRUE(std::holds_alternative<client::ExecuteStatementResponse>(
        dataApi->executeStatement(request)));

    // Resets the call count, so callCount can show the INSERT was sent once.
    api->resetCalls();
    api->injectDrop();
    request.sql = "INSERT INTO made_before_cut VALUES (1), (2)";
    const auto outcome = dataApi->executeStatement(request);
    const auto* error = std::get_if<client::ClientError>(&outcome);
    ASSERT_NE(error, nullptr) << "an INSERT whose reply was cut off must not read as a success";
    EXPECT_EQ(error->typeName, "ReplyCutOff");
    EXPECT_NE(error->description.find("the reply was cut off after "), std::string::npos)
        << error->description;
    // Both rows exist, so the statement ran even though its reply was cut.
    EXPECT_EQ(api->callCount(), 1) << "the statement ran; it must not be sent again";
    EXPECT_EQ(countRows(*api, "made_before_cut"), 2);
}

// Each call's SQL is logged byte for byte: whitespace, semicolon, comment and non-ASCII text.
// Calls answered by an injected error or refused as unsigned are logged too, five in all.
TEST_F(LocalDataApiTest, LogsEveryCallWithItsExactSql) {
    api->resetCalls();
    EXPECT_EQ(api->callCount(), 0);
    const std::string texts[] = {"SELECT 1", "  select\n2 ;", "SELECT 'ünï' -- comment"};
    for (const auto& text : texts) {
        execute(*api, text);
    }
    api->injectError("ThrottlingException");
    execute(*api, "SELECT 'throttled'");
    Signing unsigned_;
    unsigned_.authorization = false;
    send(*api, statement(*api, "SELECT 'unsigned'").dump(), unsigned_);

    EXPECT_EQ(api->callCount(), 5);
    EXPECT_EQ(api->receivedSql(),
              (std::vector<std::string>{texts[0], texts[1], texts[2], "SELECT 'throttled'",
                                        "SELECT 'unsigned'"}));
}

// Two endpoints at once each have their own database, fault queue and call count.
TEST_F(LocalDataApiTest, FaultsAndCallsStayWithTheirOwnEndpoint) {
    auto other = LocalDataApi::start();
    ASSERT_NE(other, nullptr) << LocalDataApi::lastStartError();
    api->injectError("ThrottlingException", std::nullopt, 3);
    EXPECT_EQ(execute(*other, "SELECT 1").status, 200);
    EXPECT_EQ(other->callCount(), 1);
    EXPECT_NE(other->database, api->database);
    api->clearFaults();

    // The admin routes answer only with the endpoint's admin token.
    httplib::Client http("127.0.0.1", api->port);
    // A POST without the admin token gets 403. The fault is not set either, since the next call
    // succeeds.
    auto result =
        http.Post("/_admin/fault", R"({"code":"ThrottlingException"})", "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);
    EXPECT_EQ(other->stop(), 0);
}

// Writes raw bytes to the endpoint and closes the socket without reading.
void sendRaw(int port, const std::string& bytes) {
    // A failed ASSERT returns from sendRaw only, and the calling test goes on.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// Sends four broken clients. One sends a body shorter than its Content-Length, one never finishes
// its headers, one sends bytes that are not HTTP, and one sends a bad chunk size. Each closes its
// socket, and the endpoint must still answer the next call.
TEST_F(LocalDataApiTest, SurvivesClientsThatBreakOffOrSendGarbage) {
    const std::string host = "Host: 127.0.0.1:" + std::to_string(api->port) + "\r\n";
    sendRaw(api->port,
            "POST /Execute HTTP/1.1\r\n" + host + "Content-Length: 5000\r\n\r\n{\"sql\": \"SELECT");
    sendRaw(api->port, "POST /Execute HTTP/1.1\r\n" + host);
    sendRaw(api->port, "\x16\x03\x01 not http at all\r\n\r\n");
    sendRaw(api->port,
            "POST /Execute HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\nZZZ\r\n");
    EXPECT_EQ(execute(*api, "SELECT 1").status, 200);
}

TEST_F(LocalDataApiTest, ServesManyCallsAtOnce) {
    api->execAdminSql("CREATE TABLE parallel_calls (n int)");
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    std::mutex failuresMutex;
    std::vector<std::string> failures;
    // 16 threads × 5 inserts give 80 calls, each with a distinct value t*10+i.
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                const Reply reply = execute(
                    *api, "INSERT INTO parallel_calls VALUES (" + std::to_string(t * 10 + i) + ")");
                if (reply.status == 200 && reply.body["numberOfRecordsUpdated"] == 1) {
                    ++ok;
                } else {
                    // Failures are collected under the mutex and reported on the main thread after
                    // every join.
                    std::lock_guard lock(failuresMutex);
                    failures.push_back(std::to_string(reply.status) + " " + reply.errorType + " " +
                                       reply.raw);
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ok.load(), 80);
    for (const auto& f : failures) {
        ADD_FAILURE() << "failed call: " << f;
    }
    // The admin count must match the 80 successful replies, so no insert was lost or doubled.
    EXPECT_EQ(countRows(*api, "parallel_calls"), 80);
}

TEST(LocalDataApiLifecycle, StopsCleanlyAfterWorkWithFaultsInFlight) {
    auto api = LocalDataApi::start();
    ASSERT_NE(api, nullptr) << LocalDataApi::lastStartError();
    // A dropped reply on the first call; the second call must succeed normally.
    api->injectDrop();
    execute(*api, "SELECT 1");
    EXPECT_EQ(execute(*api, "SELECT 2").status, 200);
    // A call still stalled when the endpoint stops must not hold it up or leak.
    api->injectStall(60'000);
    std::thread stalled([&] { execute(*api, "SELECT 3"); });
    // Waits for the third call to arrive, so its 60 s stall is in flight when stop runs.
    while (api->callCount() < 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // stop must return with the stalled call still pending, and join then waits for that call's
    // thread to finish.
    EXPECT_EQ(api->stop(), 0);
    stalled.join();
}

}  // namespace
}  // namespace tarnwick::testing
