/*
 * Runs one SQL statement per call on a PostgreSQL server through libpq and turns its results, or
 * its failure, into a reply body or an ApiError. Connections are pooled per database; execute
 * takes one from acquire, sends the statement with startStatement, collects rows in single-row
 * mode through readResults until done, deadline or shutdown, then looks up type and column
 * catalogue data and builds the reply with replyBody. mutex_ guards the state shared between
 * calls: the idle pool, the per-database type cache, the background drain threads and the stopping
 * flag. A pipe written once by shutdown wakes every wait, and a connection goes back to the pool
 * only through release, which closes any whose session no longer matches the fixed settings.
 */
#include "SqlRunner.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "ReplyBody.h"

namespace tarnwick::localapi {

namespace {

using nlohmann::json;

// Replies longer than 1 MiB are refused after they are built, and raw row text over 1.5 MiB
// (1572864 bytes) is refused while the rows are still arriving.
constexpr std::size_t kReplyLimit = 1024 * 1024;
// A Field never takes fewer bytes in the reply than two thirds of its text from PostgreSQL
// (bytea: hex text against base64), so raw text past this size can never fit in a reply.
constexpr std::size_t kRawLimit = kReplyLimit * 3 / 2;
// At most this many idle connections are kept for each database; release closes any beyond it.
constexpr std::size_t kIdlePerDatabase = 8;
const char* const kTooLarge = "Database returned more than the allowed response size limit";

std::string trim(std::string text) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
    text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
    return text;
}

// libpq writes "FATAL:  message"; the service shows "FATAL: message".
std::string serverText(const char* raw) {
    // For a connection failure, everything before the first "FATAL:" is dropped, and each run of
    // spaces after a colon shrinks to one: "x\nFATAL:   no such database" becomes "FATAL: no such
    // database".
    std::string text = trim(raw ? raw : "");
    const auto severity = text.find("FATAL:");
    if (severity != std::string::npos) {
        text = text.substr(severity);
    }
    for (auto pos = text.find(":  "); pos != std::string::npos; pos = text.find(":  ", pos)) {
        // The position stays put after erasing, so a run of three spaces is found and shortened
        // again until one remains.
        text.erase(pos + 1, 1);
    }
    return text;
}

// PostgreSQL's error in the shape the JDBC driver prints it, followed by the SQLSTATE.
ApiError databaseError(const PGresult* result) {
    const auto field = [&](int code) {
        const char* value = PQresultErrorField(result, code);
        return std::string(value ? value : "");
    };
    std::string primary = field(PG_DIAG_MESSAGE_PRIMARY);
    // A result with no primary message is reported as database unavailable, not as an SQL error.
    if (primary.empty()) {
        return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
    }
    std::string severity = field(PG_DIAG_SEVERITY_NONLOCALIZED);
    // The message is built as, for example, "ERROR: relation \"t\" does not exist\n  Position: 15;
    // SQLState: 42P01"; severity falls back to "ERROR" when the result gives none.
    std::string text = (severity.empty() ? "ERROR" : severity) + ": " + primary;
    if (auto detail = field(PG_DIAG_MESSAGE_DETAIL); !detail.empty()) {
        text += "\n  Detail: " + detail;
    }
    if (auto hint = field(PG_DIAG_MESSAGE_HINT); !hint.empty()) {
        text += "\n  Hint: " + hint;
    }
    if (auto position = field(PG_DIAG_STATEMENT_POSITION); !position.empty()) {
        text += "\n  Position: " + position;
    }
    text += "; SQLState: " + field(PG_DIAG_SQLSTATE);
    return ApiError{400, "DatabaseErrorException", text, json::object()};
}

// Builds a PostgreSQL array literal: {} for no oids, {16384,16390} for two.
std::string oidArrayLiteral(const std::vector<Oid>& oids) {
    std::string text = "{";
    for (std::size_t i = 0; i < oids.size(); ++i) {
        text += (i ? "," : "") + std::to_string(oids[i]);
    }
    return text + "}";
}

// Where each column of a result comes from: schema, table, NOT NULL, identity or serial.
const char* const kTableColumnsSql =
    "SELECT a.attrelid, a.attnum, n.nspname, c.relname, a.attnotnull, "
    "a.attidentity <> '' OR coalesce(pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE a.attrelid = ANY($1::oid[]) AND a.attnum > 0";

// The three-column result of a catalogue query, or nothing when it failed.
using Rows = std::vector<std::vector<std::string>>;
// A failed query yields no rows and its error is dropped; NULL fields come back from PQgetvalue as
// empty strings.
Rows catalogQuery(PGconn* pg, const char* sql, const std::string& parameter) {
    const char* values[] = {parameter.c_str()};
    PGresult* result = PQexecParams(pg, sql, 1, nullptr, values, nullptr, nullptr, 0);
    Rows rows;
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
        for (int r = 0; r < PQntuples(result); ++r) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < PQnfields(result); ++c) {
                row.emplace_back(PQgetvalue(result, r, c));
            }
        }
    }
    PQclear(result);
    return rows;
}

