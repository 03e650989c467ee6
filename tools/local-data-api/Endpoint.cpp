#include "Endpoint.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <random>

namespace tarnwick::localapi {

namespace {

using nlohmann::json;

// 4 MiB; used both as the server's payload limit and in the 413 error message, so the two always
// agree.
constexpr std::size_t kRequestLimit = 4 * 1024 * 1024;

// 32 random hex digits with a dash before digits 8, 12, 16 and 20, giving the 8-4-4-4-12 shape;
// the generator is thread_local so concurrent handlers need no lock.
std::string requestId() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    static const char* const hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) {
            id += '-';
        }
        id += hex[random() & 15];
    }
    return id;
}

void sendJson(httplib::Response& response, int status, const std::string& body) {
    response.status = status;
    response.set_header("x-amzn-RequestId", requestId());
    response.set_content(body, "application/json");
}

// The error code goes into the x-amzn-ErrorType header while the status and body come from the
// ApiError, so a client can read the code without parsing the body.
void sendError(httplib::Response& response, const ApiError& error) {
    response.set_header("x-amzn-ErrorType", error.code);
    sendJson(response, error.status, errorBody(error));
}

// The member `name` of the request: absent (or null) is fine unless required; a present value
// must have the JSON type the operation declares.
std::optional<ApiError> checkMember(const json& request, const char* name, json::value_t type,
                                    bool required) {
    // Absent and JSON null are treated alike, so a null optional member passes and a null required
    // member gets the "must not be null" message.
    const auto found = request.find(name);
    if (found == request.end() || found->is_null()) {
        if (!required) {
            return std::nullopt;
        }
        return badRequest(std::string("1 validation error detected: Value null at '") + name +
                          "' failed to satisfy constraint: Member must not be null");
    }
    // Only four JSON types are distinguished: any declared type other than string, boolean or
    // array is checked as an object.
    const bool matches = type == json::value_t::string    ? found->is_string()
                         : type == json::value_t::boolean ? found->is_boolean()
                         : type == json::value_t::array   ? found->is_array()
                                                          : found->is_object();
    if (!matches) {
        const char* expected = type == json::value_t::string    ? "a string"
                               : type == json::value_t::boolean ? "a boolean"
                               : type == json::value_t::array   ? "a list"
                                                                : "a structure";
        return badRequest(std::string("Invalid type for member '") + name + "': expected " +
                          expected);
    }
    return std::nullopt;
}

// Gives an empty string when the member is absent or not a string; callers treat empty as not
// given, so an empty transactionId or formatRecordsAs is accepted as absent.
std::string stringMember(const json& request, const char* name) {
    const auto found = request.find(name);
    return found != request.end() && found->is_string() ? found->get<std::string>() : "";
}

// False unless the member is a JSON true.
bool boolMember(const json& request, const char* name) {
    const auto found = request.find(name);
    return found != request.end() && found->is_boolean() && found->get<bool>();
}

// Calls `visit(fd, connected)` for every socket of this process bound to `port` on this side;
// `connected` tells an accepted connection from the listening socket.
template <typename Visit>
void forEachSocketOnPort(int port, Visit visit) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) {
        return;
    }
    while (const dirent* entry = readdir(fds)) {
        // Entries "." and ".." convert to 0 and are dropped by the fd <= 2 test below.
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        // Skips the standard streams and the descriptor of the directory listing itself;
        // getsockname fails on anything that is not a socket, so files and pipes are skipped too.
        if (fd <= 2 || fd == dirfd(fds) ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            continue;
        }
        // Families other than IPv4 and IPv6, such as Unix sockets, get -1 and never match a port.
        const int localPort = local.ss_family == AF_INET
                                  ? ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port)
                              : local.ss_family == AF_INET6
                                  ? ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port)
                                  : -1;
        if (localPort != port) {
            continue;
        }
        sockaddr_storage peer{};
        length = sizeof peer;
        // getpeername succeeds only for a connected socket, which is how the listening socket is
        // told from accepted connections.
        visit(fd, getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0);
    }
    closedir(fds);
}

