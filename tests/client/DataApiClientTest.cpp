// The client against a loopback server: the request on the wire, retries, time-outs, broken
// connections, error replies, reply sizes, connection reuse and concurrent calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/DataApiClient.h"
#include "client/RetryPolicy.h"

using namespace tarnwick;
using namespace tarnwick::testing;
using client::ClientError;
using client::ExecuteStatementRequest;
using client::ExecuteStatementResponse;
using ::testing::HasSubstr;

namespace {

constexpr const char* kOkReply =
    R"({"records":[[{"longValue":1},{"stringValue":"a\u00e9"}]],)"
    R"("columnMetadata":[{"label":"n","name":"n","typeName":"int4"},{"name":"s"}],)"
    R"("numberOfRecordsUpdated":0})";

// All six members are set, so the exact body checks cover key order and how the booleans are
// written.
ExecuteStatementRequest sampleRequest(std::string sql = "SELECT 1") {
    ExecuteStatementRequest request;
    request.resourceArn = "arn:aws:rds:us-east-1:123456789012:cluster:c1";
    request.secretArn = "arn:aws:secretsmanager:us-east-1:123456789012:secret:s1";
    request.database = "postgres";
    request.sql = std::move(sql);
    request.includeResultMetadata = true;
    request.continueAfterTimeout = false;
    return request;
}

// Answers with the scripted actions in turn; the last one repeats.
FakeServer::Handler script(std::vector<FakeAction> actions) {
    // The handler is copied as a std::function, and these shared pointers make every copy use one
    // script and one counter. The counter is atomic, so concurrent requests still take distinct
    // indices.
    auto shared = std::make_shared<std::vector<FakeAction>>(std::move(actions));
    auto next = std::make_shared<std::atomic<std::size_t>>(0);
    return [shared, next](const FakeRequest&) {
        // With three actions, requests 1, 2 and 3 get actions 0, 1 and 2, and every later request
        // gets action 2. The action list must not be empty.
        const std::size_t index = std::min(next->fetch_add(1), shared->size() - 1);
        return (*shared)[index];
    };
}

// Copies out of the outcome, so the result may bind to a reference of the caller.
ClientError errorOf(const client::ExecuteStatementOutcome& outcome) {
    const auto* error = std::get_if<ClientError>(&outcome);
    EXPECT_NE(error, nullptr) << "the call succeeded";
    // A default ClientError lets the test go on after the failed expectation instead of crashing.
    return error != nullptr ? *error : ClientError{};
}

ExecuteStatementResponse replyOf(const client::ExecuteStatementOutcome& outcome) {
    const auto* reply = std::get_if<ExecuteStatementResponse>(&outcome);
    // When the call failed, the message includes the error's description, so the log shows why.
    EXPECT_NE(reply, nullptr) << "the call failed: "
                              << (reply == nullptr ? std::get<ClientError>(outcome).description
                                                   : "");
    return reply != nullptr ? *reply : ExecuteStatementResponse{};
}

// Every failure text is a finished sentence that names the host and keeps secrets out.
void expectGoodDescription(const ClientError& error, const std::string& host) {
    // SCOPED_TRACE shows the full description next to any failed check below it.
    SCOPED_TRACE(error.description);
    EXPECT_THAT(error.description, HasSubstr(host));
    // ASSERT stops before back(), which must not be called on an empty string.
    ASSERT_FALSE(error.description.empty());
    EXPECT_EQ(error.description.back(), '.');
    EXPECT_THAT(error.description, ::testing::Not(HasSubstr(kSecretKey)));
    EXPECT_THAT(error.description, ::testing::Not(HasSubstr(kToken)));
    // "hrottl" matches both Throttling and throttling, whatever the first letter's case. A failure
    // that is not a service error must never carry a throttling type name.
    EXPECT_THAT(error.typeName, ::testing::Not(HasSubstr("hrottl")));
}

std::string hostOf(const FakeServer& server) {
    // The loopback host always includes its port, because the port is never the scheme default.
    // This is the Host header form that gets signed.
    return "127.0.0.1:" + std::to_string(server.port());
}

}  // namespace

