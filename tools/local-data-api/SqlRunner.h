#pragma once

// Runs one statement per call on a pooled libpq connection (autocommit) and answers with its
// ExecuteStatement reply body (ReplyBody.h) or the error the service would send.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ApiError.h"
#include "ColumnTypes.h"

struct pg_conn;

namespace tarnwick::localapi {

struct PgServer {
    std::string host;
    std::string port;
    std::string user;  // the login the secret ARN stands for; the password comes from PGPASSWORD
};

struct StatementCall {
    std::string database;  // empty: the login's default database
    std::string sql;
    bool includeResultMetadata = false;
    bool continueAfterTimeout = false;
};

class SqlRunner {
public:
    SqlRunner(PgServer server, std::chrono::milliseconds statementTimeout);
    ~SqlRunner();
    SqlRunner(const SqlRunner&) = delete;
    SqlRunner& operator=(const SqlRunner&) = delete;

    // The reply body (compact JSON) or the error to send.
    std::variant<std::string, ApiError> execute(const StatementCall& call);

    // Opens a connection to `database` (empty: the login's default) and pools it, with the type
    // cache filled from pg_type, so that a first call neither connects nor looks types up.
    // False when no connection could be made (calls then connect as usual).
    bool prepare(const std::string& database);

    // Cancels running statements and closes every connection; later calls fail.
    void shutdown();

private:
    struct Conn;
    using ConnPtr = std::unique_ptr<Conn>;

    std::variant<ConnPtr, ApiError> acquire(const std::string& database);
    // A pooled connection with the call's statement sent on it.
    std::variant<ConnPtr, ApiError> startStatement(const StatementCall& call);
    // Cancels the statement (or, when the call asks for it, leaves it to finish) and says so.
    ApiError timedOut(ConnPtr conn, bool continueAfterTimeout);
    void release(ConnPtr conn);
    void finishInBackground(ConnPtr conn);
    std::map<std::uint32_t, PgType> typesOf(Conn& conn, std::vector<std::uint32_t> oids);
    void storeTypes(const std::string& database, const std::vector<std::vector<std::string>>& rows);

    PgServer server_;
    std::chrono::milliseconds statementTimeout_;
    int wakeFds_[2] = {-1, -1};  // written once at shutdown; every wait polls the read end

    std::mutex mutex_;
    bool stopping_ = false;
    std::map<std::string, std::vector<ConnPtr>> idle_;                        // by database
    std::map<std::string, std::unordered_map<std::uint32_t, PgType>> types_;  // by database
    std::vector<std::thread> finishing_;  // statements left running after a time-out
};

}  // namespace tarnwick::localapi