// The HTTP server waits for idle keep-alive connections to time out before it stops; shutting
// down every connection accepted on `port` lets it stop at once.
void shutDownConnections(int port) {
    // Only accepted connections are shut down; the listening socket is left to the server's own
    // stop.
    forEachSocketOnPort(port, [](int fd, bool connected) {
        if (connected) {
            shutdown(fd, SHUT_RDWR);
        }
    });
}

// The HTTP library listens with a backlog of 5, which overflows when many clients connect at
// once on a busy machine: the kernel then drops or resets connections before a request is read.
// Listening again on the bound socket widens the queue.
void widenListenBacklog(int port) {
    forEachSocketOnPort(port, [](int fd, bool connected) {
        if (!connected) {
            // Calling listen again on an already listening socket only changes its backlog, here
            // to the system maximum.
            listen(fd, SOMAXCONN);
        }
    });
}

}  // namespace

int defaultStatusFor(const std::string& code) {
    // Codes missing from this table, such as BadRequestException or SecretsErrorException, fall
    // back to 400.
    static const std::map<std::string, int> statuses = {
        {"AccessDeniedException", 403},
        {"ForbiddenException", 403},
        {"InvalidSignatureException", 403},
        {"UnrecognizedClientException", 403},
        {"MissingAuthenticationTokenException", 403},
        {"NotFoundException", 404},
        {"DatabaseNotFoundException", 404},
        {"TransactionNotFoundException", 404},
        {"InternalServerErrorException", 500},
        {"ServiceUnavailableError", 503},
        {"DatabaseUnavailableException", 504},
    };
    const auto found = statuses.find(code);
    return found != statuses.end() ? found->second : 400;
}

std::string errorBody(const ApiError& error) {
    // The extra members come first, so a message given in the ApiError replaces any "message" key
    // in `extra`; a non-object `extra` is ignored.
    json body = error.extra.is_object() ? error.extra : json::object();
    if (error.message) {
        body["message"] = *error.message;
    }
    // The replace handler turns invalid UTF-8 in a message into replacement characters instead of
    // throwing while the reply is built.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Members not given take defaults: one call, no status, no message, no stall, no drop; on failure
// `error` holds the reason and nothing is returned.
std::optional<Fault> parseFault(const json& faultJson, std::string& error) {
    if (!faultJson.is_object()) {
        error = "a fault is a JSON object";
        return std::nullopt;
    }
    Fault fault;
    try {
        // value() throws a type_error when a member is present with the wrong JSON type, which the
        // catch below turns into an error text.
        fault.count = faultJson.value("count", 1);
        fault.code = faultJson.value("code", std::string());
        fault.status = faultJson.value("status", 0);
        if (faultJson.contains("message") && !faultJson["message"].is_null()) {
            fault.message = faultJson["message"].get<std::string>();
        }
        fault.stallMs = faultJson.value("stallMs", 0);
        fault.dropMidReply = faultJson.value("drop", false);
    } catch (const json::exception& e) {
        error = std::string("bad fault member: ") + e.what();
        return std::nullopt;
    }
    // A fault must do something: with count 2, no code, stallMs 0 and drop false it is rejected.
    if (fault.count < 1 || fault.stallMs < 0 ||
        (fault.code.empty() && fault.stallMs == 0 && !fault.dropMidReply)) {
        error = "a fault needs count >= 1 and a code, a stall or a drop";
        return std::nullopt;
    }
    // A code given without a status takes the service's status: {"code":"NotFoundException"} gets
    // 404, an unknown code 400.
    if (fault.status == 0 && !fault.code.empty()) {
        fault.status = defaultStatusFor(fault.code);
    }
    return fault;
}

// `running_` starts with at least one permit, so a config of zero or fewer workers still lets
// statements run one at a time.
Endpoint::Endpoint(EndpointConfig config)
    : config_(std::move(config)),
      server_(std::make_unique<httplib::Server>()),
      runner_(config_.postgres, config_.statementTimeout),
      running_(std::max(1, config_.workers)),
      faults_(config_.faults.begin(), config_.faults.end()) {
    routes();
}

Endpoint::~Endpoint() {
    stop();
}

void Endpoint::prepare() {
    for (const auto& database : config_.prepareDatabases) {
        if (!runner_.prepare(database) && config_.verbose) {
            std::cerr << "local-data-api: could not prepare a connection to " << database << '\n';
        }
    }
}

int Endpoint::bind() {
    if (config_.port == 0) {
        // Port 0 asks for any free port on the loopback address; the chosen port is returned.
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        port_ = server_->bind_to_port("127.0.0.1", config_.port) ? config_.port : -1;
    }
    // A non-positive result means binding failed, and the backlog is then left alone.
    if (port_ > 0) {
        widenListenBacklog(port_);
    }
    return port_;
}

void Endpoint::serve() {
    // Blocks until stop() is called; bind() must have succeeded first.
    server_->listen_after_bind();
}

void Endpoint::stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so a stall waiting in stall() sees it when notified and returns at
        // once.
        stopping_ = true;
    }
    stopped_.notify_all();
    runner_.shutdown();
    server_->stop();
    if (port_ > 0) {
        // Without this the server would wait for idle kept-alive connections to time out.
        shutDownConnections(port_);
    }
}

