#pragma once

// One local Data API endpoint process for a test suite, a test or a benchmark round, over the
// PostgreSQL that the CTest fixture "postgres" starts for the whole run (or the one that
// TARNWICK_TEST_POSTGRES_ENV describes). Plain C++ (no Qt, no GoogleTest).
//
//   auto api = LocalDataApi::start();            // fresh database with a unique name
//   if (!api) GTEST_SKIP() << LocalDataApi::lastStartError();   // or FAIL()
//   api->execAdminSql("CREATE TABLE t (id int)");
//   ClientConfig config{api->region, {api->accessKeyId, api->secretAccessKey}, api->endpointUrl};
//
// Each object runs its own endpoint process (own port, faults and call log), so suites that run
// in parallel never see each other's faults or calls. Not thread-safe: use one from one thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick::testing {

struct LocalDataApi {
    struct Options {
        std::string database;                     // empty: a fresh database with a unique name
        std::optional<std::string> sessionToken;  // when set, requests must carry this token
        int statementTimeoutMs = 0;               // 0: the service's 45 s
        int workers = 0;                          // 0: the endpoint's default (8)
    };

    // What the next `count` ExecuteStatement calls do. An error (code) replaces the reply; a
    // stall delays it; a drop runs the statement, sends half of the reply and closes the
    // connection. Status 0 takes the service's status for the code; an absent message leaves the
    // message member out of the reply.
    struct Fault {
        int count = 1;
        std::string code;
        int status = 0;
        std::optional<std::string> message;
        int stallMs = 0;
        bool dropMidReply = false;
    };

    // Starts an endpoint; nullptr when it cannot (no postgres fixture, no binary): the reason is
    // in lastStartError() and on standard error.
    static std::unique_ptr<LocalDataApi> start(const std::string& databaseName = {});
    static std::unique_ptr<LocalDataApi> start(const Options& options);
    static std::string lastStartError();

    std::string endpointUrl;  // "http://127.0.0.1:<port>"
    int port = 0;
    std::string region = "us-east-1";
    std::string clusterArn;
    std::string secretArn;
    std::string database;
    std::string accessKeyId;
    std::string secretAccessKey;
    std::optional<std::string> sessionToken;

    // Runs SQL directly on this endpoint's database (libpq, as the superuser); throws
    // std::runtime_error with PostgreSQL's message on failure.
    void execAdminSql(const std::string& sql);
    // Same, returning the rows as text (nullopt for NULL).
    std::vector<std::vector<std::optional<std::string>>> queryAdminSql(const std::string& sql);

    void injectFault(const Fault& fault);
    void injectError(const std::string& code, std::optional<std::string> message = std::nullopt,
                     int count = 1, int status = 0);
    void injectStall(int milliseconds, int count = 1);
    void injectDrop(int count = 1);
    void clearFaults();

    int callCount() const;                         // ExecuteStatement calls received
    std::vector<std::string> receivedSql() const;  // their sql members, in order
    void resetCalls();

    // Stops the process; its exit status (0: clean, leak-free under the sanitizers).
    int stop();
    ~LocalDataApi();

    LocalDataApi(const LocalDataApi&) = delete;
    LocalDataApi& operator=(const LocalDataApi&) = delete;

private:
    LocalDataApi() = default;
    std::string adminRequest(const std::string& method, const std::string& path,
                             const std::string& body) const;

    int pid_ = -1;
    int stdinFd_ = -1;  // closing it tells the endpoint its parent is gone
    int exitStatus_ = -1;
    std::string adminToken_;
    bool dropDatabase_ = false;
};

}  // namespace tarnwick::testing
