#include "library/ChannelStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace VantrelLibrary {

namespace {

template <typename T>
ChannelStats OneChannel(std::int32_t c, const DataArray<T>& data, std::int32_t n) {
    if (c < 0 || c >= data.Channels() || n < 1 || n > data.Samples()) {
        return {};
    }
    const T* x = data.Data().data() + c;
    const auto stride = static_cast<std::size_t>(data.Channels());
    const auto count = static_cast<std::size_t>(n);

    double sum = 0.0;
    double hi = static_cast<double>(x[0]);
    double lo = hi;
    for (std::size_t s = 0; s < count; ++s) {
        const double v = static_cast<double>(x[s * stride]);
        sum = sum + v;
        hi = v > hi ? v : hi;
        lo = v < lo ? v : lo;
    }
    ChannelStats out;
    out.Average = sum / static_cast<double>(n);
    out.PeakToPeak = hi - lo;
    double sq = 0.0;
    for (std::size_t s = 0; s < count; ++s) {
        const double d = static_cast<double>(x[s * stride]) - out.Average;
        sq = sq + d * d;
    }
    out.Rms = std::sqrt(sq / static_cast<double>(n));
    return out;
}

// The walk over all channels goes in tiles of rows small enough to stay in the first-level
// cache; within a tile, blocks of up to 8 channels keep their running values in registers.
// Each channel still sees its samples in order, one addition at a time, so its results are the
// same bits as OneChannel's.
constexpr std::size_t TileBytes = 16 * 1024;
constexpr std::size_t BlockWidth = 8;

struct Accumulators {
    std::vector<double> sum, hi, lo, average, sq;
};

template <std::size_t W, typename T>
void FirstPassBlock(const T* base, std::size_t stride, std::size_t rows, double* sum, double* hi,
                    double* lo) {
    double s[W];
    double h[W];
    double l[W];
    for (std::size_t k = 0; k < W; ++k) {
        s[k] = sum[k];
        h[k] = hi[k];
        l[k] = lo[k];
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const T* row = base + r * stride;
        for (std::size_t k = 0; k < W; ++k) {
            const double v = static_cast<double>(row[k]);
            s[k] = s[k] + v;
            h[k] = v > h[k] ? v : h[k];
            l[k] = v < l[k] ? v : l[k];
        }
    }
    for (std::size_t k = 0; k < W; ++k) {
        sum[k] = s[k];
        hi[k] = h[k];
        lo[k] = l[k];
    }
}

template <std::size_t W, typename T>
void SecondPassBlock(const T* base, std::size_t stride, std::size_t rows, const double* average,
                     double* sq) {
    double a[W];
    double q[W];
    for (std::size_t k = 0; k < W; ++k) {
        a[k] = average[k];
        q[k] = sq[k];
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const T* row = base + r * stride;
        for (std::size_t k = 0; k < W; ++k) {
            const double d = static_cast<double>(row[k]) - a[k];
            q[k] = q[k] + d * d;
        }
    }
    for (std::size_t k = 0; k < W; ++k) {
        sq[k] = q[k];
    }
}

// Calls block(c0, width) over the channels in blocks of 8, then 4, 2 and 1.
template <typename Block>
void ForEachBlock(std::size_t channels, Block&& block) {
    std::size_t c = 0;
    for (; c + 8 <= channels; c += 8) {
        block.template operator()<8>(c);
    }
    if (c + 4 <= channels) {
        block.template operator()<4>(c);
        c += 4;
    }
    if (c + 2 <= channels) {
        block.template operator()<2>(c);
        c += 2;
    }
    if (c < channels) {
        block.template operator()<1>(c);
    }
}

template <typename T>
std::vector<ChannelStats> AllChannels(const DataArray<T>& data, std::int32_t n) {
    const auto channels = static_cast<std::size_t>(data.Channels());
    std::vector<ChannelStats> out(channels);
    if (n < 1 || n > data.Samples() || channels == 0) {
        return out;
    }
    const auto count = static_cast<std::size_t>(n);
    const T* x = data.Data().data();
    const std::size_t tileRows = std::max<std::size_t>(1, TileBytes / (channels * sizeof(T)));

    Accumulators acc;
    acc.sum.assign(channels, 0.0);
    acc.sq.assign(channels, 0.0);
    acc.hi.resize(channels);
    acc.lo.resize(channels);
    acc.average.resize(channels);
    for (std::size_t c = 0; c < channels; ++c) {
        acc.hi[c] = acc.lo[c] = static_cast<double>(x[c]);
    }

    for (std::size_t r0 = 0; r0 < count; r0 += tileRows) {
        const std::size_t rows = std::min(tileRows, count - r0);
        const T* tile = x + r0 * channels;
        ForEachBlock(channels, [&]<std::size_t W>(std::size_t c) {
            FirstPassBlock<W>(tile + c, channels, rows, &acc.sum[c], &acc.hi[c], &acc.lo[c]);
        });
    }
    for (std::size_t c = 0; c < channels; ++c) {
        acc.average[c] = acc.sum[c] / static_cast<double>(n);
    }
    for (std::size_t r0 = 0; r0 < count; r0 += tileRows) {
        const std::size_t rows = std::min(tileRows, count - r0);
        const T* tile = x + r0 * channels;
        ForEachBlock(channels, [&]<std::size_t W>(std::size_t c) {
            SecondPassBlock<W>(tile + c, channels, rows, &acc.average[c], &acc.sq[c]);
        });
    }
    for (std::size_t c = 0; c < channels; ++c) {
        out[c].Average = acc.average[c];
        out[c].PeakToPeak = acc.hi[c] - acc.lo[c];
        out[c].Rms = std::sqrt(acc.sq[c] / static_cast<double>(n));
    }
    return out;
}

}  // namespace

ChannelStats VoltsStatistics(std::int16_t c, const VoltsArray& VoltsData,
                             const DeviceSession& session) {
    return OneChannel(c, VoltsData, session.Samples);
}

ChannelStats CountsStatistics(std::int16_t c, const CountsArray& CountsData,
                              const DeviceSession& session) {
    return OneChannel(c, CountsData, session.Samples);
}

std::vector<ChannelStats> AllChannelStatistics(const VoltsArray& VoltsData, std::int32_t samples) {
    return AllChannels(VoltsData, samples);
}

std::vector<ChannelStats> AllChannelStatistics(const CountsArray& CountsData,
                                               std::int32_t samples) {
    return AllChannels(CountsData, samples);
}

}  // namespace VantrelLibrary