TEST(DataApiClient, SendsASignedExecuteStatementRequest) {
    for (bool withToken : {false, true}) {
        SCOPED_TRACE(withToken ? "with session token" : "without session token");
        FakeServer server(script({FakeAction::json(kOkReply)}));
        auto client = client::DataApiClient::create(loopbackConfig(server.url(), withToken));
        const auto outcome = client->executeStatement(sampleRequest("SELECT 'x'"));
        replyOf(outcome);

        const auto received = server.received();
        ASSERT_EQ(received.size(), 1u);
        const FakeRequest& request = received[0];
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/Execute");
        // The Host header must keep the port, since a signature over a host without it would not
        // match what the server saw.
        EXPECT_EQ(request.header("host"), hostOf(server));  // a non-default port is kept
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_THAT(request.header("user-agent"), ::testing::StartsWith("Tarnwick/"));
        // x-amz-date is in the basic form YYYYMMDDTHHMMSSZ, with no separators, in UTC.
        EXPECT_TRUE(std::regex_match(request.header("x-amz-date"), std::regex(R"(\d{8}T\d{6}Z)")));
        // The pattern is a version-4 UUID: the third group starts with 4, and the fourth starts
        // with a variant digit from 8 to b.
        EXPECT_TRUE(std::regex_match(
            request.header("amz-sdk-invocation-id"),
            std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
        // This call succeeded on its first attempt, out of a limit of three.
        EXPECT_EQ(request.header("amz-sdk-request"), "attempt=1; max=3");
        // No Expect header is sent, so the body goes out at once without waiting for a 100
        // Continue.
        EXPECT_FALSE(request.hasHeader("expect"));
        // The keys come out in the encoder's fixed order, with sql before database, not in the
        // order sampleRequest set them.
        EXPECT_EQ(request.body,
                  R"({"resourceArn":"arn:aws:rds:us-east-1:123456789012:cluster:c1",)"
                  R"("secretArn":"arn:aws:secretsmanager:us-east-1:123456789012:secret:s1",)"
                  R"("sql":"SELECT 'x'","database":"postgres","includeResultMetadata":true,)"
                  R"("continueAfterTimeout":false})");
        EXPECT_EQ(verifySignature(request, kSecretKey), "");
        const std::string authorization = request.header("authorization");
        // The credential scope ends region/service/aws4_request, and the service name is rds-data.
        EXPECT_THAT(authorization, HasSubstr("/us-east-1/rds-data/aws4_request"));
        if (withToken) {
            EXPECT_EQ(request.header("x-amz-security-token"), kToken);
            // SignedHeaders is sorted and separated by semicolons. The token header joins the list
            // only when a token is sent.
            EXPECT_THAT(
                authorization,
                HasSubstr("SignedHeaders=content-type;host;x-amz-date;x-amz-security-token,"));
        } else {
            EXPECT_FALSE(request.hasHeader("x-amz-security-token"));
            EXPECT_THAT(authorization, HasSubstr("SignedHeaders=content-type;host;x-amz-date,"));
        }
    }
}

TEST(DataApiClient, EmptySessionTokenIsNoToken) {
    FakeServer server(script({FakeAction::json("{}")}));
    auto config = loopbackConfig(server.url());
    // An empty token must count as no token, both for the header and for the signed header list.
    // That is why the signature still verifies.
    config.credentials.sessionToken = "";
    auto client = client::DataApiClient::create(config);
    replyOf(client->executeStatement(sampleRequest()));
    ASSERT_EQ(server.requests(), 1);
    EXPECT_FALSE(server.received()[0].hasHeader("x-amz-security-token"));
    EXPECT_EQ(verifySignature(server.received()[0], kSecretKey), "");
}

TEST(DataApiClient, UnsetMembersAreNotSent) {
    FakeServer server(script({FakeAction::json("{}")}));
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    ExecuteStatementRequest request;
    request.sql = "SELECT \"q\"\\\n\u00e9\u6f22";
    // const auto& extends the life of the temporary that replyOf returns by value.
    const auto& reply = replyOf(client->executeStatement(request));
    EXPECT_TRUE(reply.records.empty());
    EXPECT_TRUE(reply.columnMetadata.empty());
    EXPECT_EQ(reply.numberOfRecordsUpdated, 0);
    EXPECT_EQ(server.received().at(0).body, "{\"sql\":\"SELECT \\\"q\\\"\\\\\\n\u00e9\u6f22\"}");
}

TEST(DataApiClient, DecodesTheReply) {
    FakeServer server(script({FakeAction::json(kOkReply)}));
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    const auto& reply = replyOf(client->executeStatement(sampleRequest()));
    ASSERT_EQ(reply.records.size(), 1u);
    ASSERT_EQ(reply.records[0].size(), 2u);
    // longValue decodes to std::int64_t and stringValue to std::string. The escaped character
    // arrives as UTF-8.
    EXPECT_EQ(std::get<std::int64_t>(reply.records[0][0].value), 1);
    EXPECT_EQ(std::get<std::string>(reply.records[0][1].value), "a\u00e9");
    ASSERT_EQ(reply.columnMetadata.size(), 2u);
    EXPECT_EQ(reply.columnMetadata[0].typeName, "int4");
    // A label that is absent from the JSON stays an empty optional, not an empty string.
    EXPECT_FALSE(reply.columnMetadata[1].label.has_value());
}

// --- Retries --------------------------------------------------------------------------------

namespace {

// One retry scenario. expectedAttempts counts requests that reached the server. kind, code and
// httpStatus are checked only when succeeds is false, which is why their defaults do for the
// succeeding cases.
struct RetryCase {
    const char* name;
    std::vector<FakeAction> actions;
    int expectedAttempts;
    bool succeeds;
    ClientError::Kind kind = ClientError::Kind::Service;
    const char* code = "";
    int httpStatus = 0;
};

// An HTML error page has no JSON error code, so the client falls back to the status number as its
// code, for example "502".
FakeAction htmlError(int status, const char* reason) {
    FakeAction action;
    action.reply.status = status;
    action.reply.reason = reason;
    action.reply.headers = {{"Content-Type", "text/html"}};
    action.reply.body = "<html><body><h1>" + std::string(reason) + "</h1></body></html>";
    return action;
}

// This is an error reply whose JSON body is given raw, so each case controls which field names the
// code.
FakeAction bodyError(int status, std::string body) {
    FakeAction action = FakeAction::json(std::move(body), status);
    action.reply.reason = "Bad";
    return action;
}

std::vector<RetryCase> retryCases() {
    using Kind = FakeAction::Kind;
    const FakeAction ok = FakeAction::json(kOkReply);
    const FakeAction throttled = FakeAction::error(400, "ThrottlingException", "Rate exceeded");
    // The __type carries a namespace before '#'. The client matches only the part after it, here
    // DatabaseResumingException.
    const FakeAction resuming =
        bodyError(400, R"({"__type":"com.amazon.rdsdataservice#DatabaseResumingException",)"
                       R"("message":"The database is resuming"})");
    // Throttling codes and 503 are retried up to the attempt limit, and a resuming database goes
    // beyond it. A plain 500, 502, 504, RequestTimeout, BadRequestException, and any transport
    // failure after the request was sent get exactly one try.
    return {
        {"throttled twice, then answered", {throttled, throttled, ok}, 3, true},
        {"throttled every time",
         {throttled},
         3,
         false,
         ClientError::Kind::Service,
         "ThrottlingException",
         400},
        {"503 then answered",
         {FakeAction::error(503, "ServiceUnavailableError", "busy"), ok},
         2,
         true},
        {"HTML 503 then answered", {htmlError(503, "Service Unavailable"), ok}, 2, true},
        {"TransactionInProgressException is a throttling code",
         {FakeAction::error(400, "TransactionInProgressException", "wait"), ok},
         2,
         true},
        {"a resuming cluster answers after three tries",
         {resuming, resuming, resuming, ok},
         4,
         true},
        {"BadRequestException is tried once",
         {FakeAction::error(400, "BadRequestException", "syntax error"), ok},
         1,
         false,
         ClientError::Kind::Service,
         "BadRequestException",
         400},
        {"500 is tried once",
         {FakeAction::error(500, "InternalServerErrorException", "x"), ok},
         1,
         false,
         ClientError::Kind::Service,
         "InternalServerErrorException",
         500},
        {"InternalError is tried once",
         {bodyError(500, R"({"code":"InternalError"})"), ok},
         1,
         false,
         ClientError::Kind::Service,
         "InternalError",
         500},
        {"RequestTimeout is tried once",
         {bodyError(400, R"({"Code":"RequestTimeout"})"), ok},
         1,
         false,
         ClientError::Kind::Service,
         "RequestTimeout",
         400},
        {"HTML 502 is tried once",
         {htmlError(502, "Bad Gateway"), ok},
         1,
         false,
         ClientError::Kind::Service,
         "502",
         502},
        {"empty 504 is tried once",
         {bodyError(504, ""), ok},
         1,
         false,
         ClientError::Kind::Service,
         "504",
         504},
        {"a read time-out is tried once",
         {FakeAction::of(Kind::Stall), ok},
         1,
         false,
         ClientError::Kind::Timeout},
        {"a reset after the request is tried once",
         {FakeAction::of(Kind::Reset), ok},
         1,
         false,
         ClientError::Kind::Transport},
        {"a close without reply is tried once",
         {FakeAction::of(Kind::CloseWithoutReply), ok},
         1,
         false,
         ClientError::Kind::Transport},
        {"a truncated reply is tried once",
         {[] {
              // The reply is valid JSON, but the connection ends before all of it is sent. That
              // counts as a Transport error that keeps status 200 and has no code.
              FakeAction a = FakeAction::json(kOkReply);
              a.kind = Kind::Truncated;
              return a;
          }(),
          ok},
         1,
         false,
         ClientError::Kind::Transport,
         "",
         200},
    };
}

}  // namespace

TEST(DataApiClientRetries, EachBranch) {
    for (const RetryCase& c : retryCases()) {
        SCOPED_TRACE(c.name);
        FakeServer server(script(c.actions));
        auto client = client::DataApiClient::create(loopbackConfig(server.url()));
        const auto outcome = client->executeStatement(sampleRequest());
        // The server counts every request it read, so this number shows how many attempts went
        // out.
        EXPECT_EQ(server.requests(), c.expectedAttempts);
        if (c.succeeds) {
            EXPECT_EQ(replyOf(outcome).records.size(), 1u);
        } else {
            const ClientError error = errorOf(outcome);
            EXPECT_EQ(error.kind, c.kind) << error.description;
            EXPECT_EQ(error.code, c.code);
            EXPECT_EQ(error.httpStatus, c.httpStatus);
            // For service errors the typeName equals the code. Their descriptions need not follow
            // the wording that expectGoodDescription checks for the other kinds.
            if (error.kind == ClientError::Kind::Service) {
                EXPECT_EQ(error.typeName, error.code);
                EXPECT_THAT(error.description, HasSubstr(hostOf(server)));
                EXPECT_EQ(error.description.back(), '.');
            } else {
                expectGoodDescription(error, hostOf(server));
            }
        }
        // Every attempt of one call carries the same invocation id and counts itself.
        const auto received = server.received();
        // For the resuming case, requests 1 to 4 carry attempt=1 to attempt=4, each with max=3,
        // and all share the first request's invocation id. Each attempt is signed again, so each
        // must verify on its own.
        for (std::size_t i = 0; i < received.size(); ++i) {
            EXPECT_EQ(received[i].header("amz-sdk-invocation-id"),
                      received[0].header("amz-sdk-invocation-id"));
            // max is the configured limit, also in the longer retries of a resuming cluster.
            EXPECT_EQ(received[i].header("amz-sdk-request"),
                      "attempt=" + std::to_string(i + 1) + "; max=3");
            EXPECT_EQ(verifySignature(received[i], kSecretKey), "");
        }
    }
}

TEST(DataApiClientRetries, ThrottlingErrorKeepsItsTypeNameAndMessage) {
    // The server always throttles, so every one of the three attempts fails the same way.
    FakeServer server(script({FakeAction::error(400, "ThrottlingException", "Rate exceeded")}));
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(error.typeName, "ThrottlingException");
    EXPECT_EQ(error.message, "Rate exceeded");
    // The description names the host, the code, the HTTP status, the attempt count and the service
    // message, and ends with a full stop.
    EXPECT_EQ(error.description, "The request to " + hostOf(server) +
                                     " failed with ThrottlingException (HTTP 400) after 3 "
                                     "attempts: Rate exceeded.");
}

TEST(DataApiClientRetries, ReadTimeoutDescription) {
    FakeServer server(script({FakeAction::of(FakeAction::Kind::Stall)}));
    auto config = loopbackConfig(server.url());
    // With a 1000 ms read timeout, the description reads "1 second", in the singular.
    config.readTimeout = std::chrono::milliseconds(1'000);
    auto client = client::DataApiClient::create(config);
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(error.kind, ClientError::Kind::Timeout);
    // A read timeout is never retried, because the statement may already have run.
    EXPECT_EQ(error.description, "No reply from " + hostOf(server) + " within 1 second.");
    EXPECT_EQ(server.requests(), 1);
}

TEST(DataApiClientRetries, ResumingClusterGivesUpAfterItsBudget) {
    FakeServer server(script({FakeAction::error(400, "DatabaseResumingException", "resuming")}));
    auto config = loopbackConfig(server.url());
    // A 300 ms budget with back-off between 20 and 60 ms allows more than the three ordinary
    // attempts, but the budget ends the loop well before 300 requests.
    config.resumingBudget = std::chrono::milliseconds(300);
    config.backoffBase = std::chrono::milliseconds(20);
    config.maxBackoff = std::chrono::milliseconds(60);
    auto client = client::DataApiClient::create(config);
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(error.kind, ClientError::Kind::Service);
    EXPECT_EQ(error.code, "DatabaseResumingException");
    EXPECT_EQ(error.message, "resuming");
    EXPECT_THAT(error.description, HasSubstr("still resuming"));
    EXPECT_THAT(error.description, HasSubstr(hostOf(server)));
    // More tries than the ordinary limit, but a bounded number of them.
    EXPECT_GT(server.requests(), 3);
    EXPECT_LT(server.requests(), 300);
}

TEST(DataApiClientRetries, QuotaRunsOutThenCallsAreNotRetried) {
    FakeServer server(script({FakeAction::error(400, "ThrottlingException", "slow down")}));
    auto config = loopbackConfig(server.url());
    // Zero back-off keeps the 50 failing calls fast. Retry spending still draws from the same
    // quota.
    config.backoffBase = std::chrono::milliseconds(0);
    auto client = client::DataApiClient::create(config);
    // Each failing call spends two retries of 5 tokens: 500 tokens last 50 calls.
    for (int call = 0; call < 50; ++call) {
        errorOf(client->executeStatement(sampleRequest()));
    }
    // 50 calls of three attempts each make 150 requests, and together they spend the whole quota
    // of 500 tokens.
    EXPECT_EQ(server.requests(), 150);
    // With the quota empty, the 51st call gets only its first attempt, so the count rises by one.
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(server.requests(), 151);
    EXPECT_EQ(error.code, "ThrottlingException");
}

TEST(DataApiClientRetries, RefusedConnectionIsRetriedAndDescribed) {
    // Nothing listens on this port, so each of the three attempts is refused before any request is
    // sent. That is why retrying is allowed here.
    const int port = closedPort();
    auto client =
        client::DataApiClient::create(loopbackConfig("http://127.0.0.1:" + std::to_string(port)));
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(error.kind, ClientError::Kind::Transport);
    EXPECT_EQ(error.httpStatus, 0);
    // The wording names the host and port and the cause, with the attempt count in brackets.
    EXPECT_EQ(error.description, "Couldn't connect to 127.0.0.1:" + std::to_string(port) +
                                     ": connection refused (tried 3 times).");
}

TEST(DataApiClientRetries, ConnectTimeout) {
    // BlackholePort is meant to leave connection attempts hanging. The test is skipped when the
    // kernel accepts them anyway.
    BlackholePort blackhole;
    if (!blackhole.ok()) {
        GTEST_SKIP() << "this kernel accepted connections beyond the listen backlog";
    }
    auto config = loopbackConfig("http://127.0.0.1:" + std::to_string(blackhole.port()));
    config.connectTimeout = std::chrono::milliseconds(200);
    config.maxAttempts = 2;
    auto client = client::DataApiClient::create(config);
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(error.kind, ClientError::Kind::Timeout);
    // 200 ms is written as "0.2 seconds", and the count follows maxAttempts, which is 2 here.
    EXPECT_EQ(error.description,
              "Couldn't connect to 127.0.0.1:" + std::to_string(blackhole.port()) +
                  " within 0.2 seconds (tried 2 times).");
}

// --- Error replies ---------------------------------------------------------------------------

TEST(DataApiClientErrors, CodeAndMessageFromTheReply) {
    // A message of std::nullopt means the reply carried no message at all, which is different from
    // an empty one.
    struct Case {
        const char* name;
        FakeAction action;
        const char* code;
        std::optional<std::string> message;
    };
    // The newline and the two spaces fold into one space in the expected message.
    FakeAction textReply = bodyError(403, "Access denied to this endpoint\n  by policy");
    textReply.reply.headers = {{"Content-Type", "text/plain"}};
    FakeAction headerMessage = bodyError(400, R"({"message":"from body"})");
    // The body names no code but does carry a message. The header message must win over the body's
    // "from body".
    headerMessage.reply.headers.emplace_back("x-amzn-ErrorType", "NotFoundException");
    headerMessage.reply.headers.emplace_back("x-amzn-error-message", "from header");
    const std::vector<Case> cases = {
        {"header code with a URL suffix",
         FakeAction::error(400, "DatabaseErrorException", "relation \"t\" does not exist"),
         "DatabaseErrorException", "relation \"t\" does not exist"},
        {"__type with a namespace",
         bodyError(400, R"({"__type":"com.amazon.rdsdataservice#ForbiddenException"})"),
         "ForbiddenException", std::nullopt},
        {"header message wins", headerMessage, "NotFoundException", "from header"},
        {"plain text body", textReply, "403", "Access denied to this endpoint by policy"},
        {"HTML 502", htmlError(502, "Bad Gateway"), "502", "Bad Gateway"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer server(script({c.action}));
        auto client = client::DataApiClient::create(loopbackConfig(server.url()));
        const ClientError error = errorOf(client->executeStatement(sampleRequest()));
        EXPECT_EQ(error.kind, ClientError::Kind::Service);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.message, c.message);
        // httpStatus is whatever status the reply had, whichever source the code came from.
        EXPECT_EQ(error.httpStatus, c.action.reply.status);
        EXPECT_THAT(error.description, HasSubstr(hostOf(server)));
    }
}

TEST(DataApiClientErrors, StatusOnlyDescription) {
    FakeServer server(script({htmlError(502, "Bad Gateway")}));
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    // Without a code from the reply, the description names only the HTTP status and the reason.
    EXPECT_EQ(errorOf(client->executeStatement(sampleRequest())).description,
              "The request to " + hostOf(server) + " failed with HTTP 502: Bad Gateway.");
}

TEST(DataApiClientErrors, UnreadableReplyIsADecodeError) {
    // 1e30 is far beyond 2^63-1, so the value cannot become an int64_t.
    FakeServer server(script({FakeAction::json(R"({"records":[[{"longValue":1e30}]]})")}));
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(error.kind, ClientError::Kind::Decode);
    EXPECT_EQ(error.httpStatus, 200);
    // Record and column are counted from 1 in the text, and the number is printed as 1e+30.
    EXPECT_EQ(error.description, "Couldn't read the reply from " + hostOf(server) +
                                     ": record 1, column 1 longValue 1e+30 does not fit a "
                                     "64-bit integer.");
    EXPECT_EQ(server.requests(), 1);
}

TEST(DataApiClientErrors, CutOffReplyIsAFailureAndNotRetried) {
    using Kind = FakeAction::Kind;
    // Builds a Raw action that carries exact reply bytes, so each case controls precisely where
    // the reply stops.
    auto raw = [](std::string bytes) {
        FakeAction action = FakeAction::of(Kind::Raw);
        action.raw = std::move(bytes);
        return action;
    };
    // head holds a status line and one header, but no blank line to end the headers.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    // The chunk announces 0x40 bytes and sends 11.
    const FakeAction chunked = raw(head + "Transfer-Encoding: chunked\r\n\r\n40\r\n{\"records\":");
    struct Case {
        const char* name;
        FakeAction action;
        std::string cutOffAfter;  // empty: only checked to say "cut off after"
    };
    // "{"records":[[" is 13 bytes of the 120 announced. The chunked case sends "{"records":",
    // which is 11 of the 64 bytes that hex 40 announces.
    const std::vector<Case> cases = {
        {"the status line alone, then a close", raw("HTTP/1.1 200 OK\r\n"), "the status line"},
        {"headers not ended", raw(head), "the status line and 1 header"},
        {"headers, no length, then a close", raw(head + "\r\n"), "the headers"},
        // These two are whole HTTP replies; the fake server closes after each, so they say
        // so, or the client could pick the closing connection for the next call.
        {"an empty body with Content-Length 0",
         raw(head + "Content-Length: 0\r\nConnection: close\r\n\r\n"), "the headers"},
        {"an empty 204 reply", raw("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"),
         "the headers"},
        {"a body shorter than its Content-Length",
         raw(head + "Content-Length: 120\r\n\r\n{\"records\":[["), "13 of 120 bytes"},
        {"Content-Length announced, nothing sent", raw(head + "Content-Length: 50\r\n\r\n"),
         "0 of 50 bytes"},
        {"a chunked body that stops", chunked, "11 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second scripted reply is a good one, so a resend would succeed and show up as a
        // second request.
        FakeServer server(script({c.action, FakeAction::json(kOkReply)}));
        auto client = client::DataApiClient::create(loopbackConfig(server.url()));
        const ClientError error = errorOf(client->executeStatement(sampleRequest()));
        EXPECT_EQ(error.kind, ClientError::Kind::Transport);
        EXPECT_EQ(error.typeName, "ReplyCutOff");
        EXPECT_EQ(server.requests(), 1) << "a cut-off reply must not be sent again";
        expectGoodDescription(error, hostOf(server));
        EXPECT_THAT(error.description, HasSubstr("the reply was cut off after "));
        // When the expected cut-off point is given, the whole description must match exactly,
        // including the warning that the statement may have run.
        if (!c.cutOffAfter.empty()) {
            EXPECT_EQ(error.description, "Couldn't read the whole reply from " + hostOf(server) +
                                             ": the reply was cut off after " + c.cutOffAfter +
                                             ". The statement may have run.");
        }
        // The client carries on with a fresh connection.
        EXPECT_EQ(replyOf(client->executeStatement(sampleRequest())).records.size(), 1u);
    }
}

TEST(DataApiClientErrors, BadRegionOrEndpointSendsNothing) {
    // One server serves every case, so the final count proves that no case sent anything.
    FakeServer server(script({FakeAction::json("{}")}));
    struct Case {
        std::string region;
        std::string endpoint;
        std::string description;
    };
    // The region is checked before the endpoint. The "eu west 1" case has no endpoint and still
    // fails on the region. A region with a slash has no fixed wording, but its description must
    // not be empty.
    const std::vector<Case> cases = {
        {"", server.url(), "No AWS region is set: enter a region such as eu-west-1."},
        {"eu west 1", "",
         "The AWS region \"eu west 1\" is not valid: a region is a name such as eu-west-1 "
         "(letters, digits and hyphens)."},
        {"us-east-1/../evil", server.url(), ""},
        {"us-east-1", "ftp://127.0.0.1:21",
         "The endpoint URL \"ftp://127.0.0.1:21\" is not valid: it must start with https:// or "
         "http://."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region + " " + c.endpoint);
        // The config is built again for each case, so one case's region cannot leak into the next.
        auto config = loopbackConfig(c.endpoint);
        config.region = c.region;
        auto client = client::DataApiClient::create(config);
        const ClientError error = errorOf(client->executeStatement(sampleRequest()));
        EXPECT_EQ(error.kind, ClientError::Kind::Transport);
        if (!c.description.empty()) {
            EXPECT_EQ(error.description, c.description);
        }
        EXPECT_FALSE(error.description.empty());
    }
    // Zero requests shows that every bad setting was refused before any connection was made.
    EXPECT_EQ(server.requests(), 0);
}

TEST(DataApiClient, EnvironmentOverridesTheEndpoint) {
    FakeServer server(script({FakeAction::json("{}")}));
    FakeServer other(script({FakeAction::json("{}")}));
    // With no explicit endpoint, the environment variables decide where the first two calls go.
    auto config = loopbackConfig("");
    // The FIPS and dual-stack settings choose among regional names only: a URL still wins.
    ::setenv("AWS_USE_FIPS_ENDPOINT", "true", 1);
    ::setenv("AWS_USE_DUALSTACK_ENDPOINT", "true", 1);
    ::setenv("AWS_ENDPOINT_URL", other.url().c_str(), 1);
    ::setenv("AWS_ENDPOINT_URL_RDS_DATA", server.url().c_str(), 1);
    // AWS_ENDPOINT_URL_RDS_DATA names server and takes precedence over AWS_ENDPOINT_URL, which
    // names other.
    replyOf(client::DataApiClient::create(config)->executeStatement(sampleRequest()));
    ::unsetenv("AWS_ENDPOINT_URL_RDS_DATA");
    // With the service-specific variable unset, the general AWS_ENDPOINT_URL sends this call to
    // other.
    replyOf(client::DataApiClient::create(config)->executeStatement(sampleRequest()));
    ::unsetenv("AWS_ENDPOINT_URL");
    EXPECT_EQ(server.requests(), 1);
    EXPECT_EQ(other.requests(), 1);
    // An explicit override beats the environment.
    ::setenv("AWS_ENDPOINT_URL_RDS_DATA", other.url().c_str(), 1);
    // The explicit server URL beats the service-specific variable, which now names other. This
    // makes server's second request.
    replyOf(client::DataApiClient::create(loopbackConfig(server.url()))
                ->executeStatement(sampleRequest()));
    ::unsetenv("AWS_ENDPOINT_URL_RDS_DATA");
    ::unsetenv("AWS_USE_FIPS_ENDPOINT");
    ::unsetenv("AWS_USE_DUALSTACK_ENDPOINT");
    // server got the first and third calls and other got the second. Every variable is unset again
    // for later tests in the same process.
    EXPECT_EQ(server.requests(), 2);
}

TEST(DataApiClient, OverridePathPrefixIsKept) {
    FakeServer server(script({FakeAction::json("{}")}));
    // The trailing slash of "/base/" is not doubled when "Execute" is added.
    auto client = client::DataApiClient::create(loopbackConfig(server.url() + "/base/"));
    replyOf(client->executeStatement(sampleRequest()));
    ASSERT_EQ(server.requests(), 1);
    // The signature covers the prefixed path, so it verifies.
    EXPECT_EQ(server.received()[0].target, "/base/Execute");
    EXPECT_EQ(verifySignature(server.received()[0], kSecretKey), "");
}

// --- Reply sizes, connection reuse, concurrency ----------------------------------------------

namespace {

// A reply of about `bytes` bytes: text records of 1 KiB each.
std::string bigReply(std::size_t bytes) {
    // Each record is a 1000-character string plus a running number. Records are added until the
    // size reaches `bytes`, so the reply always ends somewhat past it.
    const std::string text(1000, 'x');
    std::string out = R"({"records":[)";
    std::size_t count = 0;
    while (out.size() < bytes) {
        if (count++ > 0) {
            out += ',';
        }
        // count is bumped before it is written, so the records are numbered from 1 and the last
        // number equals the record count.
        out += R"([{"stringValue":")" + text + R"("},{"longValue":)" + std::to_string(count) + "}]";
    }
    out += "]}";
    return out;
}

}  // namespace

TEST(DataApiClientSizes, OneMebibyteReplyIsReadWhole) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with Content-Length");
        // 1u << 20 is 1048576 bytes, sent once with Content-Length and once chunked.
        FakeAction action = FakeAction::json(bigReply(1u << 20));
        action.reply.chunked = chunked;
        // Each record contributes one '[' and the outer array one more, and the string text holds
        // none. So the records number one less than the '[' count.
        const std::size_t records =
            std::count(action.reply.body.begin(), action.reply.body.end(), '[') - 1;
        FakeServer server(script({action}));
        auto client = client::DataApiClient::create(loopbackConfig(server.url()));
        const auto& reply = replyOf(client->executeStatement(sampleRequest()));
        ASSERT_EQ(reply.records.size(), records);
        // The last record's number must equal the count, which shows that nothing at the end was
        // dropped.
        EXPECT_EQ(std::get<std::int64_t>(reply.records.back()[1].value),
                  static_cast<std::int64_t>(records));
    }
}

TEST(DataApiClientSizes, OversizedReplyIsRefusedAndTheClientCarriesOn) {
    for (bool chunked : {false, true}) {
        SCOPED_TRACE(chunked ? "chunked" : "with Content-Length");
        // About 307200 bytes, against a limit of 262144 (256 << 10).
        FakeAction big = FakeAction::json(bigReply(300u << 10));
        big.reply.chunked = chunked;
        FakeServer server(script({big, FakeAction::json(kOkReply)}));
        auto config = loopbackConfig(server.url());
        config.maxReplyBytes = 256u << 10;
        auto client = client::DataApiClient::create(config);
        const ClientError error = errorOf(client->executeStatement(sampleRequest()));
        EXPECT_EQ(error.kind, ClientError::Kind::Decode);
        // The limit is printed in bytes, and the body was not read. It is a Decode error, not a
        // Transport error.
        EXPECT_EQ(error.description, "The reply from " + hostOf(server) +
                                         " is larger than 262144 bytes; it was not read.");
        EXPECT_EQ(server.requests(), 1);
        // After the refused reply, the next call still gets its own good reply, on whatever
        // connection the client picks.
        EXPECT_EQ(replyOf(client->executeStatement(sampleRequest())).records.size(), 1u);
    }
}

TEST(DataApiClientConnections, HundredSequentialCallsShareOneConnection) {
    // Keep-alive means all 100 sequential calls go out on one connection.
    FakeServer server(script({FakeAction::json(kOkReply)}));
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    for (int i = 0; i < 100; ++i) {
        replyOf(client->executeStatement(sampleRequest()));
    }
    EXPECT_EQ(server.requests(), 100);
    EXPECT_EQ(server.connections(), 1);
}

TEST(DataApiClientConnections, ConcurrentCallsGetTheirOwnReplies) {
    // The server answers each call with its own SQL, so crossed replies would show.
    FakeServer server([](const FakeRequest& request) {
        // 7 is the length of "sql":", so the substring is the SQL text up to its closing quote.
        // The quotes in SELECT statements with numbers need no escaping.
        const std::size_t at = request.body.find("\"sql\":\"");
        const std::size_t end = request.body.find('"', at + 7);
        const std::string sql = request.body.substr(at + 7, end - at - 7);
        return FakeAction::json(R"({"records":[[{"stringValue":")" + sql + "\"}]]}");
    });
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    // 8 threads times 25 calls make 200 requests.
    constexpr int kThreads = 8;
    constexpr int kCalls = 25;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Thread 3's fifth call sends "SELECT 3004", a value that no other call uses.
                const std::string sql = "SELECT " + std::to_string(t * 1000 + i);
                const auto outcome = client->executeStatement(sampleRequest(sql));
                const auto* reply = std::get_if<ExecuteStatementResponse>(&outcome);
                if (reply == nullptr || reply->records.size() != 1 ||
                    std::get<std::string>(reply->records[0][0].value) != sql) {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(server.requests(), kThreads * kCalls);
    // At most one connection per thread, since each thread has only one call in flight.
    EXPECT_LE(server.connections(), kThreads);
}

TEST(DataApiClientConnections, StalledReplyDoesNotLeakIntoTheNextCall) {
    // The first reply is held until its call has given up, then sent; it must not be taken for
    // the reply of the next call.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // The handler waits for this flag, so the late reply is sent only after the client has given
    // up.
    auto firstGaveUp = std::make_shared<std::atomic<bool>>(false);
    FakeServer server([calls, firstGaveUp](const FakeRequest&) {
        if (calls->fetch_add(1) == 0) {
            // The wait is capped at 10000 times 1 ms, so the handler ends even if the flag is
            // never set.
            for (int i = 0; i < 10'000 && !firstGaveUp->load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return FakeAction::json(R"({"numberOfRecordsUpdated":1})");
        }
        return FakeAction::json(R"({"numberOfRecordsUpdated":2})");
    });
    auto config = loopbackConfig(server.url());
    // A 1 s read timeout makes the first call give up long before the handler's cap.
    config.readTimeout = std::chrono::milliseconds(1'000);
    auto client = client::DataApiClient::create(config);
    EXPECT_EQ(errorOf(client->executeStatement(sampleRequest())).kind, ClientError::Kind::Timeout);
    *firstGaveUp = true;
    // Getting 2 rather than 1 shows that the timed-out connection was not reused for the next
    // call.
    EXPECT_EQ(replyOf(client->executeStatement(sampleRequest())).numberOfRecordsUpdated, 2);
    EXPECT_EQ(server.requests(), 2);
}

// --- TLS ---------------------------------------------------------------------------------------

namespace {

// A self-signed certificate for "localhost" made with the openssl tool, or nothing.
std::optional<TlsFiles> makeCertificate(const std::filesystem::path& dir) {
    const std::string cert = (dir / "cert.pem").string();
    const std::string key = (dir / "key.pem").string();
    // The command makes an EC P-256 key and a self-signed certificate whose common name and
    // subjectAltName are both localhost, and hides all output.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    // Any non-zero exit, such as a missing tool, means no certificate, and the test skips.
    if (std::system(command.c_str()) != 0) {
        return std::nullopt;
    }
    return TlsFiles{cert, key};
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tarnwick-tls-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place, which is why pattern must be a writable buffer.
        path = ::mkdtemp(pattern.data());
    }
    // The generated key and certificate are removed with the directory.
    ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace

TEST(DataApiClientTls, CertificateAndHostAreChecked) {
    TempDir dir;
    const std::optional<TlsFiles> files = makeCertificate(dir.path);
    if (!files) {
        GTEST_SKIP() << "the openssl tool is not available to make a test certificate";
    }
    // The server uses the generated certificate and key for TLS.
    FakeServer server(script({FakeAction::json(kOkReply)}), &*files);
    const std::string port = std::to_string(server.port());

    // Trusted, and the name matches: the call goes through.
    auto trusted = loopbackConfig("https://localhost:" + port);
    // The generated certificate serves as its own trust anchor, and the name localhost matches the
    // certificate.
    trusted.caFile = files->certificate;
    replyOf(client::DataApiClient::create(trusted)->executeStatement(sampleRequest()));
    EXPECT_EQ(server.requests(), 1);

    // Trusted, but the certificate does not name 127.0.0.1.
    auto wrongHost = loopbackConfig("https://127.0.0.1:" + port);
    wrongHost.caFile = files->certificate;
    // A single attempt keeps the host-mismatch case short.
    wrongHost.maxAttempts = 1;
    const ClientError hostError =
        errorOf(client::DataApiClient::create(wrongHost)->executeStatement(sampleRequest()));
    EXPECT_EQ(hostError.kind, ClientError::Kind::Transport);
    EXPECT_THAT(hostError.description,
                HasSubstr("Couldn't set up a secure connection to 127.0.0.1:" + port));

    // Not trusted (the system store does not know it): refused before anything is sent, and
    // tried again like any failure before sending.
    const int connectionsBefore = server.connections();
    const ClientError trustError =
        errorOf(client::DataApiClient::create(loopbackConfig("https://localhost:" + port))
                    ->executeStatement(sampleRequest()));
    EXPECT_EQ(trustError.kind, ClientError::Kind::Transport);
    EXPECT_EQ(trustError.typeName, "TlsError");
    expectGoodDescription(trustError, "localhost:" + port);
    // Three handshakes, one for each attempt of the default limit, failed before any request was
    // sent, so the request count stays at 1.
    EXPECT_EQ(server.connections() - connectionsBefore, 3);
    EXPECT_EQ(server.requests(), 1);
}

TEST(DataApiClientConnections, ReusedConnectionClosedAfterTheRequestIsNotResent) {
    // The second call goes out on the kept connection, which the server closes after reading
    // it. The statement may have run: the call must fail, not be sent again on a new
    // connection behind the caller's back.
    FakeServer server(
        script({FakeAction::json(kOkReply), FakeAction::of(FakeAction::Kind::CloseWithoutReply),
                FakeAction::json(kOkReply)}));
    // The first call leaves its connection open for reuse.
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    replyOf(client->executeStatement(sampleRequest()));
    const ClientError error = errorOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(error.kind, ClientError::Kind::Transport);
    // ConnectionBroken marks a failure after the request went out, and the statement may have run.
    EXPECT_EQ(error.typeName, "ConnectionBroken");
    EXPECT_EQ(server.requests(), 2);
    // The client carries on with a fresh connection.
    replyOf(client->executeStatement(sampleRequest()));
    // The third scripted reply arrives on a new connection, bringing the requests to 3.
    EXPECT_EQ(server.requests(), 3);
}

TEST(DataApiClientConnections, ConnectionTheServerClosedWhileIdleIsReplaced) {
    // The reply is sent and then the server closes the connection, leaving the client holding a
    // dead idle connection.
    FakeAction closing = FakeAction::json(kOkReply);
    closing.kind = FakeAction::Kind::ReplyThenClose;
    FakeServer server(script({closing, FakeAction::json(kOkReply)}));
    auto client = client::DataApiClient::create(loopbackConfig(server.url()));
    replyOf(client->executeStatement(sampleRequest()));
    // Waiting until the close has happened makes the second call meet the dead connection rather
    // than race it.
    ASSERT_TRUE(server.waitForClosedConnections(1));
    replyOf(client->executeStatement(sampleRequest()));
    EXPECT_EQ(server.requests(), 2);
    // The dead connection is replaced without failing the call, so there are two connections and
    // still exactly two requests.
    EXPECT_EQ(server.connections(), 2);
}
