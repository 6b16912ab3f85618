#include "library/ChannelStatistics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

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

    // The extremes start at the first sample, so that a constant channel has peak-to-peak 0
    // at any level (fixed starting values would cap channels beyond them).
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
// cache; within a tile, blocks of up to 8 channels keep their running values in registers, two
// channels to a vector. Each lane is one channel seeing its samples in order, one IEEE addition
// at a time, so every channel's results are the same bits as OneChannel's. (GCC and Clang
// vector extensions: the compilers do not vectorise across channels by themselves at -O2.)
constexpr std::size_t TileBytes = 16 * 1024;
constexpr std::size_t MaxPairs = 4;
// The hardware prefetcher alone falls behind on the blocks' part-row walk.
constexpr std::size_t PrefetchBytes = 1024;

// A hint only: the address may lie past the array, so it is formed as a number, not a pointer.
inline void PrefetchAhead(const void* p) {
    __builtin_prefetch(
        reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(p) + PrefetchBytes));
}

using Pair = double __attribute__((vector_size(2 * sizeof(double))));
// Two neighbouring values as doubles (exact, as static_cast<double>); compiles to one load, and
// for counts one packed conversion.
template <typename T>
Pair LoadPair(const T* p) {
    return Pair{static_cast<double>(p[0]), static_cast<double>(p[1])};
}

Pair LoadPair(const double* p, std::size_t k) {
    Pair v;
    std::memcpy(&v, p + 2 * k, sizeof v);
    return v;
}

void StorePair(double* p, std::size_t k, Pair v) {
    std::memcpy(p + 2 * k, &v, sizeof v);
}

struct Accumulators {
    std::vector<double> sum, hi, lo, average, sq;
};

// P pairs of channels starting at `base`, over `rows` rows of `stride` values.
template <std::size_t P, typename T>
void FirstPassPairs(const T* base, std::size_t stride, std::size_t rows, double* sum, double* hi,
                    double* lo) {
    Pair s[P];
    Pair h[P];
    Pair l[P];
    for (std::size_t k = 0; k < P; ++k) {
        s[k] = LoadPair(sum, k);
        h[k] = LoadPair(hi, k);
        l[k] = LoadPair(lo, k);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const T* row = base + r * stride;
        PrefetchAhead(row);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < P; ++k) {
            const Pair v = LoadPair(row + 2 * k);
            s[k] = s[k] + v;
            h[k] = v > h[k] ? v : h[k];
            l[k] = v < l[k] ? v : l[k];
        }
    }
    for (std::size_t k = 0; k < P; ++k) {
        StorePair(sum, k, s[k]);
        StorePair(hi, k, h[k]);
        StorePair(lo, k, l[k]);
    }
}

template <std::size_t P, typename T>
void SecondPassPairs(const T* base, std::size_t stride, std::size_t rows, const double* average,
                     double* sq) {
    Pair a[P];
    Pair q[P];
    for (std::size_t k = 0; k < P; ++k) {
        a[k] = LoadPair(average, k);
        q[k] = LoadPair(sq, k);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const T* row = base + r * stride;
        PrefetchAhead(row);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < P; ++k) {
            const Pair d = LoadPair(row + 2 * k) - a[k];
            q[k] = q[k] + d * d;
        }
    }
    for (std::size_t k = 0; k < P; ++k) {
        StorePair(sq, k, q[k]);
    }
}

// The last channel of an odd count.
template <typename T>
void FirstPassOne(const T* x, std::size_t stride, std::size_t rows, double& sum, double& hi,
                  double& lo) {
    double s = sum;
    double h = hi;
    double l = lo;
    for (std::size_t r = 0; r < rows; ++r) {
        const double v = static_cast<double>(x[r * stride]);
        s = s + v;
        h = v > h ? v : h;
        l = v < l ? v : l;
    }
    sum = s;
    hi = h;
    lo = l;
}

template <typename T>
void SecondPassOne(const T* x, std::size_t stride, std::size_t rows, double average, double& sq) {
    double q = sq;
    for (std::size_t r = 0; r < rows; ++r) {
        const double d = static_cast<double>(x[r * stride]) - average;
        q = q + d * d;
    }
    sq = q;
}

#if defined(__x86_64__)
// Where the processor has AVX2, four channels to a vector and up to 16 channels to a block, so
// that a row of 16 is one walk with its running values in registers. The same lanes, the same
// order, the same IEEE operations (AVX2 brings no fused multiply-add): the same bits.
constexpr std::size_t MaxQuads = 4;
using Quad = double __attribute__((vector_size(4 * sizeof(double))));

template <typename T>
__attribute__((target("avx2"))) inline Quad LoadQuad(const T* p) {
    return Quad{static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2]),
                static_cast<double>(p[3])};
}

__attribute__((target("avx2"))) inline Quad LoadQuad(const double* p, std::size_t k) {
    Quad v;
    std::memcpy(&v, p + 4 * k, sizeof v);
    return v;
}

__attribute__((target("avx2"))) inline void StoreQuad(double* p, std::size_t k, Quad v) {
    std::memcpy(p + 4 * k, &v, sizeof v);
}

