#pragma once

// The HTTP side of the local Data API endpoint: POST /Execute with SigV4 checks, the
// loopback-only admin routes (faults, call log) and error replies shaped like the service's.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <string>
#include <variant>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ApiError.h"
#include "RequestAuth.h"
#include "SqlRunner.h"

namespace tarnwick::localapi {

// What the next `count` ExecuteStatement calls do instead of (or before) running their SQL.
struct Fault {
    int count = 1;
    std::string code;                    // empty: no error reply
    int status = 0;                      // 0: the service's status for `code`
    std::optional<std::string> message;  // absent: the reply has no message member
    int stallMs = 0;                     // wait this long first
    bool dropMidReply = false;           // run the statement, send half the reply, close
};

// Reads {"count":..,"code":..,"status":..,"message":..,"stallMs":..,"drop":true}.
std::optional<Fault> parseFault(const nlohmann::json& faultJson, std::string& error);

struct EndpointConfig {
    int port = 0;  // 0: any free port
    std::string clusterArn;
    std::string secretArn;
    AuthConfig auth;
    PgServer postgres;
    std::string adminToken;  // empty: no admin routes
    std::chrono::milliseconds statementTimeout{45'000};
    int workers = 8;  // statements running at once
    std::vector<Fault> faults;
    std::vector<std::string> prepareDatabases;  // connections made ready before serving
    bool verbose = false;
};

class Endpoint {
public:
    explicit Endpoint(EndpointConfig config);
    ~Endpoint();
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // Opens a ready connection to each of the configured databases, so that the first call
    // costs what later ones do; a database that cannot be reached is left to the calls.
    void prepare();
    // Binds 127.0.0.1; the port, or -1 when the port cannot be bound.
    int bind();
    // Serves until stop() (from another thread).
    void serve();
    bool running() const { return server_->is_running(); }
    void stop();

private:
    void routes();
    void adminRoutes();
    void errorReplies();
    void execute(const httplib::Request& request, httplib::Response& response);
    bool adminAllowed(const httplib::Request& request, httplib::Response& response) const;
    std::variant<std::string, ApiError> runStatement(const nlohmann::json& request);
    std::optional<Fault> takeFault();
    bool stall(int milliseconds);  // false when stopping

    EndpointConfig config_;
    std::unique_ptr<httplib::Server> server_;
    SqlRunner runner_;
    std::counting_semaphore<> running_;
    int port_ = -1;

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::deque<Fault> faults_;
    int calls_ = 0;
    std::vector<std::string> sql_;
};

}  // namespace tarnwick::localapi
