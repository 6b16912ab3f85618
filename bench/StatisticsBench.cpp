// The statistics and the array handling walk whole blocks of samples, so their cost is set by
// memory. Each case reports its time per sample beside that of one plain sequential read of the
// same bytes (read_ns/sample), and the ratio (x_read). Two passes make 2x the floor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "library/ChannelStatistics.h"
#include "library/DataArray.h"

using namespace VantrelLibrary;

namespace {

using Clock = std::chrono::steady_clock;

// Four independent sums of 128-bit vectors of 64-bit words: as fast as the bytes arrive.
std::uint64_t PlainRead(std::span<const std::byte> bytes) {
    using Words = std::uint64_t __attribute__((vector_size(16)));
    Words a{}, b{}, c{}, d{};
    std::size_t i = 0;
    for (; i + 4 * sizeof(Words) <= bytes.size(); i += 4 * sizeof(Words)) {
        Words w[4];
        std::memcpy(w, bytes.data() + i, sizeof w);
        a += w[0];
        b += w[1];
        c += w[2];
        d += w[3];
    }
    const Words s = a + b + c + d;
    std::uint64_t rest = s[0] + s[1];
    for (; i < bytes.size(); ++i) {
        rest += static_cast<std::uint64_t>(bytes[i]);
    }
    return rest;
}

// Best of several reads: the reference the case is compared with.
double PlainReadNs(std::span<const std::byte> bytes) {
    double best = 1e300;
    for (int k = 0; k < 7; ++k) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(PlainRead(bytes));
        const auto t1 = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count());
    }
    return best;
}

template <typename T>
DataArray<T> Signal(std::int32_t channels, std::int32_t samples) {
    DataArray<T> a(channels, samples);
    std::mt19937 rng(42);
    std::uniform_int_distribution<std::int32_t> counts(-32768, 32767);
    for (T& v : a.Data()) {
        v = static_cast<T>(counts(rng));
        if constexpr (std::is_same_v<T, double>) {
            v = v * (10.0 / 32768.0);
        }
    }
    return a;
}

template <typename T>
std::span<const std::byte> BytesOf(const DataArray<T>& a) {
    return std::as_bytes(a.Data());
}

// Runs `body` in the timing loop and reports per-sample figures against the plain read.
template <typename Body>
void Measure(benchmark::State& state, std::span<const std::byte> bytes, std::int64_t samples,
             Body&& body) {
    const double readNs = PlainReadNs(bytes);
    const auto t0 = Clock::now();
    for (auto _ : state) {
        body();
    }
    const auto t1 = Clock::now();
    const double ns = std::chrono::duration<double, std::nano>(t1 - t0).count() /
                      static_cast<double>(state.iterations());
    state.counters["ns/sample"] = ns / static_cast<double>(samples);
    state.counters["read_ns/sample"] = readNs / static_cast<double>(samples);
    state.counters["x_read"] = ns / readNs;
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}

template <typename T>
void BM_AllChannelStatistics(benchmark::State& state) {
    const auto channels = static_cast<std::int32_t>(state.range(0));
    const auto samples = static_cast<std::int32_t>(state.range(1));
    const DataArray<T> a = Signal<T>(channels, samples);
    Measure(state, BytesOf(a), std::int64_t{channels} * samples,
            [&] { benchmark::DoNotOptimize(AllChannelStatistics(a, samples)); });
}

// The routine as the window would call it per channel: one strided walk per channel.
template <typename T>
void BM_PerChannelStatistics(benchmark::State& state) {
    const auto channels = static_cast<std::int32_t>(state.range(0));
    const auto samples = static_cast<std::int32_t>(state.range(1));
    const DataArray<T> a = Signal<T>(channels, samples);
    DeviceSession session;
    session.Samples = samples;
    Measure(state, BytesOf(a), std::int64_t{channels} * samples, [&] {
        for (std::int16_t c = 0; c < channels; ++c) {
            if constexpr (std::is_same_v<T, double>) {
                benchmark::DoNotOptimize(VoltsStatistics(c, a, session));
            } else {
                benchmark::DoNotOptimize(CountsStatistics(c, a, session));
            }
        }
    });
}

// What a buffer conversion costs on the arrays' side: re-dimension (clearing) both arrays and
// fill them in storage order from a buffer of raw 16-bit codes, counts then volts.
void BM_RedimAndFillArrays(benchmark::State& state) {
    const auto channels = static_cast<std::int32_t>(state.range(0));
    const auto samples = static_cast<std::int32_t>(state.range(1));
    const std::size_t total = std::size_t(channels) * std::size_t(samples);
    std::vector<std::int16_t> raw(total);
    std::mt19937 rng(1);
    for (auto& v : raw) {
        v = static_cast<std::int16_t>(rng());
    }
    CountsArray counts;
    VoltsArray volts;
    // The bytes written: both arrays.
    const VoltsArray sizeV(channels, samples);
    const CountsArray sizeC(channels, samples);
    std::vector<std::byte> written(BytesOf(sizeV).size() + BytesOf(sizeC).size());
    Measure(state, written, std::int64_t(total), [&] {
        counts.Redim(channels, samples);
        volts.Redim(channels, samples);
        std::copy(raw.begin(), raw.end(), counts.Data().begin());
        std::transform(raw.begin(), raw.end(), volts.Data().begin(),
                       [](std::int16_t v) { return double(v) * (10.0 / 32768.0); });
        benchmark::DoNotOptimize(counts.Data().data());
        benchmark::DoNotOptimize(volts.Data().data());
    });
}

// 16 x 2,000 fits the caches: the arithmetic's own cost, for comparison.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({16, 2000})
        ->Args({1, 5000})
        ->Args({16, 100000})
        ->Args({16, 1000000})
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace

BENCHMARK(BM_AllChannelStatistics<double>)->Apply(Sizes);
BENCHMARK(BM_AllChannelStatistics<std::int32_t>)->Apply(Sizes);
BENCHMARK(BM_PerChannelStatistics<double>)->Apply(Sizes);
BENCHMARK(BM_PerChannelStatistics<std::int32_t>)->Apply(Sizes);
BENCHMARK(BM_RedimAndFillArrays)->Apply(Sizes);
