/*
 * Starts a local Data API endpoint process for tests over the PostgreSQL described by an env file,
 * and talks to it afterwards. start() reads the server settings, makes or reuses a database,
 * builds random credentials and ARNs, spawns the endpoint binary with secrets in its environment,
 * and reads the port it prints. Later calls reach the endpoint's /_admin routes over HTTP with the
 * admin token, or reach PostgreSQL directly through a short-lived libpq connection. stop() ends
 * the process and drops the database only when start() generated its name; the destructor calls
 * stop(), so every start() failure after spawning still cleans up.
 */
#include "LocalDataApi.h"

#include <fcntl.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tarnwick::testing {

namespace {

using nlohmann::json;

// Thread-local, so lastStartError() reports the latest failure of start() on the calling thread
// only; start() clears it first.
thread_local std::string startError;

// A variable that is set but empty counts as unset here, so the fallback is used.
std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Parses KEY=VALUE lines, splitting at the first '=' only, so values may themselves contain '='.
// Lines without '=' are skipped, and a later duplicate key overwrites an earlier one. A missing
// file gives an empty map and an error. A missing PGHOST, PGPORT or PGUSER also sets the error,
// naming the last missing key, though the map is still returned.
std::map<std::string, std::string> readPostgresEnv(std::string& error) {
    const std::string path = envOr("TARNWICK_TEST_POSTGRES_ENV", TARNWICK_TEST_POSTGRES_ENV_FILE);
    std::ifstream in(path);
    std::map<std::string, std::string> values;
    if (!in) {
        error = "no PostgreSQL for tests: " + path +
                " is missing (run the tests through ctest, which starts the \"postgres\" "
                "fixture)";
        return values;
    }
    for (std::string line; std::getline(in, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    for (const char* key : {"PGHOST", "PGPORT", "PGUSER"}) {
        // operator[] inserts an empty entry for an absent key, so later lookups of these keys
        // always succeed.
        if (values[key].empty()) {
            error = path + " has no " + key;
        }
    }
    return values;
}

// The generator and its mutex are shared by all callers, so concurrent starts draw distinct
// sequences. The alphabet must not be empty, since size() - 1 would wrap around.
std::string randomText(std::size_t length, const std::string& alphabet) {
    static std::mt19937_64 random{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::string text;
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (std::size_t i = 0; i < length; ++i) {
        text += alphabet[pick(random)];
    }
    return text;
}

const std::string kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
const std::string kLower = "abcdefghijklmnopqrstuvwxyz0123456789";
const std::string kSecret = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A libpq connection that closes itself.
struct PgConnection {
    PGconn* pg = nullptr;
    // Absent keys become empty strings. SSL is off and connecting gives up after 10 seconds.
    PgConnection(const std::map<std::string, std::string>& server, const std::string& database) {
        const char* keys[] = {
            "host", "port", "user", "password", "dbname", "sslmode", "connect_timeout", nullptr};
        const auto get = [&](const char* key) {
            const auto found = server.find(key);
            return found != server.end() ? found->second.c_str() : "";
        };
        const char* values[] = {get("PGHOST"),    get("PGPORT"), get("PGUSER"), get("PGPASSWORD"),
                                database.c_str(), "disable",     "10",          nullptr};
        pg = PQconnectdbParams(keys, values, 0);
        if (PQstatus(pg) != CONNECTION_OK) {
            std::string message = PQerrorMessage(pg);
            // The handle is freed here because a constructor that throws never runs the
            // destructor.
            PQfinish(pg);
            throw std::runtime_error("cannot connect to the test PostgreSQL: " + message);
        }
    }
    ~PgConnection() { PQfinish(pg); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Returns every row of the result as text, with SQL NULL as nullopt. Any status other than
    // command-OK or tuples-OK throws with PostgreSQL's message. When several statements are sent,
    // PQexec returns only the last result.
    std::vector<std::vector<std::optional<std::string>>> run(const std::string& sql) {
        // The simple protocol: setup scripts may hold several statements.
        PGresult* result = PQexec(pg, sql.c_str());
        const auto status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::string message = PQresultErrorMessage(result);
            PQclear(result);
            throw std::runtime_error("admin SQL failed: " + message);
        }
        std::vector<std::vector<std::optional<std::string>>> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < PQnfields(result); ++c) {
                if (PQgetisnull(result, r, c)) {
                    row.emplace_back();
                } else {
                    row.emplace_back(PQgetvalue(result, r, c));
                }
            }
        }
        PQclear(result);
        return rows;
    }
};

// Doubles each embedded double quote inside double quotes, so a"b becomes "a""b" and is safe to
// splice in as a name.
std::string quoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// Doubles each single quote inside single quotes, so O'Neil becomes 'O''Neil'.
std::string quoteLiteral(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    }
    return quoted + "'";
}

// Records the reason for lastStartError(), echoes it to standard error, and returns the null
// pointer that start() hands back.
std::unique_ptr<LocalDataApi> fail(const std::string& reason) {
    startError = reason;
    std::cerr << "LocalDataApi: " << reason << '\n';
    return nullptr;
}

}  // namespace