void Endpoint::routes() {
    // Connections get their own threads (idle keep-alive connections hold one each); the
    // statements themselves are bounded by `running_`.
    server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_->set_payload_max_length(kRequestLimit);
    server_->set_keep_alive_max_count(1000);
    // The library writes the headers and the body of a reply in two sends; with Nagle's
    // algorithm the body then waits for the client's delayed ACK (~40 ms) on every kept-alive
    // call. The option is set on the listening socket, and Linux gives it to every accepted one.
    server_->set_tcp_nodelay(true);

    server_->Post("/Execute", [this](const httplib::Request& request, httplib::Response& response) {
        execute(request, response);
    });

    adminRoutes();
    errorReplies();
    if (config_.verbose) {
        server_->set_logger([](const httplib::Request& request, const httplib::Response& response) {
            std::cerr << "local-data-api: " << request.method << ' ' << request.path << " -> "
                      << response.status << ' ' << response.get_header_value("x-amzn-ErrorType")
                      << '\n';
        });
    }
}

// The test hooks: faults for the next calls and the log of the calls received.
void Endpoint::adminRoutes() {
    server_->Post(
        "/_admin/fault", [this](const httplib::Request& request, httplib::Response& response) {
            if (!adminAllowed(request, response)) {
                return;
            }
            // Parsing without exceptions gives a discarded value on bad JSON; it is not an array,
            // so it is wrapped and then rejected by parseFault as not an object.
            const json faultJson = json::parse(request.body, nullptr, false);
            std::vector<Fault> parsed;
            std::string error;
            // A body may hold one fault or a list; if any item is bad the reply is an error and
            // none of the faults are queued.
            for (const auto& item : faultJson.is_array() ? faultJson : json::array({faultJson})) {
                auto fault = parseFault(item, error);
                if (!fault) {
                    sendError(response, badRequest(error));
                    return;
                }
                parsed.push_back(*fault);
            }
            std::lock_guard lock(mutex_);
            // New faults go after those already queued, so they apply in the order they were
            // posted.
            faults_.insert(faults_.end(), parsed.begin(), parsed.end());
            sendJson(response, 200, "{}");
        });
    server_->Post("/_admin/clear-faults",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      if (adminAllowed(request, response)) {
                          std::lock_guard lock(mutex_);
                          faults_.clear();
                          sendJson(response, 200, "{}");
                      }
                  });
    server_->Post("/_admin/reset-calls",
                  [this](const httplib::Request& request, httplib::Response& response) {
                      if (adminAllowed(request, response)) {
                          std::lock_guard lock(mutex_);
                          // Clears the call count and the sql log together so the two stay
                          // consistent.
                          calls_ = 0;
                          sql_.clear();
                          sendJson(response, 200, "{}");
                      }
                  });
    server_->Get("/_admin/calls",
                 [this](const httplib::Request& request, httplib::Response& response) {
                     if (adminAllowed(request, response)) {
                         std::lock_guard lock(mutex_);
                         // Reports the number of /Execute calls and every sql string received
                         // since the last reset, in arrival order.
                         sendJson(response, 200,
                                  json{{"count", calls_}, {"sql", sql_}}.dump(
                                      -1, ' ', false, json::error_handler_t::replace));
                     }
                 });
}

