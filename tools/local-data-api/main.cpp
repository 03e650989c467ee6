// local-data-api: the RDS Data API's ExecuteStatement on 127.0.0.1, over a real PostgreSQL.
// Test infrastructure and the engine of the local demo; not part of the app.

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "Endpoint.h"

using tarnwick::localapi::Endpoint;
using tarnwick::localapi::EndpointConfig;

namespace {

// The help text printed for --help and after a bad or unknown option.
const char* const kUsage = R"(usage: local-data-api [options]
  --port N                  port on 127.0.0.1 (0, the default: any free port)
  --cluster-arn ARN         the one cluster ARN requests must name
  --secret-arn ARN          the one secret ARN; it stands for the PostgreSQL login below
  --access-key-id ID        the access key id requests must be signed with
  --pg-host H --pg-port P --pg-user U
                            the PostgreSQL server and login (default: PGHOST, PGPORT, PGUSER)
  --prepare-database NAME   open a ready connection to NAME before serving (repeatable), so
                            the first call is as quick as later ones
  --admin-token T           enables the /_admin routes for callers that send X-Admin-Token: T
  --fault JSON              a fault for the next calls, e.g. {"code":"ThrottlingException","count":2}
  --statement-timeout-ms N  time a statement may run before StatementTimeoutException (45000)
  --workers N               statements running at once (8)
  --exit-on-stdin-eof       stop when standard input closes (the parent went away)
  --verbose                 one line per request on standard error
Environment: LOCAL_DATA_API_SECRET_ACCESS_KEY (required), LOCAL_DATA_API_SESSION_TOKEN,
PGPASSWORD. Prints "listening on http://127.0.0.1:PORT" once ready; stops on SIGINT/SIGTERM.
)";

// Unlike the launcher's helper, a variable that is set but empty returns empty rather than the
// fallback.
std::string envOr(const char* name, const std::string& fallback = {}) {
    const char* value = std::getenv(name);
    return value ? value : fallback;
}

// Reads the command line into `config`; an exit status when the program is to end now (help,
// a bad option).
std::optional<int> parseArguments(int argc, char** argv, EndpointConfig& config, bool& watchStdin) {
    // Options are taken in order, and later ones overwrite earlier ones. The exception is
    // --prepare-database and --fault, which add to lists.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // A missing value ends the process with status 2 at once, instead of returning a status.
        const auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "local-data-api: " << arg << " needs a value\n";
                std::exit(2);
            }
            return argv[++i];
        };
        // std::stoi and std::stol throw on text with no leading number, which is reported as a bad
        // value. Text like "12abc" parses as 12.
        try {
            if (arg == "--port") {
                config.port = std::stoi(next());
            } else if (arg == "--cluster-arn") {
                config.clusterArn = next();
            } else if (arg == "--secret-arn") {
                config.secretArn = next();
            } else if (arg == "--access-key-id") {
                config.auth.accessKeyId = next();
            } else if (arg == "--pg-host") {
                config.postgres.host = next();
            } else if (arg == "--pg-port") {
                config.postgres.port = next();
            } else if (arg == "--pg-user") {
                config.postgres.user = next();
            } else if (arg == "--prepare-database") {
                config.prepareDatabases.push_back(next());
            } else if (arg == "--admin-token") {
                config.adminToken = next();
            } else if (arg == "--fault") {
                std::string error;
                // Parsing with exceptions disabled gives a discarded value instead of throwing.
                // Its handling is left to parseFault, whose error text is printed.
                auto fault = tarnwick::localapi::parseFault(
                    nlohmann::json::parse(next(), nullptr, false), error);
                if (!fault) {
                    std::cerr << "local-data-api: --fault: " << error << '\n';
                    return 2;
                }
                config.faults.push_back(*fault);
            } else if (arg == "--statement-timeout-ms") {
                config.statementTimeout = std::chrono::milliseconds(std::stol(next()));
            } else if (arg == "--workers") {
                config.workers = std::stoi(next());
            } else if (arg == "--exit-on-stdin-eof") {
                watchStdin = true;
            } else if (arg == "--verbose") {
                config.verbose = true;
            } else if (arg == "--help" || arg == "-h") {
                std::cout << kUsage;
                return 0;
            } else {
                std::cerr << "local-data-api: unknown option " << arg << '\n' << kUsage;
                return 2;
            }
        } catch (const std::exception&) {
            std::cerr << "local-data-api: bad value for " << arg << '\n';
            return 2;
        }
    }
    // No status means that main goes on to run the endpoint.
    return std::nullopt;
}

