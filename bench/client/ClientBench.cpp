// Benchmarks of the RDS Data API client: signing, reply decoding, decoding straight into a
// page, simdjson's bare parse of the same bytes, a whole call against a canned loopback server,
// and what a page costs the GUI thread; botocore is timed on the same bytes for comparison.
//
// Run: bench_client [google-benchmark flags]; with --benchmark_repetitions=N every figure is
// the median of the N runs. After the benchmarks it prints the figures next to botocore's
// (the newest botocore among the Python interpreters found; TARNWICK_BENCH_PYTHON names one
// instead), then one "figure <name> <value>" line per figure for scripts.

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <time.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CannedReplyServer.h"
#include "ReplyGenerator.h"
#include "client/DataApiClient.h"
#include "client/ReplyDecoding.h"
#include "client/RequestEncoding.h"
#include "client/SigV4.h"
#include "core/RDSDataService.h"
#include "core/internal/QueryPageBuilder.h"
#include "core/internal/ServiceClient.h"

using namespace tarnwick;

namespace {

const std::string& reply() {
    // As the transport keeps it: with room after the text for the parser to read ahead.
    static const std::string text = [] {
        std::string out = bench::generateExecuteStatementReply(1000);
        out.reserve(out.size() + 64);
        return out;
    }();
    return text;
}

client::ExecuteStatementRequest sampleRequest() {
    client::ExecuteStatementRequest request;
    request.resourceArn = "arn:aws:rds:us-east-1:123456789012:cluster:c1";
    request.secretArn = "arn:aws:secretsmanager:us-east-1:123456789012:secret:s1";
    request.database = "postgres";
    request.sql = "SELECT * FROM orders";
    request.includeResultMetadata = true;
    request.continueAfterTimeout = false;
    return request;
}

bench::CannedReplyServer& cannedServer() {
    static bench::CannedReplyServer server(reply());
    return server;
}

void BM_SignRequest(benchmark::State& state) {
    const std::string body = client::encodeExecuteStatementBody(sampleRequest());
    const auto endpoint = client::resolveEndpoint("eu-west-1", "");
    const client::SigV4Credentials credentials{
        "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "SESSIONTOKEN"};
    client::AttemptInfo attempt;
    attempt.amzDate = "20240102T030405Z";
    attempt.invocationId = client::randomInvocationId();
    for (auto _ : state) {
        auto prepared = client::prepareExecuteStatement(*endpoint.endpoint, "eu-west-1",
                                                        credentials, body, attempt);
        benchmark::DoNotOptimize(prepared);
    }
}
BENCHMARK(BM_SignRequest)->Unit(benchmark::kMicrosecond);

void BM_DecodeReply(benchmark::State& state) {
    const std::string& body = reply();
    for (auto _ : state) {
        auto decoded = client::decodeExecuteStatementReply(body, body.capacity());
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodeReply)->Unit(benchmark::kMillisecond);

// What the worker does with a reply before the GUI thread sees it: decode it and build the
// page's cells, texts, row ids and columns.
void BM_DecodePage1000x20(benchmark::State& state) {
    const std::string& body = reply();
    for (auto _ : state) {
        QueryPageBuilder builder;
        if (client::decodeExecuteStatementReply(body, body.capacity(), builder)) {
            state.SkipWithError("the reply did not decode");
            return;
        }
        benchmark::DoNotOptimize(builder.result);
        // The page is freed where it is dropped, on the GUI thread, and timed there
        // (BM_GuiThreadPage1000x20), not here.
        state.PauseTiming();
        builder.result = QueryResult();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_DecodePage1000x20)->Unit(benchmark::kMillisecond);

// simdjson's own parse of the same bytes into its document, with nothing read out of it: the
// floor for any decoder built on it.
void BM_SimdjsonParse1000x20(benchmark::State& state) {
    const std::string& body = reply();
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element document;
        if (parser.parse(body.data(), body.size(), false).get(document) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the reply");
            return;
        }
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SimdjsonParse1000x20)->Unit(benchmark::kMillisecond);

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The GUI thread's own share of fetching a 1000x20 page through the real service and client
// from the canned server: preparing the statement, handing the call to the pool and resuming
// with the finished page in hand. Timed as this thread's CPU time, so the worker's decoding
// and the wait are left out. Dropping the page shown before is the grid's business and timed
// apart (BM_FreePage1000x20).
void BM_GuiThreadPage1000x20(benchmark::State& state) {
    client::ClientConfig config;
    config.region = "us-east-1";
    config.credentials = {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", {}};
    config.endpointOverride = cannedServer().url();
    ConnectionConfig profile;
    profile.region = QStringLiteral("us-east-1");
    profile.clusterArn = QStringLiteral("arn:aws:rds:us-east-1:123456789012:cluster:c1");
    profile.secretArn = QStringLiteral("arn:aws:secretsmanager:us-east-1:123456789012:secret:s1");
    profile.database = QStringLiteral("postgres");
    RDSDataService service(profile, ServiceClient{client::DataApiClient::create(config)});
    // The canned reply is not paged: ask for a page size that keeps all of it.
    const auto fetch = [&service] {
        return QCoro::waitFor(service.runPage(QStringLiteral("SELECT * FROM orders"), 0, 1000));
    };
    std::optional<QueryPage> shown = fetch();
    for (auto _ : state) {
        const double start = threadCpuMs();
        QueryPage page = fetch();
        const double gui = threadCpuMs() - start;
        state.SetIterationTime(gui / 1e3);
        shown = std::move(page);
    }
    if (!shown || shown->result.rows.size() != 1000)
        state.SkipWithError("the page did not come back whole");
}
BENCHMARK(BM_GuiThreadPage1000x20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Freeing a 1000x20 page, on whichever thread drops the last copy of it.
void BM_FreePage1000x20(benchmark::State& state) {
    const std::string& body = reply();
    for (auto _ : state) {
        state.PauseTiming();
        QueryPageBuilder builder;
        client::decodeExecuteStatementReply(body, body.capacity(), builder);
        state.ResumeTiming();
        builder.result = QueryResult();
    }
}
BENCHMARK(BM_FreePage1000x20)->Unit(benchmark::kMillisecond);

void BM_WholeCall(benchmark::State& state) {
    client::ClientConfig config;
    config.region = "us-east-1";
    config.credentials = {"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", {}};
    config.endpointOverride = cannedServer().url();
    auto dataApi = client::DataApiClient::create(config);
    const auto request = sampleRequest();
    if (!std::holds_alternative<client::ExecuteStatementResponse>(
            dataApi->executeStatement(request))) {
        state.SkipWithError("the canned call failed");
        return;
    }
    for (auto _ : state) {
        auto outcome = dataApi->executeStatement(request);
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_WholeCall)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration in milliseconds for the comparison: the median
// when the run has repetitions, else the single run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> milliseconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const std::string& name = run.run_name.function_name;
            if (median || (run.run_type == Run::RT_Iteration && !medians_.count(name))) {
                const double perIteration =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
                milliseconds[name] = perIteration * 1000.0;
                if (median) {
                    medians_.insert(name);
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> medians_;
};

std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    return output;
}

std::vector<int> versionNumbers(const std::string& text) {
    std::vector<int> numbers;
    int current = -1;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            current = (current < 0 ? 0 : current * 10) + (c - '0');
        } else if (c == '.' && current >= 0) {
            numbers.push_back(current);
            current = -1;
        } else if (current >= 0 || !numbers.empty()) {
            break;
        }
    }
    if (current >= 0) {
        numbers.push_back(current);
    }
    return numbers;
}

// The interpreter with the newest botocore: the one TARNWICK_BENCH_PYTHON names, else the best
// of python3 on PATH, pyenv's versions, /usr/local/bin and /usr/bin. Empty when none has it.
std::string pythonWithNewestBotocore(std::string& version) {
    if (const char* chosen = std::getenv("TARNWICK_BENCH_PYTHON"); chosen != nullptr && *chosen) {
        version = runCommand(std::string("'") + chosen +
                             "' -c 'import botocore; print(botocore.__version__)' 2>/dev/null");
        while (!version.empty() && version.back() == '\n') {
            version.pop_back();
        }
        return chosen;
    }
    std::vector<std::string> candidates;
    const std::string onPath = runCommand("command -v python3 2>/dev/null");
    if (!onPath.empty()) {
        candidates.push_back(onPath.substr(0, onPath.find('\n')));
    }
    std::error_code ignored;
    const char* home = std::getenv("HOME");
    const std::filesystem::path pyenv =
        std::filesystem::path(home != nullptr ? home : "/root") / ".pyenv/versions";
    for (const auto& entry : std::filesystem::directory_iterator(pyenv, ignored)) {
        candidates.push_back((entry.path() / "bin/python3").string());
    }
    candidates.push_back("/usr/local/bin/python3");
    candidates.push_back("/usr/bin/python3");
    std::string best;
    std::vector<int> bestVersion;
    for (const std::string& python : candidates) {
        if (!std::filesystem::exists(python, ignored)) {
            continue;
        }
        std::string text = runCommand("'" + python +
                                      "' -c 'import botocore; print(botocore.__version__)' "
                                      "2>/dev/null");
        const std::vector<int> numbers = versionNumbers(text);
        if (!numbers.empty() && numbers > bestVersion) {
            bestVersion = numbers;
            best = python;
            version = text.substr(0, text.find('\n'));
        }
    }
    return best;
}

std::optional<nlohmann::json> timeBotocore(const std::string& python,
                                           const std::filesystem::path& replyFile,
                                           const std::string& url) {
    const std::string script = std::string(TARNWICK_BENCH_DIR) + "/botocore_bench.py";
    if (python.empty() || !std::filesystem::exists(script)) {
        return std::nullopt;
    }
    const std::string output = runCommand("'" + python + "' '" + script + "' '" +
                                          replyFile.string() + "' '" + url + "' 2>/dev/null");
    try {
        return nlohmann::json::parse(output);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto ms = [&](const char* name) {
        const auto found = reporter.milliseconds.find(name);
        return found == reporter.milliseconds.end() ? -1.0 : found->second;
    };
    const double sign = ms("BM_SignRequest");
    const double decode = ms("BM_DecodeReply");
    const double decodePage = ms("BM_DecodePage1000x20");
    const double simdjsonParse = ms("BM_SimdjsonParse1000x20");
    const double guiPage = ms("BM_GuiThreadPage1000x20");
    const double freePage = ms("BM_FreePage1000x20");
    const double call = ms("BM_WholeCall");

    std::map<std::string, std::string> figures;
    const auto figure = [&figures](const std::string& name, double value) {
        if (value > 0) {
            char text[64];
            std::snprintf(text, sizeof text, "%.4f", value);
            figures[name] = text;
        }
    };
    figure("sign_us", sign * 1000.0);
    figure("decode_ms", decode);
    figure("decode_page_ms", decodePage);
    figure("simdjson_parse_ms", simdjsonParse);
    figure("gui_page_ms", guiPage);
    figure("free_page_ms", freePage);
    figure("whole_call_ms", call);

    std::printf("\nReply: %zu records x %zu columns, %.2f MB\n", std::size_t{1000},
                bench::kGeneratedColumns, static_cast<double>(reply().size()) / 1e6);
    if (sign >= 0) {
        std::printf("Signing one request:          %8.2f us (goal < 20 us)\n", sign * 1000.0);
    }
    if (decode >= 0) {
        std::printf("Decoding the reply:           %8.3f ms\n", decode);
    }
    if (decodePage >= 0) {
        std::printf("Decoding into the page:       %8.3f ms\n", decodePage);
    }
    if (simdjsonParse >= 0) {
        std::printf("simdjson parse only:          %8.3f ms", simdjsonParse);
        if (decodePage > 0) {
            std::printf(" -> decoding into the page takes %.2fx that (goal <= 4x)",
                        decodePage / simdjsonParse);
        }
        std::printf("\n");
    }
    if (guiPage >= 0) {
        std::printf("GUI thread per page:          %8.3f ms (goal <= 0.5 ms)\n", guiPage);
    }
    if (freePage >= 0) {
        std::printf("Freeing a page:               %8.3f ms\n", freePage);
    }
    if (call >= 0) {
        std::printf("Whole call (loopback):        %8.3f ms\n", call);
    }

    std::string botoVersion;
    const std::string python = pythonWithNewestBotocore(botoVersion);
    const auto dir =
        std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto replyFile = dir / "reply.json";
    std::ofstream(replyFile, std::ios::binary) << reply();
    const std::optional<nlohmann::json> boto =
        call >= 0 || decode >= 0 || decodePage >= 0
            ? timeBotocore(python, replyFile, call >= 0 ? cannedServer().url() : std::string())
            : std::nullopt;
    std::filesystem::remove_all(dir);
    if (!boto || boto->contains("error")) {
        std::printf("botocore: not available; no comparison.\n");
    } else {
        const double botoParse = boto->value("parser_ms", -1.0);
        const double botoCall = boto->value("call_ms", -1.0);
        figure("botocore_parse_ms", botoParse);
        figure("botocore_call_ms", botoCall);
        figures["botocore_version"] = botoVersion;
        std::printf("botocore %s (%s), medians:\n", botoVersion.c_str(), python.c_str());
        if (botoParse > 0 && decode > 0) {
            std::printf(
                "  rest-json parser:           %8.3f ms -> decoding is %.0fx faster (goal >= "
                "40x)\n",
                botoParse, botoParse / decode);
        }
        if (botoParse > 0 && decodePage > 0) {
            std::printf("  %28s -> decoding into the page is %.0fx faster (goal >= 50x)\n", "",
                        botoParse / decodePage);
        }
        if (botoCall > 0 && call > 0) {
            std::printf(
                "  %s execute_statement: %8.3f ms -> a whole call is %.0fx faster (goal >= "
                "20x)\n",
                boto->value("client", std::string("botocore")).c_str(), botoCall, botoCall / call);
        }
    }
    std::printf("\n");
    for (const auto& [name, value] : figures) {
        std::printf("figure %s %s\n", name.c_str(), value.c_str());
    }
    return 0;
}