// The outcome is not checked and the error text is discarded: the caller goes on reading results
// either way.
void cancel(PGconn* pg) {
    if (PGcancel* handle = PQgetCancel(pg)) {
        char error[256];
        PQcancel(handle, error, sizeof error);
        PQfreeCancel(handle);
    }
}

// What the results of one statement gave.
struct StatementOutput {
    ResultRows result;
    bool tooLarge = false;  // the rows passed kRawLimit: they were dropped and the rest cancelled
    bool copy = false;
    std::optional<ApiError> sqlError;  // the first error result
};

// Takes the rows of a tuples result (and the columns, from the first one).
void takeRows(StatementOutput& out, const PGresult* result, PGconn* pg) {
    if (!out.result.returnsRows) {
        out.result.returnsRows = true;
        for (int c = 0; c < PQnfields(result); ++c) {
            out.result.columns.push_back(Column{PQfname(result, c), PQftype(result, c),
                                                PQftable(result, c), PQftablecol(result, c),
                                                PQfmod(result, c)});
        }
    }
    // The loop also stops on tooLarge, so once the limit is passed later calls for the same
    // statement add no rows.
    for (int r = 0; r < PQntuples(result) && !out.tooLarge; ++r) {
        auto& row = out.result.rows.emplace_back();
        for (int c = 0; c < PQnfields(result); ++c) {
            // Each field counts its byte length plus 8, so a row of two 10-byte fields adds 36.
            out.result.rawSize += static_cast<std::size_t>(PQgetlength(result, r, c)) + 8;
            if (PQgetisnull(result, r, c)) {
                // A default-constructed element stands for SQL NULL.
                row.emplace_back();
            } else {
                row.emplace_back(std::string(PQgetvalue(result, r, c), PQgetlength(result, r, c)));
            }
        }
        if (out.result.rawSize > kRawLimit) {
            out.tooLarge = true;
            // The rows are dropped rather than truncated, since the reply will be the size error.
            out.result.rows.clear();
            cancel(pg);
        }
    }
}

void takeResult(StatementOutput& out, PGresult* result, PGconn* pg) {
    switch (PQresultStatus(result)) {
        // In single-row mode each row arrives as its own SINGLE_TUPLE result, followed by a
        // TUPLES_OK with no rows; both are read here, and the columns come from the first one.
        case PGRES_SINGLE_TUPLE:
        case PGRES_TUPLES_OK:
            takeRows(out, result, pg);
            [[fallthrough]];
        case PGRES_COMMAND_OK: {
            const std::string tag = PQcmdStatus(result);
            for (const char* verb : {"INSERT", "UPDATE", "DELETE", "MERGE"}) {
                // Only tags starting with these verbs set the count: "INSERT 0 3" gives 3, while a
                // SELECT tag leaves it unchanged.
                if (tag.rfind(verb, 0) == 0) {
                    out.result.updated = std::atoll(PQcmdTuples(result));
                }
            }
            break;
        }
        case PGRES_EMPTY_QUERY:
            break;
        case PGRES_COPY_IN:
        case PGRES_COPY_OUT:
        case PGRES_COPY_BOTH:
            out.copy = true;
            break;
        default:
            // Only the first error is kept, since a later error from the same statement usually
            // follows from the first.
            if (!out.sqlError) {
                out.sqlError = databaseError(result);
            }
            break;
    }
}