void Endpoint::errorReplies() {
    // Errors that the HTTP layer itself produces (unknown route, oversized body, unreadable
    // request) get the service's error shape too; replies that have a body keep it.
    server_->set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& request, httplib::Response& response) {
            // A reply that already has a body, such as one a handler built, is left as it is.
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            ApiError error;
            // A wrong method on a known path (405) is reported like an unknown path, as an unknown
            // operation with status 404.
            if (response.status == 404 || response.status == 405) {
                error = ApiError{404, "UnknownOperationException",
                                 "Unknown operation " + request.method + " " + request.path,
                                 json::object()};
            } else if (response.status == 413) {
                error = ApiError{
                    413, "RequestEntityTooLargeException",
                    "Request body is larger than " + std::to_string(kRequestLimit) + " bytes",
                    json::object()};
            } else {
                error = badRequest("The request could not be read");
                // Other HTTP-layer failures keep their original status but get the bad-request
                // code and message.
                error.status = response.status;
            }
            sendError(response, error);
            return httplib::Server::HandlerResponse::Handled;
        }));
}

bool Endpoint::adminAllowed(const httplib::Request& request, httplib::Response& response) const {
    // Admin calls are accepted only from the loopback address and only with the configured token;
    // an empty token in the config turns every admin route off.
    const bool loopback = request.remote_addr == "127.0.0.1" || request.remote_addr == "::1";
    if (config_.adminToken.empty() || !loopback ||
        request.get_header_value("X-Admin-Token") != config_.adminToken) {
        sendError(response,
                  ApiError{403, "AccessDeniedException", "Admin token required", json::object()});
        return false;
    }
    return true;
}

// Returns a copy of the first queued fault and uses up one of its calls: a fault posted with count
// 3 applies to the next three /Execute calls, then leaves the queue.
std::optional<Fault> Endpoint::takeFault() {
    std::lock_guard lock(mutex_);
    if (faults_.empty()) {
        return std::nullopt;
    }
    Fault fault = faults_.front();
    if (--faults_.front().count == 0) {
        faults_.pop_front();
    }
    return fault;
}

// True when the full time passes; false as soon as stop() sets `stopping_`, which lets a stalled
// call end right away during shutdown.
bool Endpoint::stall(int milliseconds) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return stopping_; });
}

void Endpoint::execute(const httplib::Request& request, httplib::Response& response) {
    const json body = json::parse(request.body, nullptr, false);
    {
        std::lock_guard lock(mutex_);
        // The call is counted and its sql logged before verification, so rejected and faulted
        // calls appear in the log too.
        ++calls_;
        if (body.is_object() && body.contains("sql") && body["sql"].is_string()) {
            sql_.push_back(body["sql"].get<std::string>());
        }
    }

    IncomingRequest incoming{request.method, request.path, "", {}, request.body};
    // The query string is everything after the first '?' of the request target; it stays empty
    // when there is none.
    if (const auto mark = request.target.find('?'); mark != std::string::npos) {
        incoming.query = request.target.substr(mark + 1);
    }
    incoming.headers.assign(request.headers.begin(), request.headers.end());
    // The request is checked against the configured auth using the current time; a failure replies
    // 403 with the failure's code and message.
    if (auto failure = verifyRequest(config_.auth, incoming, std::time(nullptr))) {
        sendError(response, ApiError{403, failure->code, failure->message, json::object()});
        return;
    }

    const std::optional<Fault> fault = takeFault();
    // A stall comes before any error or drop of the same fault; if the endpoint stops during the
    // stall the call ends with a 503 that has no message.
    if (fault && fault->stallMs > 0 && !stall(fault->stallMs)) {
        sendError(response, ApiError{503, "ServiceUnavailableError", std::nullopt, json::object()});
        return;
    }
    // A fault with a code replies with that error instead of running the statement.
    if (fault && !fault->code.empty()) {
        sendError(response, ApiError{fault->status, fault->code, fault->message, json::object()});
        return;
    }

    auto outcome = runStatement(body);
    if (auto* error = std::get_if<ApiError>(&outcome)) {
        sendError(response, *error);
        return;
    }
    // Held in a shared_ptr because the content provider runs after this handler returns and must
    // keep the text alive.
    auto text = std::make_shared<std::string>(std::move(std::get<std::string>(outcome)));
    if (fault && fault->dropMidReply) {
        // Headers and half of the body go out, then the connection closes.
        response.status = 200;
        response.set_content_provider(
            text->size(), "application/json",
            [text](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // On the first call half the body is written; returning false then makes the
                // server abort the reply, so the client sees headers and a cut body.
                if (offset == 0) {
                    sink.write(text->data(), text->size() / 2);
                }
                return false;
            });
        return;
    }
    sendJson(response, 200, *text);
}