std::string LocalDataApi::lastStartError() {
    return startError;
}

std::unique_ptr<LocalDataApi> LocalDataApi::start(const std::string& databaseName) {
    Options options;
    options.database = databaseName;
    return start(options);
}

// Fails without spawning anything when the env file or the binary is unusable.
std::unique_ptr<LocalDataApi> LocalDataApi::start(const Options& options) {
    startError.clear();
    std::string error;
    auto server = readPostgresEnv(error);
    if (!error.empty()) {
        return fail(error);
    }
    const std::string binary = envOr("LOCAL_DATA_API_BINARY", TARNWICK_LOCAL_DATA_API_BINARY);
    if (access(binary.c_str(), X_OK) != 0) {
        return fail("the endpoint binary " + binary + " is missing");
    }

    // From here on, any early return destroys api, and its destructor runs stop(). That ends a
    // spawned process and drops a generated database.
    std::unique_ptr<LocalDataApi> api(new LocalDataApi());
    static std::atomic<int> counter{0};
    api->database = options.database;
    if (api->database.empty()) {
        // For example, process 4242 on its second start gets "t_4242_2_" plus six random lowercase
        // letters or digits. The pid and counter keep names apart across processes and within one.
        api->database = "t_" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
                        randomText(6, kLower);
        api->dropDatabase_ = true;
    }
    try {
        // Connects to the "postgres" maintenance database, because the target database may not
        // exist yet.
        PgConnection admin(server, "postgres");
        // CREATE DATABASE runs only when the name is absent, so a caller-named database that
        // already exists is reused as is.
        if (admin.run("SELECT 1 FROM pg_database WHERE datname = " + quoteLiteral(api->database))
                .empty()) {
            admin.run("CREATE DATABASE " + quoteIdentifier(api->database) +
                      " TEMPLATE template0 ENCODING 'UTF8'");
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    // The ARNs pair a fixed account number with this object's region. The secret ARN ends in six
    // random characters from kUpper.
    const std::string account = "123456789012";
    api->clusterArn = "arn:aws:rds:" + api->region + ":" + account + ":cluster:tarnwick-local";
    api->secretArn = "arn:aws:secretsmanager:" + api->region + ":" + account +
                     ":secret:tarnwick-local-" + randomText(6, kUpper);
    api->accessKeyId = "AKIA" + randomText(16, kUpper);
    api->secretAccessKey = randomText(40, kSecret);
    api->sessionToken = options.sessionToken;
    api->adminToken_ = randomText(32, kLower);

    // Port 0 lets the endpoint pick any free port, which is read back from its output below.
    std::vector<std::string> args = {binary,           "--port",          "0",
                                     "--cluster-arn",  api->clusterArn,   "--secret-arn",
                                     api->secretArn,   "--access-key-id", api->accessKeyId,
                                     "--pg-host",      server["PGHOST"],  "--pg-port",
                                     server["PGPORT"], "--pg-user",       server["PGUSER"],
                                     "--admin-token",  api->adminToken_,  "--exit-on-stdin-eof"};
    // A connection to the test's database is ready before the first call.
    args.insert(args.end(), {"--prepare-database", api->database});
    if (options.statementTimeoutMs > 0) {
        args.insert(args.end(),
                    {"--statement-timeout-ms", std::to_string(options.statementTimeoutMs)});
    }
    if (!envOr("TARNWICK_LOCAL_DATA_API_VERBOSE", "").empty()) {
        args.push_back("--verbose");  // one line per request on standard error
    }
    if (options.workers > 0) {
        args.insert(args.end(), {"--workers", std::to_string(options.workers)});
    }
    // Secrets travel in the environment, never on the command line.
    std::vector<std::string> env;
    // Copies the parent's environment but drops every LOCAL_DATA_API_ entry and PGPASSWORD, so the
    // values appended next are the only ones the child sees.
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("LOCAL_DATA_API_", 0) != 0 && text.rfind("PGPASSWORD=", 0) != 0) {
            env.push_back(text);
        }
    }
    env.push_back("LOCAL_DATA_API_SECRET_ACCESS_KEY=" + api->secretAccessKey);
    if (api->sessionToken) {
        env.push_back("LOCAL_DATA_API_SESSION_TOKEN=" + *api->sessionToken);
    }
    // An absent PGPASSWORD in the file inserts and passes an empty value.
    env.push_back("PGPASSWORD=" + server["PGPASSWORD"]);

    std::vector<char*> argv;
    for (auto& arg : args) {
        // argv and envp point into args and env, so those vectors must stay unchanged until
        // posix_spawn returns.
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int in[2];
    int out[2];
    // O_CLOEXEC keeps these descriptors out of the child except for the ends that dup2 copies onto
    // stdin and stdout.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        return fail("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends so that reading out[0] sees end-of-file once the child's
    // stdout closes.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return fail("cannot start " + binary);
    }
    api->pid_ = pid;
    // The write end of the child's stdin stays open. Closing it in stop() is what
    // --exit-on-stdin-eof reacts to.
    api->stdinFd_ = in[1];

    // The endpoint prints "listening on http://127.0.0.1:PORT" once it accepts calls.
    std::string printed;
    // Reads until the first newline, end-of-file, a read error, or 60 seconds overall. Each poll
    // waits only for the time still left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (printed.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{out[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            break;
        }
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        printed.append(buffer, static_cast<std::size_t>(n));
    }
    // The output pipe is closed once the ready line is in.
    close(out[0]);
    const std::string marker = "listening on http://127.0.0.1:";
    const auto at = printed.find(marker);
    if (at == std::string::npos) {
        return fail("the endpoint did not start (see its messages above)");
    }
    // atoi reads the digits after the marker and stops at the newline.
    api->port = std::atoi(printed.c_str() + at + marker.size());
    api->endpointUrl = "http://127.0.0.1:" + std::to_string(api->port);
    return api;
}

