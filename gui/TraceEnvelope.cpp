#include "gui/TraceEnvelope.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace VantrelGUIInterface {

namespace {

struct ColumnRun {
    int column;
    std::size_t begin;
};

// Runs of consecutive samples in one pixel column. The time axis is shared by every channel,
// so this is done once per block.
std::vector<ColumnRun> ColumnRuns(std::span<const float> times, const PixelMap& map) {
    std::vector<ColumnRun> runs;
    const std::size_t n = times.size();
    bool ascending = true;
    for (std::size_t j = 1; j < n && ascending; ++j) {
        ascending = times[j - 1] <= times[j];  // false for not-a-number too
    }
    if (!ascending) {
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

using MinMaxFn = void (*)(const double* scan, std::size_t stride, std::size_t count, int channels,
                          double* low, double* high);

// Lowest and highest value per channel over `count` scans. Comparisons leave out
// not-a-number values. The rounding to single is monotonic, so it is applied to the results.
void MinMaxAny(const double* scan, std::size_t stride, std::size_t count, int channels, double* low,
               double* high) {
    for (std::size_t j = 0; j < count; ++j, scan += stride) {
        for (int c = 0; c < channels; ++c) {
            const double v = scan[c];
            low[c] = v < low[c] ? v : low[c];
            high[c] = v > high[c] ? v : high[c];
        }
    }
}

// With the channel count known the running values stay in registers.
template <int Channels>
void MinMaxFixed(const double* scan, std::size_t stride, std::size_t count, int /*channels*/,
                 double* low, double* high) {
    std::array<double, Channels> lo;
    std::array<double, Channels> hi;
    std::copy_n(low, Channels, lo.begin());
    std::copy_n(high, Channels, hi.begin());
    for (std::size_t j = 0; j < count; ++j, scan += stride) {
        for (int c = 0; c < Channels; ++c) {
            const double v = scan[c];
            lo[c] = v < lo[c] ? v : lo[c];
            hi[c] = v > hi[c] ? v : hi[c];
        }
    }
    std::copy_n(lo.begin(), Channels, low);
    std::copy_n(hi.begin(), Channels, high);
}

template <std::size_t... I>
constexpr std::array<MinMaxFn, sizeof...(I)> MinMaxTable(std::index_sequence<I...>) {
    return {&MinMaxFixed<static_cast<int>(I) + 1>...};
}

constexpr auto kMinMaxFixed = MinMaxTable(std::make_index_sequence<16>{});

MinMaxFn MinMaxFor(int channels) {
    return channels <= static_cast<int>(kMinMaxFixed.size())
               ? kMinMaxFixed[static_cast<std::size_t>(channels - 1)]
               : &MinMaxAny;
}

}  // namespace

void TraceEnvelope(const TraceBlock& block, const PixelMap& map, const LineSink& sink) {
    const int channels = block.channelCount;
    if (channels <= 0 || block.times.empty()) {
        return;
    }
    const std::vector<ColumnRun> runs = ColumnRuns(block.times, map);
    const std::size_t stride = static_cast<std::size_t>(block.volts.channels);
    const std::size_t n = block.times.size();
    const MinMaxFn minMax = MinMaxFor(channels);
    const auto row = [&](double v) { return map.Row(static_cast<float>(v)); };

    const auto count = static_cast<std::size_t>(channels);
    std::vector<double> low(count);
    std::vector<double> high(count);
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
        minMax(first, stride, end - begin, channels, low.data(), high.data());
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