std::variant<std::string, ApiError> Endpoint::runStatement(const json& request) {
    // A discarded parse result (bad JSON) and any non-object body both get this error.
    if (request.is_discarded() || !request.is_object()) {
        return badRequest("Could not parse request body into json: the body is not a JSON object");
    }
    using T = json::value_t;
    // Members are checked in this order, so the first failing member decides which error is
    // reported.
    const std::pair<const char*, T> members[] = {
        {"resourceArn", T::string},
        {"secretArn", T::string},
        {"sql", T::string},
        {"database", T::string},
        {"schema", T::string},
        {"transactionId", T::string},
        {"includeResultMetadata", T::boolean},
        {"continueAfterTimeout", T::boolean},
        {"parameters", T::array},
        {"resultSetOptions", T::object},
        {"formatRecordsAs", T::string},
    };
    for (const auto& [name, type] : members) {
        // Only these three members are required; all others may be absent or null.
        const bool required = std::string(name) == "resourceArn" ||
                              std::string(name) == "secretArn" || std::string(name) == "sql";
        if (auto error = checkMember(request, name, type, required)) {
            return *error;
        }
    }
    // Only what a single autocommit statement without parameters needs is served here.
    if (const auto transaction = stringMember(request, "transactionId"); !transaction.empty()) {
        return ApiError{404, "NotFoundException", "Transaction " + transaction + " is not found",
                        json::object()};
    }
    if (request.contains("parameters") && request["parameters"].is_array() &&
        !request["parameters"].empty()) {
        return badRequest("SQL parameters are not supported by the local Data API endpoint");
    }
    if (const auto format = stringMember(request, "formatRecordsAs");
        !format.empty() && format != "NONE") {
        return badRequest("formatRecordsAs " + format +
                          " is not supported by the local Data API endpoint");
    }
    if (request.contains("resultSetOptions") && request["resultSetOptions"].is_object()) {
        const json& options = request["resultSetOptions"];
        // Absent options count as the defaults STRING and LONG, so only an explicit other value is
        // rejected.
        if (options.value("decimalReturnType", std::string("STRING")) != "STRING" ||
            options.value("longReturnType", std::string("LONG")) != "LONG") {
            return badRequest(
                "resultSetOptions other than the defaults are not supported by the "
                "local Data API endpoint");
        }
    }

    const std::string resourceArn = stringMember(request, "resourceArn");
    // The ARNs must match the config exactly: a wrong cluster ARN gives 404 NotFoundException, a
    // wrong secret ARN 400 SecretsErrorException.
    if (resourceArn != config_.clusterArn) {
        return ApiError{404, "NotFoundException",
                        "The resource " + resourceArn + " can't be found.", json::object()};
    }
    const std::string secretArn = stringMember(request, "secretArn");
    if (secretArn != config_.secretArn) {
        return ApiError{400, "SecretsErrorException", "The secret " + secretArn + " wasn't found.",
                        json::object()};
    }

    StatementCall call{stringMember(request, "database"), stringMember(request, "sql"),
                       boolMember(request, "includeResultMetadata"),
                       boolMember(request, "continueAfterTimeout")};
    // Blocks while every worker permit is in use, which bounds the statements running at once by
    // the configured worker count.
    running_.acquire();
    auto outcome = runner_.execute(call);
    running_.release();
    return outcome;
}

}  // namespace tarnwick::localapi