template <std::size_t Q, typename T>
__attribute__((target("avx2"))) void FirstPassQuads(const T* base, std::size_t stride,
                                                    std::size_t rows, double* sum, double* hi,
                                                    double* lo) {
    Quad s[Q];
    Quad h[Q];
    Quad l[Q];
    for (std::size_t k = 0; k < Q; ++k) {
        s[k] = LoadQuad(sum, k);
        h[k] = LoadQuad(hi, k);
        l[k] = LoadQuad(lo, k);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const T* row = base + r * stride;
        PrefetchAhead(row);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < Q; ++k) {
            const Quad v = LoadQuad(row + 4 * k);
            s[k] = s[k] + v;
            h[k] = v > h[k] ? v : h[k];
            l[k] = v < l[k] ? v : l[k];
        }
    }
    for (std::size_t k = 0; k < Q; ++k) {
        StoreQuad(sum, k, s[k]);
        StoreQuad(hi, k, h[k]);
        StoreQuad(lo, k, l[k]);
    }
}

template <std::size_t Q, typename T>
__attribute__((target("avx2"))) void SecondPassQuads(const T* base, std::size_t stride,
                                                     std::size_t rows, const double* average,
                                                     double* sq) {
    Quad a[Q];
    Quad q[Q];
    for (std::size_t k = 0; k < Q; ++k) {
        a[k] = LoadQuad(average, k);
        q[k] = LoadQuad(sq, k);
    }
    for (std::size_t r = 0; r < rows; ++r) {
        const T* row = base + r * stride;
        PrefetchAhead(row);
#pragma GCC unroll 4
        for (std::size_t k = 0; k < Q; ++k) {
            const Quad d = LoadQuad(row + 4 * k) - a[k];
            q[k] = q[k] + d * d;
        }
    }
    for (std::size_t k = 0; k < Q; ++k) {
        StoreQuad(sq, k, q[k]);
    }
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2") != 0;
    return has;
}
#endif

// Calls pairs.operator()<P>(first channel) over blocks of up to MaxPairs pairs, then
// one(last channel) when the count is odd.
template <typename Pairs, typename One>
void ForEachBlock(std::size_t channels, Pairs&& pairs, One&& one, std::size_t first = 0) {
    std::size_t c = first;
    for (; c + 2 * MaxPairs <= channels; c += 2 * MaxPairs) {
        pairs.template operator()<MaxPairs>(c);
    }
    switch ((channels - c) / 2) {
        case 3:
            pairs.template operator()<3>(c);
            break;
        case 2:
            pairs.template operator()<2>(c);
            break;
        case 1:
            pairs.template operator()<1>(c);
            break;
        default:
            break;
    }
    if (channels % 2 != 0) {
        one(channels - 1);
    }
}

#if defined(__x86_64__)
// Calls quads.operator()<Q>(first channel) over blocks of up to MaxQuads quads, then the pairs
// and the odd one of ForEachBlock for the last channels.
template <typename Quads, typename Pairs, typename One>
void ForEachWideBlock(std::size_t channels, Quads&& quads, Pairs&& pairs, One&& one) {
    std::size_t c = 0;
    for (; c + 4 * MaxQuads <= channels; c += 4 * MaxQuads) {
        quads.template operator()<MaxQuads>(c);
    }
    const std::size_t left = (channels - c) / 4;
    switch (left) {
        case 3:
            quads.template operator()<3>(c);
            break;
        case 2:
            quads.template operator()<2>(c);
            break;
        case 1:
            quads.template operator()<1>(c);
            break;
        default:
            break;
    }
    ForEachBlock(channels, pairs, one, c + 4 * left);
}
#endif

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
#if defined(__x86_64__)
    const bool wide = HasAvx2();
#endif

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
        const auto pairs = [&]<std::size_t P>(std::size_t c) {
            FirstPassPairs<P>(tile + c, channels, rows, &acc.sum[c], &acc.hi[c], &acc.lo[c]);
        };
        const auto one = [&](std::size_t c) {
            FirstPassOne(tile + c, channels, rows, acc.sum[c], acc.hi[c], acc.lo[c]);
        };
#if defined(__x86_64__)
        if (wide) {
            ForEachWideBlock(
                channels,
                [&]<std::size_t Q>(std::size_t c) {
                    FirstPassQuads<Q>(tile + c, channels, rows, &acc.sum[c], &acc.hi[c],
                                      &acc.lo[c]);
                },
                pairs, one);
            continue;
        }
#endif
        ForEachBlock(channels, pairs, one);
    }
    for (std::size_t c = 0; c < channels; ++c) {
        acc.average[c] = acc.sum[c] / static_cast<double>(n);
    }
    for (std::size_t r0 = 0; r0 < count; r0 += tileRows) {
        const std::size_t rows = std::min(tileRows, count - r0);
        const T* tile = x + r0 * channels;
        const auto pairs = [&]<std::size_t P>(std::size_t c) {
            SecondPassPairs<P>(tile + c, channels, rows, &acc.average[c], &acc.sq[c]);
        };
        const auto one = [&](std::size_t c) {
            SecondPassOne(tile + c, channels, rows, acc.average[c], acc.sq[c]);
        };
#if defined(__x86_64__)
        if (wide) {
            ForEachWideBlock(
                channels,
                [&]<std::size_t Q>(std::size_t c) {
                    SecondPassQuads<Q>(tile + c, channels, rows, &acc.average[c], &acc.sq[c]);
                },
                pairs, one);
            continue;
        }
#endif
        ForEachBlock(channels, pairs, one);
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
