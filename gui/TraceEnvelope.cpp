#include "gui/TraceEnvelope.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VantrelGUIInterface {

namespace {

struct ColumnRun {
    int column;
    std::size_t begin;
};

// Runs of consecutive samples in one pixel column. The time axis is shared by every channel,
// so this is done once per block.
// False for not-a-number times too.
bool Ascending(std::span<const float> times) {
    const std::size_t n = times.size();
    std::size_t j = 1;
#if defined(__SSE2__)
    for (; j + 4 <= n; j += 4) {
        const __m128 before = _mm_loadu_ps(times.data() + j - 1);
        const __m128 after = _mm_loadu_ps(times.data() + j);
        if (_mm_movemask_ps(_mm_cmple_ps(before, after)) != 0xF) {
            return false;
        }
    }
#endif
    for (; j < n; ++j) {
        if (!(times[j - 1] <= times[j])) {
            return false;
        }
    }
    return true;
}

std::vector<ColumnRun> ColumnRuns(std::span<const float> times, bool knownAscending,
                                  const PixelMap& map) {
    std::vector<ColumnRun> runs;
    const std::size_t n = times.size();
    if (!knownAscending && !Ascending(times)) {
        for (std::size_t j = 0; j < n; ++j) {
            const int column = map.Column(times[j]);
            if (runs.empty() || runs.back().column != column) {
                runs.push_back({column, j});
            }
        }
        return runs;
    }
    // Along ascending times the column never decreases, so a run's end is found by galloping
    // and bisection instead of mapping every sample.
    std::size_t begin = 0;
    while (begin < n) {
        const int column = map.Column(times[begin]);
        std::size_t inside = begin;
        std::size_t outside = n;
        for (std::size_t step = 1; inside + step < n; step *= 2) {
            if (map.Column(times[inside + step]) != column) {
                outside = inside + step;
                break;
            }
            inside += step;
        }
        const auto first = times.begin() + static_cast<std::ptrdiff_t>(inside + 1);
        const auto last = times.begin() + static_cast<std::ptrdiff_t>(outside);
        const auto end =
            std::partition_point(first, last, [&](float t) { return map.Column(t) == column; });
        runs.push_back({column, begin});
        begin = static_cast<std::size_t>(end - times.begin());
    }
    return runs;
}

// Lowest and highest value of each of the `stride` interleaved channels over `scans` scans,
// merged into low[] and high[]. Comparisons leave out not-a-number values. Rounding to single
// is monotonic, so the caller rounds the results instead of every sample.
using MinMaxFn = void (*)(const double* scan, std::size_t stride, std::size_t scans, double* low,
                          double* high);

void MinMaxAny(const double* scan, std::size_t stride, std::size_t scans, double* low,
               double* high) {
    for (std::size_t j = 0; j < scans; ++j, scan += stride) {
        for (std::size_t c = 0; c < stride; ++c) {
            const double v = scan[c];
            low[c] = v < low[c] ? v : low[c];
            high[c] = v > high[c] ? v : high[c];
        }
    }
}

#if defined(__SSE2__)
// The block is read as one stream of pairs: with a period of lcm(stride, 2) values, pair m
// always holds channels 2m and 2m + 1 (modulo the stride), so whole scans need no shuffling.
// Narrow strides keep several sets of running values to overlap the comparisons.
template <std::size_t Stride>
void MinMaxPairs(const double* scan, std::size_t /*stride*/, std::size_t scans, double* low,
                 double* high) {
    constexpr std::size_t period = Stride % 2 == 0 ? Stride : 2 * Stride;
    constexpr std::size_t pairs = period / 2;
    constexpr std::size_t sets = pairs >= 4 ? 1 : 4 / pairs;
    __m128d lo[pairs * sets];
    __m128d hi[pairs * sets];
    for (std::size_t k = 0; k < pairs * sets; ++k) {
        lo[k] = _mm_set1_pd(std::numeric_limits<double>::infinity());
        hi[k] = _mm_set1_pd(-std::numeric_limits<double>::infinity());
    }
    const std::size_t values = scans * Stride;
    std::size_t i = 0;
    for (; i + period * sets <= values; i += period * sets) {
        // Unrolled whole, so the running values stay in registers instead of on the stack.
#pragma GCC unroll 32
        for (std::size_t k = 0; k < pairs * sets; ++k) {
            const __m128d v = _mm_loadu_pd(scan + i + 2 * k);
            lo[k] = _mm_min_pd(v, lo[k]);  // the second operand when v is not a number
            hi[k] = _mm_max_pd(v, hi[k]);
        }
    }
    for (std::size_t k = 0; k < pairs * sets; ++k) {
        alignas(16) double l[2];
        alignas(16) double h[2];
        _mm_store_pd(l, lo[k]);
        _mm_store_pd(h, hi[k]);
        for (std::size_t lane = 0; lane < 2; ++lane) {
            const std::size_t c = (2 * k + lane) % Stride;
            low[c] = l[lane] < low[c] ? l[lane] : low[c];
            high[c] = h[lane] > high[c] ? h[lane] : high[c];
        }
    }
    for (; i < values; ++i) {
        const std::size_t c = i % Stride;
        low[c] = scan[i] < low[c] ? scan[i] : low[c];
        high[c] = scan[i] > high[c] ? scan[i] : high[c];
    }
}

template <std::size_t... I>
constexpr std::array<MinMaxFn, sizeof...(I)> MinMaxTable(std::index_sequence<I...>) {
    return {&MinMaxPairs<I + 1>...};
}

constexpr auto kMinMaxPairs = MinMaxTable(std::make_index_sequence<16>{});

MinMaxFn MinMaxFor(std::size_t stride) {
    return stride <= kMinMaxPairs.size() ? kMinMaxPairs[stride - 1] : &MinMaxAny;
}
#else
MinMaxFn MinMaxFor(std::size_t) {
    return &MinMaxAny;
}
#endif

}  // namespace

