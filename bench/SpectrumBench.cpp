// The whole spectrum and figures of one entry's block, as the Spectrum window computes them
// on each BufferReady, beside what numpy.fft.rfft with a window and magnitude takes on our
// machines (numpy_ms): the goal is at least twice as fast (x_numpy >= 2) at every size.
// The entry is one of two interleaved list entries, as the window reads it from VoltsData.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/SpectrumAnalyzer.h"

using namespace SignalAnalysis;

namespace {

// numpy.fft.rfft(x * window) and abs(), milliseconds, measured on these machines.
double NumpyMs(std::size_t n) {
    switch (n) {
        case 5000:
            return 0.12;
        case 100000:
            return 6.6;
        case 1000000:
            return 28.0;
        default:
            return 0.0;
    }
}

// A 5 V sine with 16-bit-sized noise, not coherent, interleaved with a second entry.
std::vector<double> Block(std::size_t n) {
    std::vector<double> x(2 * n);
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 3e-4);
    const double step = 2.0 * std::numbers::pi * 1000.37 / 100000.0;
    for (std::size_t k = 0; k < n; ++k) {
        x[2 * k] = 5.0 * std::sin(step * static_cast<double>(k)) + noise(random);
        x[2 * k + 1] = 1.0;
    }
    return x;
}

void BM_SpectrumAndFigures(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto window = static_cast<WindowKind>(state.range(1));
    const std::vector<double> block = Block(n);
    const SpectrumRequest request{{block.data(), n, 2}, 100000.0, 10.0, window};
    SpectrumAnalyzer analyzer;
    // The first block of a length plans its transform; the window pays that once.
    if (!analyzer.Analyze(request).figures.Valid()) {
        state.SkipWithError("no figures");
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const SpectrumResult& r = analyzer.Analyze(request);
        benchmark::DoNotOptimize(r.figures.enobBits);
        benchmark::DoNotOptimize(r.dbfs.data());
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["numpy_ms"] = NumpyMs(n);
    state.counters["x_numpy"] = NumpyMs(n) / ms;  // numpy's time over ours
    state.SetLabel(std::string(WindowName(window)));
}

}  // namespace

BENCHMARK(BM_SpectrumAndFigures)
    ->ArgsProduct({{5000, 100000, 1000000},
                   {static_cast<int>(WindowKind::BlackmanHarris),
                    static_cast<int>(WindowKind::Rectangular)}})
    ->Unit(benchmark::kMillisecond);
