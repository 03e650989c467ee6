// The real AWS clients against the local endpoint: Debian's AWS CLI (v2) and botocore accept
// its replies and errors as they accept the service's.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "LocalDataApi.h"

namespace tarnwick::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Fixed system paths. SetUp checks both with access(X_OK), so a missing tool fails each test with
// a hint instead of the spawn failing and leaving exitCode at -1.
constexpr const char* kAwsCli = "/usr/bin/aws";
constexpr const char* kPython = "/usr/bin/python3";

// Outcome of one child process. exitCode stays -1 when the spawn fails or the child does not exit
// normally, and out and err hold whatever the redirect files contained.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as text; a file that cannot be opened yields an empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AwsConformanceTest : public ::testing::Test {
protected:
    // One endpoint and one temporary HOME serve the whole suite. The items table gets two rows,
    // one with a NULL price, and later tests rely on that: the UPDATE changes one row and botocore
    // reads the NULL in the second row.
    static void SetUpTestSuite() {
        api = LocalDataApi::start().release();
        // A failed start leaves api null. SetUp then fails each test with lastStartError, and home
        // stays empty.
        if (!api) {
            return;
        }
        api->execAdminSql(
            "CREATE TABLE items (id serial PRIMARY KEY, name text NOT NULL, price numeric(8,2));"
            "INSERT INTO items (name, price) VALUES ('pen', 1.50), ('ink', NULL);");
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array, not a
        // string literal.
        char pattern[] = "/tmp/tarnwick-aws-XXXXXX";
        home = mkdtemp(pattern);
        // Empty config and credentials files: only the environment below counts.
        std::ofstream(home / "config").flush();
        std::ofstream(home / "credentials").flush();
    }
    // Removes the temporary HOME together with the config, credentials and output files written
    // into it.
    static void TearDownTestSuite() {
        delete api;
        api = nullptr;
        // home is empty when SetUpTestSuite returned early, and then there is nothing to remove.
        if (!home.empty()) {
            fs::remove_all(home);
        }
    }
    void SetUp() override {
        ASSERT_NE(api, nullptr) << LocalDataApi::lastStartError();
        // Checked per test rather than per suite, so every test reports the missing tool itself.
        for (const char* tool : {kAwsCli, kPython}) {
            ASSERT_EQ(access(tool, X_OK), 0) << tool << " is missing (scripts/install-deps)";
        }
    }

    // Runs a program with a clean AWS environment that signs with `secret`; output goes through
    // files so a chatty program cannot block on a full pipe.
    static ProgramRun runProgram(std::vector<std::string> args, const std::string& secret) {
        // envp replaces the parent's environment, so none of the caller's own AWS settings,
        // profiles or proxies reach the child. AWS_MAX_ATTEMPTS=1 keeps the clients from retrying
        // an error reply, and the empty AWS_PAGER keeps the CLI from piping its output through a
        // pager.
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "HOME=" + home.string(),
            "LANG=C.UTF-8",
            "AWS_ACCESS_KEY_ID=" + api->accessKeyId,
            "AWS_SECRET_ACCESS_KEY=" + secret,
            "AWS_DEFAULT_REGION=" + api->region,
            "AWS_CONFIG_FILE=" + (home / "config").string(),
            "AWS_SHARED_CREDENTIALS_FILE=" + (home / "credentials").string(),
            "AWS_EC2_METADATA_DISABLED=true",
            "AWS_MAX_ATTEMPTS=1",
            "AWS_PAGER=",
        };
        // Both files sit in home and are truncated at each spawn, so each run overwrites the
        // previous run's output.
        const fs::path out = home / "stdout";
        const fs::path err = home / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdin comes from /dev/null, so a tool that prompts reads end of file instead of waiting.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // argv and envp point into args and env, which outlive the posix_spawn call. The trailing
        // nullptr ends each array as exec expects.
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : env) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        pid_t pid = -1;
        ProgramRun result;
        // posix_spawn does not search PATH, so argv[0] must be an absolute path such as kAwsCli or
        // kPython.
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
            // Only a normal exit yields its status; a child ended by a signal reports -1.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // Read after waitpid, when the child has finished writing both files.
        result.out = readFile(out);
        result.err = readFile(err);
        return result;
    }

    // An empty secret or database means the endpoint's own. --include-result-metadata asks for
    // columnMetadata, and --output json keeps stdout parseable by json::parse.
    static ProgramRun cli(const std::string& sql, const std::string& secret = {},
                          const std::string& database = {}) {
        return runProgram(
            {kAwsCli, "rds-data", "execute-statement", "--endpoint-url", api->endpointUrl,
             "--resource-arn", api->clusterArn, "--secret-arn", api->secretArn, "--database",
             database.empty() ? api->database : database, "--sql", sql, "--include-result-metadata",
             "--no-continue-after-timeout", "--output", "json"},
            secret.empty() ? api->secretAccessKey : secret);
    }

    // Raw pointer released from start()'s unique_ptr, so the endpoint lives exactly from
    // SetUpTestSuite to TearDownTestSuite.
    static LocalDataApi* api;
    static fs::path home;
};
LocalDataApi* AwsConformanceTest::api = nullptr;
fs::path AwsConformanceTest::home;

