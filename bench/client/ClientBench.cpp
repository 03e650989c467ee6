// Benchmarks of the RDS Data API client: signing, reply decoding and a whole call against a
// canned loopback server, with botocore timed on the same bytes for comparison.
//
// Run: bench_client [google-benchmark flags]. After the benchmarks it prints the figures next
// to botocore's (through /usr/bin/python3, when botocore is installed) and the ratios.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "DataApiClient.h"
#include "FakeServer.h"
#include "ReplyDecoding.h"
#include "ReplyGenerator.h"
#include "RequestEncoding.h"
#include "SigV4.h"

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

testing::FakeServer& cannedServer() {
    static testing::FakeServer server(
        [](const testing::FakeRequest&) { return testing::FakeAction::json(reply()); });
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

std::optional<nlohmann::json> timeBotocore(const std::filesystem::path& replyFile,
                                           const std::string& url) {
    const std::string script = std::string(TARNWICK_BENCH_DIR) + "/botocore_bench.py";
    if (!std::filesystem::exists("/usr/bin/python3") || !std::filesystem::exists(script)) {
        return std::nullopt;
    }
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + replyFile.string() + "' '" + url + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        output += buffer;
    }
    ::pclose(pipe);
    try {
        return nlohmann::json::parse(output);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

int main(int argc, char** argv) {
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
    const double call = ms("BM_WholeCall");

    std::printf("\nReply: %zu records x %zu columns, %.2f MB\n", std::size_t{1000},
                bench::kGeneratedColumns, static_cast<double>(reply().size()) / 1e6);
    if (sign >= 0) {
        std::printf("Signing one request:          %8.2f us (goal < 20 us)\n", sign * 1000.0);
    }
    if (decode >= 0) {
        std::printf("Decoding the reply:           %8.3f ms\n", decode);
    }
    if (call >= 0) {
        std::printf("Whole call (loopback):        %8.3f ms\n", call);
    }

    const auto dir =
        std::filesystem::temp_directory_path() / ("tarnwick-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto replyFile = dir / "reply.json";
    std::ofstream(replyFile, std::ios::binary) << reply();
    const std::optional<nlohmann::json> boto = timeBotocore(replyFile, cannedServer().url());
    std::filesystem::remove_all(dir);
    if (!boto || boto->contains("error")) {
        std::printf("botocore: not available under /usr/bin/python3; no comparison.\n");
        return 0;
    }
    const double botoParse = boto->value("parser_ms", -1.0);
    const double botoCall = boto->value("call_ms", -1.0);
    if (botoParse > 0 && decode > 0) {
        std::printf(
            "botocore rest-json parser:    %8.3f ms -> decoding is %.0fx faster (goal >= 40x)\n",
            botoParse, botoParse / decode);
    }
    if (botoCall > 0 && call > 0) {
        std::printf(
            "%s execute_statement:  %8.3f ms -> a whole call is %.0fx faster (goal >= 20x)\n",
            boto->value("client", std::string("botocore")).c_str(), botoCall, botoCall / call);
    }
    return 0;
}
