// Number texts are written once per statistics value and twice per channel per log line.
#include <benchmark/benchmark.h>

#include "library/NumberText.h"

using namespace VantrelLibrary;

static void BM_SignedNumberTextDouble(benchmark::State& state) {
    double v = -1.234567890123;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SignedNumberText(v));
        v += 0.001;
    }
}
BENCHMARK(BM_SignedNumberTextDouble);

static void BM_SignedNumberTextInt32(benchmark::State& state) {
    std::int32_t v = -32768;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SignedNumberText(v));
        ++v;
    }
}
BENCHMARK(BM_SignedNumberTextInt32);

static void BM_RoundToDecimals9(benchmark::State& state) {
    double v = 0.123456789123;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RoundToDecimals(v, 9));
        v += 1e-7;
    }
}
BENCHMARK(BM_RoundToDecimals9);

static void BM_NumericPrefixValue(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumericPrefixValue("  &H1FF"));
        benchmark::DoNotOptimize(NumericPrefixValue("3.5e2x"));
    }
}
BENCHMARK(BM_NumericPrefixValue);
