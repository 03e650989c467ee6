// Times one 1000-row, 20-column SELECT straight in PostgreSQL (libpq) and through the local
// Data API endpoint with the real client over one kept-alive connection, and prints:
//
//   figure pg_select_ms <median of the libpq runs, after warm-up runs>
//   figure pg_select_first_ms <the first libpq run on its new server process, for reference>
//   figure endpoint_call1_ms <median over fresh endpoints of the first call of a new client>
//   figure endpoint_calls2to100_median_ms <median of calls 2..100 of the first endpoint>
//
// A first call is one sample per endpoint, so one slow moment of a busy machine would decide
// it; each of --rounds fresh endpoints (own database, own client) gives one, and their median
// is printed.
//
// usage: endpoint_select [--pg-env FILE] [--pg-runs N] [--calls N] [--rounds N]
//   --pg-env FILE  a running PostgreSQL (PGHOST/PGPORT/PGUSER/PGPASSWORD lines, as
//                  throwaway-postgres writes them); default: TARNWICK_TEST_POSTGRES_ENV, else a
//                  throwaway PostgreSQL started (and removed) for this run
// The endpoint binary is the build's (LOCAL_DATA_API_BINARY overrides it).

#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "LocalDataApi.h"
#include "client/DataApiClient.h"

namespace {

using Clock = std::chrono::steady_clock;

// Twenty columns of the kinds a grid shows: numbers, text, dates, NULLs, arrays, bytes, JSON.
constexpr const char* kSelect =
    "SELECT g AS id, g::bigint * 1000003 AS big, (g % 7)::smallint AS small, "
    "g * 0.5::float8 AS ratio, (g * 1.25)::real AS r4, (g % 2 = 0) AS flag, "
    "'row ' || g AS label, md5(g::text) AS hash, repeat('x', g % 40) AS pad, "
    "(g * 1.01)::numeric(12,2) AS amount, date '2024-01-01' + g AS day, "
    "timestamp '2024-01-01 00:00' + g * interval '1 minute' AS at, "
    "timestamptz '2024-01-01 00:00+00' + g * interval '1 second' AS at_tz, "
    "(g || ' seconds')::interval AS span, CASE WHEN g % 5 = 0 THEN NULL ELSE g END AS maybe, "
    "ARRAY[g, g + 1] AS pair, md5(g::text)::uuid AS uid, jsonb_build_object('g', g) AS doc, "
    "'\u00e9 \u00fc \u6f22 ' || g AS unicode, decode(md5(g::text), 'hex') AS bytes "
    "FROM generate_series(1, 1000) AS g";
constexpr std::size_t kRows = 1000;
constexpr std::size_t kColumns = 20;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void die(const std::string& message) {
    std::cerr << "endpoint_select: " << message << '\n';
    std::exit(1);
}

std::map<std::string, std::string> readEnvFile(const std::string& path) {
    std::ifstream in(path);
    std::map<std::string, std::string> values;
    for (std::string line; std::getline(in, line);) {
        if (const auto equals = line.find('='); equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// A throwaway PostgreSQL for this run, stopped and removed when it goes out of scope.
class ThrowawayPostgres {
public:
    ThrowawayPostgres() {
        char pattern[] = "/tmp/tarnwick-endpoint-select.XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            die("cannot make a temporary folder");
        }
        folder_ = pattern;
        envFile_ = folder_ + "/postgres.env";
        if (!run("start")) {
            die("throwaway-postgres did not start");
        }
    }
    ~ThrowawayPostgres() {
        run("stop");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ThrowawayPostgres(const ThrowawayPostgres&) = delete;
    ThrowawayPostgres& operator=(const ThrowawayPostgres&) = delete;
    const std::string& envFile() const { return envFile_; }

private:
    bool run(const char* command) const {
        const std::string line = std::string("bash '") + TARNWICK_THROWAWAY_POSTGRES + "' " +
                                 command + " '" + folder_ + "/state' '" + envFile_ + "' >&2";
        return std::system(line.c_str()) == 0;
    }
    std::string folder_;
    std::string envFile_;
};

struct PostgresTimes {
    double firstMs = 0;
    double medianMs = 0;
};

PostgresTimes timePostgres(const std::map<std::string, std::string>& server,
                           const std::string& database, int runs) {
    const std::string info = "host=" + server.at("PGHOST") + " port=" + server.at("PGPORT") +
                             " user=" + server.at("PGUSER") + " dbname=" + database;
    ::setenv("PGPASSWORD", server.at("PGPASSWORD").c_str(), 1);
    PGconn* pg = PQconnectdb(info.c_str());
    if (PQstatus(pg) != CONNECTION_OK) {
        die(std::string("libpq: ") + PQerrorMessage(pg));
    }
    std::vector<double> times;
    double first = 0;
    for (int i = 0; i < runs + 3; ++i) {
        const auto start = Clock::now();
        PGresult* result = PQexec(pg, kSelect);
        const double ms = msSince(start);
        if (PQresultStatus(result) != PGRES_TUPLES_OK ||
            static_cast<std::size_t>(PQntuples(result)) != kRows ||
            static_cast<std::size_t>(PQnfields(result)) != kColumns) {
            die(std::string("the SELECT failed in PostgreSQL: ") + PQresultErrorMessage(result));
        }
        PQclear(result);
        if (i == 0) {
            first = ms;
        } else if (i >= 3) {  // the first runs warm the caches
            times.push_back(ms);
        }
    }
    PQfinish(pg);
    return {first, median(times)};
}

// One ExecuteStatement call of the SELECT; its time in ms. Exits when the reply is wrong.
double timeCall(tarnwick::client::DataApiClient& client,
                const tarnwick::client::ExecuteStatementRequest& request, int call) {
    const auto start = Clock::now();
    const auto outcome = client.executeStatement(request);
    const double ms = msSince(start);
    const auto* reply = std::get_if<tarnwick::client::ExecuteStatementResponse>(&outcome);
    if (reply == nullptr) {
        die("call " + std::to_string(call) +
            " failed: " + std::get<tarnwick::client::ClientError>(outcome).description);
    }
    if (reply->records.size() != kRows || reply->records[0].size() != kColumns ||
        reply->columnMetadata.size() != kColumns) {
        die("call " + std::to_string(call) + " did not return 1000 rows of 20 columns");
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    std::string envFile;
    int pgRuns = 50;
    int calls = 100;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            die("usage: endpoint_select [--pg-env FILE] [--pg-runs N] [--calls N] [--rounds N]");
        }
        if (arg == "--pg-env") {
            envFile = argv[++i];
        } else if (arg == "--pg-runs") {
            pgRuns = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--calls") {
            calls = std::max(2, std::atoi(argv[++i]));
        } else if (arg == "--rounds") {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            die("unknown argument " + arg);
        }
    }
    if (envFile.empty()) {
        if (const char* given = std::getenv("TARNWICK_TEST_POSTGRES_ENV")) {
            envFile = given;
        }
    }
    std::unique_ptr<ThrowawayPostgres> throwaway;
    if (envFile.empty()) {
        throwaway = std::make_unique<ThrowawayPostgres>();
        envFile = throwaway->envFile();
    }
    ::setenv("TARNWICK_TEST_POSTGRES_ENV", envFile.c_str(), 1);
    const auto server = readEnvFile(envFile);
    for (const char* key : {"PGHOST", "PGPORT", "PGUSER", "PGPASSWORD"}) {
        if (!server.count(key)) {
            die(envFile + " has no " + key);
        }
    }

    PostgresTimes pg;
    std::vector<double> firstCalls;
    std::vector<double> later;
    for (int round = 0; round < rounds; ++round) {
        auto api = tarnwick::testing::LocalDataApi::start();
        if (!api) {
            die("the local endpoint did not start: " +
                tarnwick::testing::LocalDataApi::lastStartError());
        }
        if (round == 0) {
            pg = timePostgres(server, api->database, pgRuns);
        }

        tarnwick::client::ClientConfig config;
        config.region = api->region;
        config.credentials.accessKeyId = api->accessKeyId;
        config.credentials.secretAccessKey = api->secretAccessKey;
        config.endpointOverride = api->endpointUrl;
        auto client = tarnwick::client::DataApiClient::create(config);
        tarnwick::client::ExecuteStatementRequest request;
        request.resourceArn = api->clusterArn;
        request.secretArn = api->secretArn;
        request.database = api->database;
        request.sql = kSelect;
        request.includeResultMetadata = true;

        firstCalls.push_back(timeCall(*client, request, 1));
        for (int call = 2; round == 0 && call <= calls; ++call) {
            later.push_back(timeCall(*client, request, call));
        }
        api->stop();
    }

    std::printf("figure pg_select_ms %.3f\n", pg.medianMs);
    std::printf("figure pg_select_first_ms %.3f\n", pg.firstMs);
    std::printf("figure endpoint_call1_ms %.3f\n", median(firstCalls));
    std::printf("figure endpoint_calls2to100_median_ms %.3f\n", median(later));
    return 0;
}
