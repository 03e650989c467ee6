// The client's diagnostics through its own sink: a line per attempt when the level is on, and
// nothing formatted or written when it is off.

#include <gtest/gtest.h>

#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "FakeServer.h"
#include "client/DataApiClient.h"
#include "client/Log.h"

namespace tarnwick {
namespace {

using client::LogLevel;

// A sink that keeps its lines; `on` says which levels it wants.
struct RecordingSink {
    // All state is static because the client receives the sink only as two plain function
    // pointers, with no object to carry data. The mutex serialises enabled and write wherever they
    // are called from.
    static inline std::mutex mutex;
    static inline bool on = false;
    // Counts calls to enabled, so a test can show the client checked the level even when it wrote
    // nothing.
    static inline int asked = 0;
    static inline std::vector<std::string> lines;

    static bool enabled(LogLevel) {
        std::lock_guard lock(mutex);
        ++asked;
        return on;
    }
    static void write(LogLevel, std::string_view message) {
        std::lock_guard lock(mutex);
        lines.emplace_back(message);
    }
};

// installLogSink receives this object's address, so the sink has to outlive the install; a
// namespace-scope constant does.
constexpr client::LogSink kRecordingSink{&RecordingSink::enabled, &RecordingSink::write};

class ClientLog : public ::testing::Test {
protected:
    // Static members keep their values from one test to the next in the same process, so they are
    // reset here before the sink is installed.
    void SetUp() override {
        RecordingSink::on = false;
        RecordingSink::asked = 0;
        RecordingSink::lines.clear();
        client::installLogSink(&kRecordingSink);
    }
    // Uninstalling stops later tests in the binary from writing into this recording sink.
    void TearDown() override { client::installLogSink(nullptr); }

    client::ExecuteStatementRequest request() const {
        client::ExecuteStatementRequest r;
        r.resourceArn = "arn:aws:rds:us-east-1:123456789012:cluster:c1";
        r.secretArn = "arn:aws:secretsmanager:us-east-1:123456789012:secret:s1";
        // The SQL text is a marker that the first test checks never appears in any log line.
        r.sql = "SELECT 'kept-out-of-the-log'";
        return r;
    }
};

TEST_F(ClientLog, EachAttemptOfARefusedCallIsOneLineWithItsDecision) {
    RecordingSink::on = true;
    const int port = testing::closedPort();
    auto client = client::DataApiClient::create(
        testing::loopbackConfig("http://127.0.0.1:" + std::to_string(port), true));
    client->executeStatement(request());

    // One line per attempt, and the regex below expects a maximum of 3 attempts, so exactly three
    // lines.
    ASSERT_EQ(RecordingSink::lines.size(), 3u);
    // Group 1 is the attempt number, group 2 the retry decision, and group 3 the invocation id of
    // 36 hex digits and dashes.
    const std::regex line(
        "ExecuteStatement attempt (\\d) \\(max 3\\) to 127\\.0\\.0\\.1:" + std::to_string(port) +
        ": no HTTP status, failed: Connect \\(connection refused\\); "
        "(retrying in \\d+ ms|not retried); invocation id ([0-9a-f-]{36})");
    std::string invocationId;
    for (std::size_t i = 0; i < RecordingSink::lines.size(); ++i) {
        const std::string& text = RecordingSink::lines[i];
        SCOPED_TRACE(text);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(text, m, line));
        EXPECT_EQ(m[1].str(), std::to_string(i + 1));
        // rfind at position 0 is a prefix test. Attempts 1 and 2 must say they are retrying, and
        // attempt 3 must say it is not retried.
        EXPECT_EQ(m[2].str().rfind(i + 1 < 3 ? "retrying in" : "not retried", 0), 0u);
        // The first line's id is recorded, and every later attempt must repeat it.
        if (i == 0)
            invocationId = m[3].str();
        EXPECT_EQ(m[3].str(), invocationId);
        // Neither credential constant nor the SQL marker may appear in any line.
        for (const char* secret : {testing::kSecretKey, testing::kToken, "kept-out-of-the-log"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

TEST_F(ClientLog, NothingIsWrittenWhenTheLevelIsOff) {
    testing::FakeServer server([](const testing::FakeRequest&) {
        return testing::FakeAction::json(R"({"numberOfRecordsUpdated":0})");
    });
    auto client = client::DataApiClient::create(
        testing::loopbackConfig("http://127.0.0.1:" + std::to_string(server.port())));
    client->executeStatement(request());
    // asked shows that the level was consulted, and the empty lines show that nothing was
    // formatted into the sink while it was off.
    EXPECT_GE(RecordingSink::asked, 1);
    EXPECT_TRUE(RecordingSink::lines.empty());

    // With no sink installed, logEnabled reports false and logWrite goes nowhere, so the recording
    // sink still holds no lines.
    client::installLogSink(nullptr);
    EXPECT_FALSE(client::logEnabled(LogLevel::Warning));
    client::logWrite(LogLevel::Warning, "dropped");
    EXPECT_TRUE(RecordingSink::lines.empty());
}

}  // namespace
}  // namespace tarnwick
