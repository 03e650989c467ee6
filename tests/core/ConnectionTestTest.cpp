// The connection test of a profile as typed, against real PostgreSQL through the local Data API
// endpoint (reached through AWS_ENDPOINT_URL_RDS_DATA, as every service the code builds itself).

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LocalDataApi.h"
#include "LocalProfile.h"
#include "core/ConnectionTest.h"
#include "core/RDSDataError.h"
#include "core/RDSDataService.h"

namespace tarnwick {
namespace {

using testing::LocalDataApi;
using testing::profileFor;
using testing::qs;
using Case = ConnectionTestStatus::Case;

// Blocks until the coroutine from testConnection finishes, so each test reads the status
// synchronously. The endpoint it reaches is whatever AWS_ENDPOINT_URL_RDS_DATA holds at the moment
// of the call.
ConnectionTestStatus runTest(const ConnectionConfig& profile, const QString& secretAccessKey,
                             const std::optional<QString>& sessionToken) {
    return QCoro::waitFor(testConnection(profile, secretAccessKey, sessionToken));
}

// The text the service itself gives for "SELECT 1" with these secrets; none when it succeeds.
std::optional<QString> serviceError(const ConnectionConfig& profile,
                                    const QString& secretAccessKey) {
    // Asks the service directly, with no session token, so the expected error text comes from the
    // endpoint itself rather than from a literal copied into the test.
    RDSDataService service(profile, secretAccessKey, std::nullopt);
    std::optional<QString> text;
    // Only RDSDataError is turned into text. Any other exception is left alone and is not reported
    // as a missing error.
    auto capture = [&]() -> QCoro::Task<> {
        try {
            co_await service.executeRaw(QStringLiteral("SELECT 1"));
        } catch (const RDSDataError& e) {
            text = e.message();
        }
    };
    QCoro::waitFor(capture());
    return text;
}

class ConnectionTestTest : public ::testing::Test {
protected:
    // ASSERT_TRUE in a helper returns only from this function, which is why each test wraps
    // start() in ASSERT_NO_FATAL_FAILURE. The variable is set only after a successful start, so
    // every service built afterwards goes to this fixture's server.
    void start(const LocalDataApi::Options& options = {}) {
        api = LocalDataApi::start(options);
        ASSERT_TRUE(api) << LocalDataApi::lastStartError();
        qputenv("AWS_ENDPOINT_URL_RDS_DATA", QByteArray::fromStdString(api->endpointUrl));
    }
    // Unsets the endpoint so later tests, including the fixtureless one below, do not inherit the
    // port of a server this fixture owned.
    void TearDown() override { qunsetenv("AWS_ENDPOINT_URL_RDS_DATA"); }

    std::unique_ptr<LocalDataApi> api;
};

TEST_F(ConnectionTestTest, TheRightSecretsSucceedWithOneSelect1) {
    ASSERT_NO_FATAL_FAILURE(start());
    EXPECT_EQ(runTest(profileFor(*api), qs(api->secretAccessKey), std::nullopt),
              ConnectionTestStatus::success());
    // The server saw exactly one statement, so the test sends SELECT 1 once and nothing else.
    EXPECT_EQ(api->receivedSql(), std::vector<std::string>{"SELECT 1"});
}

TEST_F(ConnectionTestTest, AFailureCarriesTheServicesOwnText) {
    ASSERT_NO_FATAL_FAILURE(start());
    const ConnectionConfig profile = profileFor(*api);
    // The expected text is computed by asking the service the same question. This checks that the
    // status carries the service's message unchanged, not wording of its own.
    const std::optional<QString> expected = serviceError(profile, QStringLiteral("wrong"));
    ASSERT_TRUE(expected.has_value()) << "a wrong secret must fail";
    EXPECT_EQ(runTest(profile, QStringLiteral("wrong"), std::nullopt),
              ConnectionTestStatus::failure(*expected));

    // An error the cluster reports reaches the status as the service words it.
    api->injectError("BadRequestException", std::string("Database is resuming"));
    // Only containment is checked: the status text may add to the injected message but must keep
    // it.
    const ConnectionTestStatus injected = runTest(profile, qs(api->secretAccessKey), std::nullopt);
    ASSERT_EQ(injected.kind(), Case::failure);
    EXPECT_TRUE(injected.errorText().contains(QStringLiteral("Database is resuming")))
        << injected.errorText().toStdString();
}

TEST_F(ConnectionTestTest, TheSessionTokenGoesAlongOnlyWhenGivenAndNotEmpty) {
    LocalDataApi::Options options;
    options.sessionToken = "the-token";
    ASSERT_NO_FATAL_FAILURE(start(options));
    const ConnectionConfig profile = profileFor(*api);
    const QString secret = qs(api->secretAccessKey);
    struct Row {
        const char* label;
        std::optional<QString> token;
        Case expected;
    } const rows[] = {
        {"the token", QStringLiteral("the-token"), Case::success},
        {"another token", QStringLiteral("other-token"), Case::failure},
        {"no token", std::nullopt, Case::failure},
        {"the empty token", QString(), Case::failure},
    };
    // Every row runs against the one server started with the-token. Only the exact token succeeds,
    // and a null QString fails just as no token does.
    for (const Row& row : rows)
        EXPECT_EQ(runTest(profile, secret, row.token).kind(), row.expected) << row.label;
}

TEST(ConnectionTestWithoutEndpoint, AnUnreachableEndpointIsAFailureNotAThrow) {
    // A loopback port where nothing listens.
    qputenv("AWS_ENDPOINT_URL_RDS_DATA", "http://127.0.0.1:9");
    ConnectionConfig profile = ConnectionConfig::newProfile();
    profile.clusterArn = QStringLiteral("arn:aws:rds:eu-west-1:123456789012:cluster:c");
    profile.secretArn = QStringLiteral("arn:aws:secretsmanager:eu-west-1:123456789012:secret:s");
    profile.database = QStringLiteral("db");
    profile.accessKeyId = QStringLiteral("AKIAEXAMPLE");
    // runTest returns rather than throws. The environment is restored before any assertion, so a
    // failing ASSERT below cannot leave the variable set for later tests.
    const ConnectionTestStatus status = runTest(profile, QStringLiteral("secret"), std::nullopt);
    qunsetenv("AWS_ENDPOINT_URL_RDS_DATA");
    ASSERT_EQ(status.kind(), Case::failure);
    // Only non-empty text is required, not any particular wording.
    EXPECT_FALSE(status.errorText().isEmpty());
}

}  // namespace
}  // namespace tarnwick