// Any method other than "GET" is sent as a JSON POST. Replies must arrive within 30 seconds. A
// transport failure or any status but 200 throws, and the message includes the reply body when
// there is one.
std::string LocalDataApi::adminRequest(const std::string& method, const std::string& path,
                                       const std::string& body) const {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    const httplib::Headers headers = {{"X-Admin-Token", adminToken_}};
    auto result = method == "GET" ? client.Get(path.c_str(), headers)
                                  : client.Post(path.c_str(), headers, body, "application/json");
    if (!result || result->status != 200) {
        throw std::runtime_error("local Data API admin call " + path + " failed" +
                                 (result ? ": " + result->body : std::string()));
    }
    return result->body;
}

void LocalDataApi::execAdminSql(const std::string& sql) {
    queryAdminSql(sql);
}

// Re-reads the env file and opens a new connection to this object's database on every call.
std::vector<std::vector<std::optional<std::string>>> LocalDataApi::queryAdminSql(
    const std::string& sql) {
    std::string error;
    const auto server = readPostgresEnv(error);
    if (!error.empty()) {
        throw std::runtime_error(error);
    }
    PgConnection connection(server, database);
    return connection.run(sql);
}

// count, stallMs and drop are always sent. code, status and message are sent only when set, so
// status 0 is left out.
void LocalDataApi::injectFault(const Fault& fault) {
    json faultJson = {
        {"count", fault.count}, {"stallMs", fault.stallMs}, {"drop", fault.dropMidReply}};
    if (!fault.code.empty()) {
        faultJson["code"] = fault.code;
    }
    if (fault.status) {
        faultJson["status"] = fault.status;
    }
    if (fault.message) {
        faultJson["message"] = *fault.message;
    }
    adminRequest("POST", "/_admin/fault", faultJson.dump());
}