// One record with one column of each kind. expected lists the field the CLI prints for each column
// in order, so index 2 is the int8 and index 17 the int array checked in the metadata. For
// example, time '10:11:12.3456' prints as 10:11:12.345, and timestamptz 03:04:05+01 prints in UTC
// as 02:04:05. The int8 9007199254740993 lies above 2^53, so an exact match shows it stayed an
// integer.
TEST_F(AwsConformanceTest, CliReadsEveryFieldKind) {
    const ProgramRun result = cli(
        "SELECT 7::int2 AS small, 2147483647::int4 AS regular, 9007199254740993::int8 AS big, "
        "1.25::float4 AS real, 0.1::float8 AS double, true AS flag, '\\x0102ff'::bytea AS bytes, "
        "12.30::numeric(6,2) AS amount, date '2024-02-29' AS day, "
        "time '10:11:12.3456' AS clock, timestamp '2024-01-02 03:04:05.678901' AS stamp, "
        "timestamptz '2024-01-02 03:04:05+01' AS stamp_tz, "
        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'::uuid AS id, '{\"k\": 1}'::json AS doc, "
        "'{\"k\": 1}'::jsonb AS docb, 'text ✓' AS label, NULL::text AS nothing, "
        "ARRAY[1, 2] AS longs, ARRAY[0.5, 1.5]::float8[] AS doubles, "
        "ARRAY[true, false] AS flags, ARRAY['x', NULL] AS texts");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json reply = json::parse(result.out);
    const json expected = json::parse(R"([
        {"longValue": 7}, {"longValue": 2147483647}, {"longValue": 9007199254740993},
        {"doubleValue": 1.25}, {"doubleValue": 0.1}, {"booleanValue": true},
        {"blobValue": "AQL/"}, {"stringValue": "12.30"}, {"stringValue": "2024-02-29"},
        {"stringValue": "10:11:12.345"}, {"stringValue": "2024-01-02 03:04:05.678"},
        {"stringValue": "2024-01-02 02:04:05"},
        {"stringValue": "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        {"stringValue": "{\"k\": 1}"}, {"stringValue": "{\"k\": 1}"},
        {"stringValue": "text ✓"}, {"isNull": true},
        {"arrayValue": {"longValues": [1, 2]}}, {"arrayValue": {"doubleValues": [0.5, 1.5]}},
        {"arrayValue": {"booleanValues": [true, false]}},
        {"arrayValue": {"stringValues": ["x", null]}}
    ])");
    ASSERT_EQ(reply["records"].size(), 1u) << result.out;
    const json& record = reply["records"][0];
    // The sizes must match before the loop, so record[i] never reads past the end.
    ASSERT_EQ(record.size(), expected.size()) << result.out;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(record[i], expected[i]) << "column " << i;
    }
    ASSERT_EQ(reply["columnMetadata"].size(), expected.size());
    EXPECT_EQ(reply["columnMetadata"][2]["typeName"], "int8");
    EXPECT_EQ(reply["columnMetadata"][17]["typeName"], "_int4");
    // A SELECT reports 0 updated records.
    EXPECT_EQ(reply["numberOfRecordsUpdated"], 0);
}