// How waiting for a statement's results ended.
enum class WaitEnd { Done, Copy, TimedOut, ShuttingDown, PollFailed, ConnectionLost };

// Reads every result of the statement sent on `pg` into `out`, until the last one, a COPY, the
// deadline, or a byte on `wakeFd` (shutdown).
WaitEnd readResults(PGconn* pg, int wakeFd, std::chrono::steady_clock::time_point deadline,
                    StatementOutput& out) {
    // The wake pipe is never read, so shutdown's single byte keeps it readable and every current
    // and later wait sees it. A descriptor of -1, left when the pipe could not be made, is ignored
    // by poll.
    pollfd fds[2] = {{PQsocket(pg), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        // Results already buffered are taken before waiting again, since poll would not report
        // data that libpq has already read.
        while (!PQisBusy(pg)) {
            PGresult* result = PQgetResult(pg);
            if (!result) {
                return WaitEnd::Done;
            }
            takeResult(out, result, pg);
            PQclear(result);
            if (out.copy) {
                return WaitEnd::Copy;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // A passed deadline gives a zero wait, so poll only checks readiness and a timeout is
        // reported at once.
        const int wait = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        const int ready = poll(fds, 2, wait);
        if (ready < 0 && errno != EINTR) {
            return WaitEnd::PollFailed;
        }
        // Shutdown is checked before the timeout so that it wins when both happen in the same
        // round.
        if (fds[1].revents & POLLIN) {
            return WaitEnd::ShuttingDown;
        }
        if (ready == 0) {
            return WaitEnd::TimedOut;
        }
        // An interrupted poll falls through to here with nothing to consume and simply loops to
        // recompute the remaining time.
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) && !PQconsumeInput(pg)) {
            return WaitEnd::ConnectionLost;
        }
    }
}

// Where the columns of a result that come from tables come from.
TableColumns tableColumnsOf(PGconn* pg, const std::vector<Column>& columns) {
    TableColumns tableColumns;
    std::vector<Oid> tables;
    for (const auto& column : columns) {
        // A column that is not taken straight from a table has table oid 0 and is left out.
        if (column.table) {
            tables.push_back(column.table);
        }
    }
    if (!tables.empty()) {
        const Rows found = catalogQuery(pg, kTableColumnsSql, oidArrayLiteral(tables));
        for (const auto& row : found) {
            // Rows are keyed by (table oid, column number), the pair that Column carries as table
            // and table column; a failed catalogue query gives an empty map.
            tableColumns[{static_cast<Oid>(std::stoul(row[0])), std::stoi(row[1])}] =
                TableColumn{row[2], row[3], row[4] == "t", row[5] == "t"};
        }
    }
    return tableColumns;
}

}  // namespace

struct SqlRunner::Conn {
    std::string database;
    PGconn* pg = nullptr;
    // The connection is owned by this object, so dropping the ConnPtr closes it.
    ~Conn() {
        if (pg) {
            PQfinish(pg);
        }
    }
};

SqlRunner::SqlRunner(PgServer server, std::chrono::milliseconds statementTimeout)
    : server_(std::move(server)), statementTimeout_(statementTimeout) {
    // If the pipe cannot be made, both ends stay -1: shutdown then cannot wake waits, which end at
    // their deadlines instead.
    if (pipe2(wakeFds_, O_CLOEXEC) != 0) {
        wakeFds_[0] = wakeFds_[1] = -1;
    }
}