void LocalDataApi::injectError(const std::string& code, std::optional<std::string> message,
                               int count, int status) {
    Fault fault;
    fault.code = code;
    fault.message = std::move(message);
    fault.count = count;
    fault.status = status;
    injectFault(fault);
}

void LocalDataApi::injectStall(int milliseconds, int count) {
    Fault fault;
    fault.stallMs = milliseconds;
    fault.count = count;
    injectFault(fault);
}

void LocalDataApi::injectDrop(int count) {
    Fault fault;
    fault.dropMidReply = true;
    fault.count = count;
    injectFault(fault);
}

void LocalDataApi::clearFaults() {
    adminRequest("POST", "/_admin/clear-faults", "{}");
}

int LocalDataApi::callCount() const {
    // callCount() and receivedSql() read the count and sql members of the same /_admin/calls
    // reply.
    return json::parse(adminRequest("GET", "/_admin/calls", "")).at("count").get<int>();
}

std::vector<std::string> LocalDataApi::receivedSql() const {
    return json::parse(adminRequest("GET", "/_admin/calls", ""))
        .at("sql")
        .get<std::vector<std::string>>();
}

void LocalDataApi::resetCalls() {
    adminRequest("POST", "/_admin/reset-calls", "{}");
}

// Sends SIGTERM and closes stdin, then polls waitpid every 10 ms. After 60 seconds it sends
// SIGKILL and waits without a limit. A second call skips all of this and returns the stored
// status.
int LocalDataApi::stop() {
    if (pid_ >= 0) {
        kill(pid_, SIGTERM);
        close(stdinFd_);
        stdinFd_ = -1;
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::cerr << "LocalDataApi: the endpoint did not stop; killing it\n";
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        // A normal exit gives its code. A signal gives 128 plus its number, so SIGKILL (9) reports
        // 137.
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // Runs only for a generated name. The flag is cleared first, so the drop is tried once.
    if (dropDatabase_) {
        dropDatabase_ = false;
        try {
            std::string error;
            // An error from readPostgresEnv is ignored. An empty server map just makes the
            // connection throw, which is caught below.
            PgConnection admin(readPostgresEnv(error), "postgres");
            // WITH (FORCE) ends other sessions on the database so the drop does not fail on them.
            admin.run("DROP DATABASE IF EXISTS " + quoteIdentifier(database) + " WITH (FORCE)");
        } catch (const std::exception&) {
            // The fixture throws the whole server away at the end of the run anyway.
        }
    }
    return exitStatus_;
}

LocalDataApi::~LocalDataApi() {
    const bool running = pid_ >= 0;
    // The status is reported only when this call did the stopping. If stop() was already called,
    // the caller already has the status.
    if (stop() != 0 && running) {
        std::cerr << "LocalDataApi: the endpoint exited with status " << exitStatus_ << '\n';
    }
}

}  // namespace tarnwick::testing
