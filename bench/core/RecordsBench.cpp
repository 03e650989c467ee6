// Cell rendering runs once per painted cell and per copied cell.
#include <benchmark/benchmark.h>

#include <random>

#include "core/CellValue.h"

static void BM_FormatDouble(benchmark::State& state) {
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> values(1024);
    for (auto& v : values)
        v = d(rng);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tarnwick::formatDouble(values[i++ & 1023]));
    }
}
BENCHMARK(BM_FormatDouble);

BENCHMARK_MAIN();