SqlRunner::~SqlRunner() {
    // Shutdown comes first so the wake byte makes each background drain thread cancel its
    // statement and return before it is joined.
    shutdown();
    std::vector<std::thread> finishing;
    {
        std::lock_guard lock(mutex_);
        // The threads are swapped out under the lock and joined outside it.
        finishing.swap(finishing_);
    }
    for (auto& thread : finishing) {
        thread.join();
    }
    // Pooled connections are closed before the pipe they share the wake-up with.
    idle_.clear();
    for (int fd : wakeFds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void SqlRunner::shutdown() {
    std::lock_guard lock(mutex_);
    // Only the first call writes the byte; later calls change nothing.
    if (!stopping_) {
        stopping_ = true;
        if (wakeFds_[1] >= 0) {
            [[maybe_unused]] auto written = write(wakeFds_[1], "x", 1);
        }
    }
}

std::variant<SqlRunner::ConnPtr, ApiError> SqlRunner::acquire(const std::string& database) {
    {
        std::lock_guard lock(mutex_);
        // After shutdown no connection is handed out, from the pool or new.
        if (stopping_) {
            return ApiError{503, "ServiceUnavailableError", std::nullopt, json::object()};
        }
        auto& idle = idle_[database];
        while (!idle.empty()) {
            ConnPtr conn = std::move(idle.back());
            idle.pop_back();
            // The most recently released connection is tried first; broken ones are destroyed,
            // which closes them, and the search goes on.
            if (PQstatus(conn->pg) == CONNECTION_OK) {
                return conn;
            }
        }
    }
    // Fixed session settings make the text of dates, times and floats predictable.
    const char* keys[] = {"host",
                          "port",
                          "user",
                          "dbname",
                          "sslmode",
                          "client_encoding",
                          "options",
                          "application_name",
                          "connect_timeout",
                          nullptr};
    // The lock is released before connecting, so other calls are not held up while this one
    // connects for up to 10 seconds.
    const char* values[] = {server_.host.c_str(),
                            server_.port.c_str(),
                            server_.user.c_str(),
                            database.c_str(),
                            "disable",
                            "UTF8",
                            "-c DateStyle=ISO -c TimeZone=UTC -c IntervalStyle=postgres "
                            "-c bytea_output=hex -c extra_float_digits=1",
                            "local-data-api",
                            "10",
                            nullptr};
    auto conn = std::make_unique<Conn>();
    conn->database = database;
    conn->pg = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn->pg) != CONNECTION_OK) {
        const std::string text = serverText(PQerrorMessage(conn->pg));
        // Anything else, such as an unreachable host, is reported as database unavailable.
        if (text.rfind("FATAL:", 0) == 0) {  // the server answered: unknown database, login
            return badRequest(text);
        }
        return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
    }
    return conn;
}

void SqlRunner::release(ConnPtr conn) {
    // A connection left inside a transaction (BEGIN) or with changed output settings is closed:
    // the next call must find autocommit and the fixed settings again.
    PGconn* pg = conn->pg;
    const auto parameterIs = [pg](const char* name, const char* expected) {
        const char* value = PQparameterStatus(pg, name);
        return value && std::string(value) == expected;
    };
    // The DateStyle value is the one the server reports for the ISO setting made at connect time.
    if (PQstatus(pg) != CONNECTION_OK || PQtransactionStatus(pg) != PQTRANS_IDLE ||
        !parameterIs("TimeZone", "UTC") || !parameterIs("DateStyle", "ISO, MDY") ||
        !parameterIs("IntervalStyle", "postgres")) {
        // Returning drops the only owner of the connection, which closes it.
        return;
    }
    std::lock_guard lock(mutex_);
    auto& idle = idle_[conn->database];
    // Past the limit, or after shutdown, the connection is closed instead of kept.
    if (!stopping_ && idle.size() < kIdlePerDatabase) {
        idle.push_back(std::move(conn));
    }
}