void TraceEnvelope(const TraceBlock& block, const PixelMap& map, const LineSink& sink) {
    const int channels = block.Channels();
    const auto n = static_cast<std::size_t>(block.Points());
    if (channels <= 0 || n == 0) {
        return;
    }
    const std::vector<ColumnRun> runs = ColumnRuns(block.times.first(n), block.timesAscending, map);
    const std::size_t stride = static_cast<std::size_t>(block.volts.channels);
    const MinMaxFn minMax = MinMaxFor(stride);
    const auto row = [&](double v) { return map.Row(static_cast<float>(v)); };

    // Every channel of a scan is read (they share its cache lines); the drawn ones are used.
    const auto count = static_cast<std::size_t>(channels);
    std::vector<double> low(stride);
    std::vector<double> high(stride);
    std::vector<int> exitRow(count, PixelMap::NoPixel);
    int previousColumn = PixelMap::NoPixel;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const int column = runs[r].column;
        const std::size_t begin = runs[r].begin;
        const std::size_t end = r + 1 < runs.size() ? runs[r + 1].begin : n;
        if (column == PixelMap::NoPixel) {
            previousColumn = column;
            continue;
        }
        const double* first = block.volts.data + begin * stride;
        const double* last = block.volts.data + (end - 1) * stride;
        std::fill(low.begin(), low.end(), std::numeric_limits<double>::infinity());
        std::fill(high.begin(), high.end(), -std::numeric_limits<double>::infinity());
        minMax(first, stride, end - begin, low.data(), high.data());
        for (std::size_t c = 0; c < count; ++c) {
            const int entry = row(first[c]);
            const bool joined = previousColumn != PixelMap::NoPixel &&
                                exitRow[c] != PixelMap::NoPixel && entry != PixelMap::NoPixel;
            if (joined) {
                sink(QPoint(previousColumn, exitRow[c]), QPoint(column, entry));
            }
            // A lone sample already lit by the joining line needs no span of its own.
            if (low[c] <= high[c] && !(joined && end - begin == 1)) {
                sink(QPoint(column, row(low[c])), QPoint(column, row(high[c])));
            }
            exitRow[c] = row(last[c]);
        }
        previousColumn = column;
    }
}

}  // namespace VantrelGUIInterface