// Secrets come through the environment (never the command line) and are dropped from it.
void takeSecretsFromEnvironment(EndpointConfig& config) {
    // An empty session token counts as absent.
    config.auth.secretAccessKey = envOr("LOCAL_DATA_API_SECRET_ACCESS_KEY");
    if (const std::string token = envOr("LOCAL_DATA_API_SESSION_TOKEN"); !token.empty()) {
        config.auth.sessionToken = token;
    }
    // The secrets are removed from the environment so nothing that reads it later can see them.
    unsetenv("LOCAL_DATA_API_SECRET_ACCESS_KEY");
    unsetenv("LOCAL_DATA_API_SESSION_TOKEN");
}

// Stop signals are taken synchronously through the returned descriptor; every thread inherits
// the blocked mask.
int blockStopSignals() {
    // main calls this before the Endpoint and the server thread exist, so every thread inherits
    // the blocked mask. SIGINT, SIGTERM and SIGHUP then arrive only through the signalfd.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A write to a closed socket or pipe then fails with an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    return signalfd(-1, &stopSignals, SFD_CLOEXEC);
}

// Returns on a stop signal, or when standard input closes if it is watched.
void waitForStop(int signals, bool watchStdin) {
    // A negative descriptor makes poll ignore that entry, so stdin is watched only when asked.
    pollfd fds[2] = {{signals, POLLIN, 0}, {watchStdin ? STDIN_FILENO : -1, POLLIN, 0}};
    for (;;) {
        // An interrupted poll is retried, and any other poll error also ends the wait.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents & POLLIN) {
            return;
        }
        // Input is read and discarded. Only end-of-file or a read error on stdin ends the wait.
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                return;
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    EndpointConfig config;
    // Defaults come from the environment before the options can overwrite them. An unset PGUSER
    // stays empty and fails the check below.
    config.postgres = {envOr("PGHOST", "127.0.0.1"), envOr("PGPORT", "5432"), envOr("PGUSER")};
    bool watchStdin = false;
    if (const std::optional<int> exitStatus = parseArguments(argc, argv, config, watchStdin)) {
        return *exitStatus;
    }
    takeSecretsFromEnvironment(config);
    // Secrets are taken first so that the check covers the secret access key from the environment.
    if (config.clusterArn.empty() || config.secretArn.empty() || config.auth.accessKeyId.empty() ||
        config.auth.secretAccessKey.empty() || config.postgres.user.empty()) {
        std::cerr << "local-data-api: --cluster-arn, --secret-arn, --access-key-id, a PostgreSQL "
                     "login and LOCAL_DATA_API_SECRET_ACCESS_KEY are required\n"
                  << kUsage;
        return 2;
    }

    const int signals = blockStopSignals();
    Endpoint endpoint(std::move(config));
    // A port of 0 or less means the listening socket could not be bound.
    const int port = endpoint.bind();
    if (port <= 0) {
        std::cerr << "local-data-api: cannot listen on 127.0.0.1\n";
        return 1;
    }
    // Connections are opened before the ready line, so the launcher's first call finds them
    // pooled.
    endpoint.prepare();
    std::thread server([&endpoint] { endpoint.serve(); });
    while (!endpoint.running()) {  // stop() only reaches a server that has started listening
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The launcher waits for exactly this line on the pipe, and std::endl flushes it there.
    std::cout << "listening on http://127.0.0.1:" << port << std::endl;

    waitForStop(signals, watchStdin);
    // Stop the endpoint first, then join the server thread, whose serve() returns only after
    // stop().
    endpoint.stop();
    server.join();
    close(signals);
    return 0;
}