TEST_F(AwsConformanceTest, CliReportsRowsChangedByDml) {
    // Only pen has a non-NULL price, so one row changes: 1.50 becomes 3.00.
    const ProgramRun result = cli("UPDATE items SET price = price * 2 WHERE price IS NOT NULL");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(json::parse(result.out)["numberOfRecordsUpdated"], 1);
    // The admin query reads the database outside the Data API, showing the change was committed.
    EXPECT_EQ(*api->queryAdminSql("SELECT price FROM items WHERE name = 'pen'").at(0).at(0),
              "3.00");
}

TEST_F(AwsConformanceTest, CliNamesTheServiceErrors) {
    // Each cli call runs while the array is built, before the loop. SCOPED_TRACE then names the
    // failing case.
    const struct {
        const char* name;
        ProgramRun outcome;
        const char* code;
        const char* message;
    } cases[] = {
        {"sql error", cli("SELECT * FROM missing"), "DatabaseErrorException",
         "ERROR: relation \"missing\" does not exist"},
        {"bad signature", cli("SELECT 1", "wrong-secret-access-key"), "InvalidSignatureException",
         "The request signature we calculated does not match"},
        {"unknown database", cli("SELECT 1", {}, "missing_db"), "BadRequestException",
         "FATAL: database \"missing_db\" does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(c.outcome.exitCode, 0);
        const std::string& err = c.outcome.err;
        // The CLI prints a service error on stderr as "An error occurred (Code)". Finding the code
        // there shows the CLI read the error type from the reply.
        EXPECT_NE(err.find(std::string("An error occurred (") + c.code + ")"), std::string::npos)
            << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// The script gets endpoint, ARNs, database and SQL as arguments. On stdout it prints the reply as
// JSON, or an object with an error member, which the next assertions refuse.
TEST_F(AwsConformanceTest, BotocoreReadsResultMetadata) {
    const ProgramRun result =
        runProgram({kPython, TARNWICK_SOURCE_DIR "/tests/tools/botocore_execute.py",
                    api->endpointUrl, api->clusterArn, api->secretArn, api->database,
                    "SELECT id, name, price FROM items ORDER BY id"},
                   api->secretAccessKey);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const json reply = json::parse(result.out);
    ASSERT_FALSE(reply.contains("error")) << result.out;
    ASSERT_EQ(reply["records"].size(), 2u);
    EXPECT_EQ(reply["records"][0][1], json({{"stringValue", "pen"}}));
    EXPECT_EQ(reply["records"][1][2], json({{"isNull", true}}));
    const json& columns = reply["columnMetadata"];
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0]["name"], "id");
    EXPECT_EQ(columns[0]["typeName"], "int4");
    // id is serial, so it is auto-increment. name is NOT NULL, so nullable is 0. price is
    // numeric(8,2), which gives precision 8 and scale 2.
    EXPECT_EQ(columns[0]["isAutoIncrement"], true);
    EXPECT_EQ(columns[1]["nullable"], 0);
    EXPECT_EQ(columns[2]["typeName"], "numeric");
    EXPECT_EQ(columns[2]["precision"], 8);
    EXPECT_EQ(columns[2]["scale"], 2);
    EXPECT_EQ(columns[2]["tableName"], "items");
}

}  // namespace
}  // namespace tarnwick::testing