void SqlRunner::finishInBackground(ConnPtr conn) {
    std::lock_guard lock(mutex_);
    // The thread owns the connection and reads and discards its remaining results; it is never
    // returned to the pool, and it is closed when the thread ends. Threads stay in finishing_
    // until the destructor joins them.
    finishing_.emplace_back([this, owned = std::shared_ptr<Conn>(std::move(conn))]() {
        PGconn* pg = owned->pg;
        pollfd fds[2] = {{PQsocket(pg), POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        for (;;) {
            while (!PQisBusy(pg)) {
                PGresult* result = PQgetResult(pg);
                if (!result) {
                    return;
                }
                PQclear(result);
            }
            // The wait has no timeout: only the end of the statement, a lost connection or
            // shutdown ends this thread.
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
                cancel(pg);
                return;
            }
            if (!PQconsumeInput(pg)) {
                return;
            }
        }
    });
}

void SqlRunner::storeTypes(const std::string& database, const Rows& rows) {
    std::lock_guard lock(mutex_);
    auto& known = types_[database];
    for (const auto& row : rows) {
        // Each row is oid, name, element oid, category and delimiter; an empty category becomes
        // 'U' and an empty delimiter ','. A later row for the same oid replaces the earlier one.
        known[static_cast<Oid>(std::stoul(row[0]))] =
            PgType{row[1], static_cast<Oid>(std::stoul(row[2])), row[3].empty() ? 'U' : row[3][0],
                   row[4].empty() ? ',' : row[4][0]};
    }
}

bool SqlRunner::prepare(const std::string& database) {
    auto acquired = acquire(database);
    auto* conn = std::get_if<ConnPtr>(&acquired);
    // False only when no connection could be had; a failed type query still leaves prepare
    // returning true with an unchanged cache.
    if (conn == nullptr) {
        return false;
    }
    PGconn* pg = (*conn)->pg;
    // Every type the database has now; types made later are looked up when first seen.
    storeTypes(database, catalogQuery(pg,
                                      "SELECT oid, typname, typelem, typcategory, typdelim "
                                      "FROM pg_type WHERE typnamespace <> $1::oid",
                                      "0"));
    release(std::move(*conn));
    return true;
}

std::map<std::uint32_t, PgType> SqlRunner::typesOf(Conn& conn, std::vector<std::uint32_t> oids) {
    std::vector<Oid> unknown;
    {
        std::lock_guard lock(mutex_);
        auto& known = types_[conn.database];
        for (Oid oid : oids) {
            // Oids are collected under the lock, but the catalogue query runs without it so other
            // calls are not blocked; two calls may fetch the same types, and the later store
            // simply overwrites.
            if (!known.count(oid)) {
                unknown.push_back(oid);
            }
        }
    }
    if (!unknown.empty()) {
        // Each type with its element type, so arrays are complete after one round trip.
        storeTypes(conn.database,
                   catalogQuery(conn.pg,
                                "SELECT t.oid, t.typname, t.typelem, t.typcategory, t.typdelim "
                                "FROM pg_type t WHERE t.oid = ANY($1::oid[]) OR t.oid IN "
                                "(SELECT typelem FROM pg_type WHERE oid = ANY($1::oid[]))",
                                oidArrayLiteral(unknown)));
    }
    std::map<std::uint32_t, PgType> result;
    std::lock_guard lock(mutex_);
    auto& known = types_[conn.database];
    for (Oid oid : oids) {
        auto found = known.find(oid);
        // A type still unknown after the lookup is named by its oid in decimal.
        const PgType type = found != known.end() ? found->second : PgType{std::to_string(oid)};
        result[oid] = type;
        if (type.element) {
            auto element = known.find(type.element);
            // Each array type brings its element type too; an unknown element gets a default
            // PgType.
            result[type.element] = element != known.end() ? element->second : PgType{};
        }
    }
    return result;
}

std::variant<SqlRunner::ConnPtr, ApiError> SqlRunner::startStatement(const StatementCall& call) {
    auto acquired = acquire(call.database);
    if (auto* error = std::get_if<ApiError>(&acquired)) {
        return *error;
    }
    ConnPtr conn = std::move(std::get<ConnPtr>(acquired));
    // The extended protocol (zero parameters) refuses several statements in one call.
    if (!PQsendQueryParams(conn->pg, call.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
        // A pooled connection the server has closed: try once on a fresh one.
        acquired = acquire(call.database);
        if (auto* error = std::get_if<ApiError>(&acquired)) {
            return *error;
        }
        conn = std::move(std::get<ConnPtr>(acquired));
        if (!PQsendQueryParams(conn->pg, call.sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr,
                               0)) {
            return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
        }
    }
    return conn;
}

ApiError SqlRunner::timedOut(ConnPtr conn, bool continueAfterTimeout) {
    PGconn* pg = conn->pg;
    const int backend = PQbackendPID(pg);
    // With continueAfterTimeout the statement keeps running on a background thread and its
    // connection is not reused; otherwise it is cancelled, drained and offered back to the pool,
    // where release still closes it if a transaction is open.
    if (continueAfterTimeout) {
        finishInBackground(std::move(conn));
    } else {
        cancel(pg);
        // Drain the cancelled statement before the connection goes back to the pool.
        while (PGresult* result = PQgetResult(pg)) {
            PQclear(result);
        }
        release(std::move(conn));
    }
    // The seconds are whole and truncated: a 45500 ms timeout reads "45 seconds"; the backend
    // process id is reported as the connection id.
    return ApiError{400, "StatementTimeoutException",
                    "The statement timed out after " +
                        std::to_string(statementTimeout_.count() / 1000) + " seconds",
                    json{{"dbConnectionId", backend}}};
}

std::variant<std::string, ApiError> SqlRunner::execute(const StatementCall& call) {
    auto started = startStatement(call);
    if (auto* error = std::get_if<ApiError>(&started)) {
        return *error;
    }
    ConnPtr conn = std::move(std::get<ConnPtr>(started));
    PGconn* pg = conn->pg;
    // Single-row mode must be set after the statement is sent and before the first result is read;
    // it lets the size limit stop a large result row by row.
    PQsetSingleRowMode(pg);

    StatementOutput out;
    const auto deadline = std::chrono::steady_clock::now() + statementTimeout_;
    switch (readResults(pg, wakeFds_[0], deadline, out)) {
        case WaitEnd::Done:
        case WaitEnd::Copy:
            break;
        case WaitEnd::PollFailed:
            // Returning here destroys the connection, so a failed poll or lost server never leaves
            // a connection in the pool.
            return ApiError{500, "InternalServerErrorException", std::nullopt, json::object()};
        case WaitEnd::ShuttingDown:
            // The statement is cancelled and the connection closed on return, since shutdown
            // refuses to pool it anyway.
            cancel(pg);
            return ApiError{503, "ServiceUnavailableError", std::nullopt, json::object()};
        case WaitEnd::TimedOut:
            return timedOut(std::move(conn), call.continueAfterTimeout);
        case WaitEnd::ConnectionLost:
            return ApiError{504, "DatabaseUnavailableException", std::nullopt, json::object()};
    }

    if (out.copy) {  // the connection is left mid-COPY: closing it ends the statement
        return badRequest("COPY to or from the client is not supported by the Data API");
    }
    if (out.tooLarge) {  // checked first: the cancel that stopped the rows also ends in an error
        release(std::move(conn));
        return badRequest(kTooLarge);
    }
    if (out.sqlError) {
        release(std::move(conn));
        return *out.sqlError;
    }

    std::vector<std::uint32_t> oids;
    for (const auto& column : out.result.columns) {
        oids.push_back(column.type);
    }
    const TypeMap types = typesOf(*conn, oids);
    std::optional<TableColumns> sources;
    // Column origins are looked up only when metadata was asked for and the statement returned
    // rows; the type map is always fetched.
    if (call.includeResultMetadata && out.result.returnsRows) {
        sources = tableColumnsOf(pg, out.result.columns);
    }
    std::variant<std::string, ApiError> reply =
        replyBody(out.result, types, sources ? &*sources : nullptr);
    // The connection goes back before the size check, because an oversized reply is an error of
    // the reply, not of the session.
    release(std::move(conn));

    if (const auto* text = std::get_if<std::string>(&reply); text && text->size() > kReplyLimit) {
        return badRequest(kTooLarge);
    }
    return reply;
}

}  // namespace tarnwick::localapi
