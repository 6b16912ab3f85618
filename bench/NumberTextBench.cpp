// Number texts are written once per statistics value and twice per channel per log line.
#include <benchmark/benchmark.h>

#include <string>

#include "library/NumberText.h"

using namespace VantrelLibrary;

// Times the library's conversions between numbers and texts, first on short everyday values and
// then on texts of 32767 characters. Where a number is formatted or rounded it moves on with each
// pass, so that the work is not repeated on one value. Results go through DoNotOptimize, without
// which the compiler could drop the calls.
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
        // Starting at -32768, the texts run through the negative numbers and reach 0 after 32768
        // passes, so both signs and all shorter lengths occur.
        ++v;
    }
}
BENCHMARK(BM_SignedNumberTextInt32);

static void BM_RoundToDecimals9(benchmark::State& state) {
    double v = 0.123456789123;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RoundToDecimals(v, 9));
        // The step changes the seventh decimal, within the nine that are kept.
        v += 1e-7;
    }
}
BENCHMARK(BM_RoundToDecimals9);

static void BM_NumericPrefixValue(benchmark::State& state) {
    for (auto _ : state) {
        // One text has leading blanks and a hexadecimal prefix, the other an exponent and a
        // trailing letter that belongs to no number.
        benchmark::DoNotOptimize(NumericPrefixValue("  &H1FF"));
        benchmark::DoNotOptimize(NumericPrefixValue("3.5e2x"));
    }
}
BENCHMARK(BM_NumericPrefixValue);

// The longest text a box takes (32767 characters, Qt's limit): converting it must not keep the
// window waiting.
static void BM_StrictConversionsOfTheLongestBoxText(benchmark::State& state) {
    const std::string thirds = "1." + std::string(32765, '3');
    // This is 10 to the power 32766, far beyond both Int32 and Single, so it times the
    // out-of-range case at full length.
    const std::string huge = "1" + std::string(32766, '0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(ToSingleStrict(thirds));
        benchmark::DoNotOptimize(ToInt16Strict(thirds));
        benchmark::DoNotOptimize(ToInt32Strict(huge));
        benchmark::DoNotOptimize(ToSingleStrict(huge));
    }
}
BENCHMARK(BM_StrictConversionsOfTheLongestBoxText)->Unit(benchmark::kMicrosecond);

static void BM_NumericPrefixValueOfTheLongestBoxText(benchmark::State& state) {
    const std::string hex = "&H" + std::string(32765, 'F');
    const std::string octal = "&O" + std::string(32765, '7');
    const std::string decimal = "1." + std::string(32765, '3');
    for (auto _ : state) {
        benchmark::DoNotOptimize(NumericPrefixValue(hex));
        benchmark::DoNotOptimize(NumericPrefixValue(octal));
        benchmark::DoNotOptimize(NumericPrefixValue(decimal));
    }
}
BENCHMARK(BM_NumericPrefixValueOfTheLongestBoxText)->Unit(benchmark::kMicrosecond);
