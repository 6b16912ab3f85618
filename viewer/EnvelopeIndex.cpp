/*
 * Finds the lowest and highest value of each channel over runs of samples and reduces a view to at
 * most four points per pixel column. EnvelopeIndex keeps such extremes for fixed buckets of
 * samples, made a piece at a time by Prepare, PrepareSome or Build. Extremes joins finished
 * buckets with samples walked at both ends, and walks everything where buckets are not made. Reset
 * comes first and again for each new set of volts: the index keeps their shape but not their data,
 * and later calls compare just the shape.
 */
#include "viewer/EnvelopeIndex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#if defined(__SSE2__)
// Register k's lanes of running values, stored to l and h, into their channels' extremes.
template <std::size_t Stride, std::size_t Lanes>
inline void FoldLanes(const double* l, const double* h, std::size_t k, double* low, double* high) {
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
        // Register k starts at value Lanes * k of the stream, and the remainder by the stride is
        // the channel. With 3 channels in pairs, lane 1 of register 2 is value 5, channel 2.
        const std::size_t c = (Lanes * k + lane) % Stride;
        low[c] = l[lane] < low[c] ? l[lane] : low[c];
        high[c] = h[lane] > high[c] ? h[lane] : high[c];
    }
}

// The values i .. values-1 the registers' periods left over, one by one.
template <std::size_t Stride>
inline void FoldRest(const double* lows, const double* highs, std::size_t i, std::size_t values,
                     double* low, double* high) {
    for (; i < values; ++i) {
        // i starts at a multiple of the period and so of the stride, which makes the remainder the
        // right channel.
        const std::size_t c = i % Stride;
        low[c] = lows[i] < low[c] ? lows[i] : low[c];
        high[c] = highs[i] > high[c] ? highs[i] : high[c];
    }
}

#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace TraceViewer {

using VantrelGUIInterface::VoltsView;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Running lows start at +kInf and highs at -kInf, so the first number replaces them. A low still
// above its high means that no number was seen.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Below this many samples a run is walked, not looked up.
constexpr std::int64_t kWalk = 2 * EnvelopeIndex::kBucket;

// Merges the lowest of `lows` and the highest of `highs`, `count` rows of `stride` values each,
// into low[] and high[]. Comparisons leave out not-a-number values (the running value stays).
// The samples themselves pass as both, the buckets as their two arrays.
using MinMaxFn = void (*)(const double* lows, const double* highs, std::size_t stride,
                          std::size_t count, double* low, double* high);

// Works for any stride, one value at a time. It merges into what low[] and high[] already hold, so
// the caller must fill them first.
void MinMaxAny(const double* lows, const double* highs, std::size_t stride, std::size_t count,
               double* low, double* high) {
    for (std::size_t j = 0; j < count; ++j, lows += stride, highs += stride) {
        for (std::size_t c = 0; c < stride; ++c) {
            low[c] = lows[c] < low[c] ? lows[c] : low[c];
            high[c] = highs[c] > high[c] ? highs[c] : high[c];
        }
    }
}

#if defined(__SSE2__)
// Read as one stream of pairs: with a period of lcm(stride, 2) values, pair m always holds
// channels 2m and 2m + 1 (modulo the stride), so rows need no shuffling. Narrow strides keep
// several sets of running values to overlap the comparisons.
template <std::size_t Stride>
void MinMaxPairs(const double* lows, const double* highs, std::size_t /*stride*/, std::size_t count,
                 double* low, double* high) {
    // Stride 3 has a period of 6 values, so 3 pairs and 1 set. Stride 1 has a period of 2, so 1
    // pair, and 4 sets run side by side.
    constexpr std::size_t period = Stride % 2 == 0 ? Stride : 2 * Stride;
    constexpr std::size_t pairs = period / 2;
    constexpr std::size_t sets = pairs >= 4 ? 1 : 4 / pairs;
    __m128d lo[pairs * sets];
    __m128d hi[pairs * sets];
    for (std::size_t k = 0; k < pairs * sets; ++k) {
        lo[k] = _mm_set1_pd(kInf);
        hi[k] = _mm_set1_pd(-kInf);
    }
    const std::size_t values = count * Stride;
    std::size_t i = 0;
    // Whole rounds only, so no load reads past the last value. What remains goes to FoldRest.
    for (; i + period * sets <= values; i += period * sets) {
        for (std::size_t k = 0; k < pairs * sets; ++k) {
            // The second operand when the first is not a number.
            lo[k] = _mm_min_pd(_mm_loadu_pd(lows + i + 2 * k), lo[k]);
            hi[k] = _mm_max_pd(_mm_loadu_pd(highs + i + 2 * k), hi[k]);
        }
    }
    for (std::size_t k = 0; k < pairs * sets; ++k) {
        alignas(16) double l[2];
        alignas(16) double h[2];
        _mm_store_pd(l, lo[k]);
        _mm_store_pd(h, hi[k]);
        // Later sets need no special case: each begins a whole number of periods on, and a period
        // is a multiple of the stride.
        FoldLanes<Stride, 2>(l, h, k, low, high);
    }
    FoldRest<Stride>(lows, highs, i, values, low, high);
}

template <std::size_t... I>
constexpr std::array<MinMaxFn, sizeof...(I)> MinMaxTable(std::index_sequence<I...>) {
    return {&MinMaxPairs<I + 1>...};
}

constexpr auto kMinMaxPairs = MinMaxTable(std::make_index_sequence<16>{});

#if defined(__x86_64__) && defined(__GNUC__)
// The same four values at a time where the processor has them: a first picture reads every
// sample, and at a block of megabytes that is most of what it costs. Strides whose period
// (lcm(stride, 4) values) needs more running values than registers keep to pairs.
template <std::size_t Stride>
__attribute__((target("avx"))) void MinMaxQuads(const double* lows, const double* highs,
                                                std::size_t /*stride*/, std::size_t count,
                                                double* low, double* high) {
    // Stride 6 has a period of 12 values, which is 3 quads. Stride 5 would need 20 values and 5
    // quads, and QuadsFor leaves it out.
    constexpr std::size_t period = Stride % 4 == 0   ? Stride
                                   : Stride % 2 == 0 ? 2 * Stride
                                                     : 4 * Stride;
    constexpr std::size_t quads = period / 4;
    constexpr std::size_t sets = quads >= 4 ? 1 : 4 / quads;
    __m256d lo[quads * sets];
    __m256d hi[quads * sets];
    for (std::size_t k = 0; k < quads * sets; ++k) {
        lo[k] = _mm256_set1_pd(kInf);
        hi[k] = _mm256_set1_pd(-kInf);
    }
    const std::size_t values = count * Stride;
    std::size_t i = 0;
    for (; i + period * sets <= values; i += period * sets) {
        for (std::size_t k = 0; k < quads * sets; ++k) {
            // The operand order matters as it does for the pairs: the running value stands second,
            // so a sample that is not a number leaves it alone. Swapped, it would replace the
            // extreme.
            lo[k] = _mm256_min_pd(_mm256_loadu_pd(lows + i + 4 * k), lo[k]);
            hi[k] = _mm256_max_pd(_mm256_loadu_pd(highs + i + 4 * k), hi[k]);
        }
    }
    for (std::size_t k = 0; k < quads * sets; ++k) {
        // _mm256_store_pd requires an address aligned to 32 bytes.
        alignas(32) double l[4];
        alignas(32) double h[4];
        _mm256_store_pd(l, lo[k]);
        _mm256_store_pd(h, hi[k]);
        FoldLanes<Stride, 4>(l, h, k, low, high);
    }
    FoldRest<Stride>(lows, highs, i, values, low, high);
}

// Lists the strides whose period fits in at most four quads. For the others the null result sends
// MinMaxFor on to the pairs.
MinMaxFn QuadsFor(std::size_t stride) {
    switch (stride) {
        case 1:
            return &MinMaxQuads<1>;
        case 2:
            return &MinMaxQuads<2>;
        case 3:
            return &MinMaxQuads<3>;
        case 4:
            return &MinMaxQuads<4>;
        case 6:
            return &MinMaxQuads<6>;
        case 8:
            return &MinMaxQuads<8>;
        case 12:
            return &MinMaxQuads<12>;
        case 16:
            return &MinMaxQuads<16>;
        default:
            return nullptr;
    }
}

// Asked once and remembered. The quads are compiled for AVX whatever the rest of the build
// targets, so calling them on a processor without it would be an illegal instruction.
bool HasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
#else
MinMaxFn QuadsFor(std::size_t) {
    return nullptr;
}
bool HasAvx() {
    return false;
}
#endif

// Prefers quads, then pairs for strides 1 to 16, then the plain loop, which also takes a stride of
// 0. All of them merge in the same way, so the choice affects speed alone.
MinMaxFn MinMaxFor(std::size_t stride) {
    if (MinMaxFn quads = HasAvx() ? QuadsFor(stride) : nullptr) {
        return quads;
    }
    return stride >= 1 && stride <= kMinMaxPairs.size() ? kMinMaxPairs[stride - 1] : &MinMaxAny;
}
#else
MinMaxFn MinMaxFor(std::size_t) {
    return &MinMaxAny;
}
#endif
}  // namespace

// The view points into the array and owns nothing, so the array must outlive it and keep its
// storage meanwhile.
VoltsView ViewOf(const VantrelLibrary::VoltsArray& volts) {
    return {volts.Channels(), volts.Samples(), volts.Data().data()};
}

void EnvelopeIndex::Clear() {
    channels_ = 0;
    samples_ = 0;
    low_.reset();
    high_.reset();
    made_.clear();
    piecesMade_ = 0;
}

// Records the shape and marks every piece as not made. No sample is read and no bucket allocated
// here; the first MakePiece does that. Empty volts leave the index cleared, and the Prepare calls
// then do nothing.
void EnvelopeIndex::Reset(const VoltsView& volts) {
    Clear();
    if (volts.data == nullptr || volts.channels < 1 || volts.samples < 1) {
        return;
    }
    channels_ = volts.channels;
    samples_ = volts.samples;
    // Rounded up, so the samples left over at the end get a bucket of their own, and the last
    // buckets a piece of their own.
    const std::int64_t buckets = (samples_ + kBucket - 1) / kBucket;
    made_.assign(static_cast<std::size_t>((buckets + kPiece - 1) / kPiece), false);
}

void EnvelopeIndex::Build(const VoltsView& volts) {
    Reset(volts);
    Prepare(volts, 0, samples_);
}

void EnvelopeIndex::Build(const VantrelLibrary::VoltsArray& volts) {
    Build(ViewOf(volts));
}

// Fills the buckets of one piece from the samples. Callers check made_ first, because a second
// call would count the piece twice in piecesMade_.
void EnvelopeIndex::MakePiece(const VoltsView& volts, std::size_t piece) {
    const auto channels = static_cast<std::size_t>(channels_);
    if (low_ == nullptr) {
        // Every bucket is written before it is read: no clearing first.
        const std::size_t size =
            static_cast<std::size_t>((samples_ + kBucket - 1) / kBucket) * channels;
        low_ = std::make_unique_for_overwrite<double[]>(size);
        high_ = std::make_unique_for_overwrite<double[]>(size);
    }
    const MinMaxFn minMax = MinMaxFor(channels);
    const std::int64_t firstBucket = static_cast<std::int64_t>(piece) * kPiece;
    // The last piece may hold fewer than kPiece buckets.
    const std::int64_t endBucket =
        std::min((samples_ + kBucket - 1) / kBucket, firstBucket + kPiece);
    for (std::int64_t k = firstBucket; k < endBucket; ++k) {
        double* lo = low_.get() + static_cast<std::size_t>(k) * channels;
        double* hi = high_.get() + static_cast<std::size_t>(k) * channels;
        std::fill(lo, lo + channels, kInf);
        std::fill(hi, hi + channels, -kInf);
        const std::int64_t from = k * kBucket;
        // The last bucket may hold fewer than kBucket samples.
        const std::int64_t to = std::min(samples_, from + kBucket);
        const double* scan = volts.data + static_cast<std::size_t>(from) * channels;
        // A sample is its own low and high, so the same pointer serves as both.
        minMax(scan, scan, channels, static_cast<std::size_t>(to - from), lo, hi);
    }
    // Marked after its buckets are written, since Made() goes by this flag and the storage starts
    // out uninitialised.
    made_[piece] = true;
    ++piecesMade_;
}

// Makes the missing pieces that samples first to end - 1 touch, so a zoomed view pays for its own
// part alone. Volts of another shape than the one given to Reset are ignored.
void EnvelopeIndex::Prepare(const VoltsView& volts, std::int64_t first, std::int64_t end) {
    if (samples_ < 1 || volts.channels != channels_ || volts.samples != samples_ ||
        volts.data == nullptr) {
        return;
    }
    first = std::clamp<std::int64_t>(first, 0, samples_);
    // Clamped from first upward, so a reversed range becomes an empty one.
    end = std::clamp<std::int64_t>(end, first, samples_);
    if (first == end) {
        return;
    }
    const std::int64_t span = kBucket * kPiece;
    // end is exclusive, so the last piece is the one holding sample end - 1. A range that stops on
    // a piece's edge does not make the next piece.
    for (std::int64_t p = first / span; p <= (end - 1) / span; ++p) {
        if (!made_[static_cast<std::size_t>(p)]) {
            MakePiece(volts, static_cast<std::size_t>(p));
        }
    }
}

// Makes up to the given number of missing pieces, the earliest first, so the work can be spread
// over several calls. True means there is more to do; volts that do not fit return false, so a
// caller looping on the result stops.
bool EnvelopeIndex::PrepareSome(const VoltsView& volts, int pieces) {
    if (samples_ < 1 || volts.channels != channels_ || volts.samples != samples_ ||
        volts.data == nullptr) {
        return false;
    }
    for (std::size_t p = 0; p < made_.size() && pieces > 0; ++p) {
        if (!made_[p]) {
            MakePiece(volts, p);
            --pieces;
        }
    }
    return !Built();
}

// The buckets are a half-open range, and an empty range counts as made.
bool EnvelopeIndex::Made(std::int64_t firstBucket, std::int64_t lastBucket) const {
    if (firstBucket >= lastBucket) {
        return true;
    }
    for (std::int64_t p = firstBucket / kPiece; p <= (lastBucket - 1) / kPiece; ++p) {
        if (!made_[static_cast<std::size_t>(p)]) {
            return false;
        }
    }
    return true;
}

void EnvelopeIndex::Extremes(const VantrelLibrary::VoltsArray& volts, std::int64_t a,
                             std::int64_t b, double* low, double* high) const {
    Extremes(ViewOf(volts), a, b, low, high);
}

// Gives the extremes of samples a to b - 1, one low and one high per channel. With B samples to a
// bucket, a run from 0.5 B to 3.25 B walks up to B, looks up buckets 1 and 2, and walks on from 3
// B. The result is the same whether or not the buckets are made.
void EnvelopeIndex::Extremes(const VoltsView& volts, std::int64_t a, std::int64_t b, double* low,
                             double* high) const {
    const auto channels = static_cast<std::size_t>(volts.channels);
    std::fill(low, low + channels, kInf);
    std::fill(high, high + channels, -kInf);
    const MinMaxFn minMax = MinMaxFor(channels);
    const auto walk = [&](std::int64_t from, std::int64_t to) {
        if (to > from) {
            const double* scan = volts.data + static_cast<std::size_t>(from) * channels;
            minMax(scan, scan, channels, static_cast<std::size_t>(to - from), low, high);
        }
    };
    // Rounded up here and down below, so only buckets lying wholly inside the run are looked up. A
    // bucket sticking out would bring in values from outside it.
    const std::int64_t firstBucket = (a + kBucket - 1) / kBucket;
    const std::int64_t lastBucket = b / kBucket;  // past the last whole one
    // The length is tested first: a run of at least two buckets' length holds at least one whole
    // bucket, while in a shorter one firstBucket could pass lastBucket.
    if (b - a < kWalk || volts.samples != samples_ || volts.channels != channels_ ||
        !Made(firstBucket, lastBucket)) {
        walk(a, b);
    } else {
        walk(a, firstBucket * kBucket);
        const std::size_t at = static_cast<std::size_t>(firstBucket) * channels;
        // The buckets are rows of the same layout as the samples, so the same function merges
        // them.
        minMax(low_.get() + at, high_.get() + at, channels,
               static_cast<std::size_t>(lastBucket - firstBucket), low, high);
        walk(lastBucket * kBucket, b);
    }
    for (std::size_t c = 0; c < channels; ++c) {
        // Still at the starting infinities: the channel had no number in this run, and it reads
        // not-a-number instead.
        if (low[c] > high[c]) {
            low[c] = high[c] = kNaN;
        }
    }
}

ColumnPoints PointsForColumns(const VantrelLibrary::VoltsArray& volts, const EnvelopeIndex& index,
                              std::int64_t first, std::int64_t end,
                              const std::function<float(std::int64_t)>& time,
                              const VantrelGUIInterface::PixelMap& map) {
    return PointsForColumns(ViewOf(volts), index, first, end, time, map);
}

// Works in two passes: the first cuts the samples into runs of one column each and lays out the
// times, the second fills in the values. The columns of successive samples must not go backward,
// since the search for the end of a run relies on it.
ColumnPoints PointsForColumns(const VoltsView& volts, const EnvelopeIndex& index,
                              std::int64_t first, std::int64_t end,
                              const std::function<float(std::int64_t)>& time,
                              const VantrelGUIInterface::PixelMap& map) {
    ColumnPoints points;
    if (end <= first) {
        return points;
    }
    // The runs of samples in one column, found by galloping and bisection along the times.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::int64_t begin = first;
    while (begin < end) {
        const int column = map.Column(time(begin));
        points.runColumns.push_back(column);
        std::int64_t inside = begin;
        std::int64_t outside = end;
        // Steps double until one leaves the column. For a run of 10 samples the probes stand at 1,
        // 3, 7 and 15, and bisection between 7 and 15 tries 11, 9 and 10, so the run ends before
        // sample 10. Long runs thus cost few calls of time().
        for (std::int64_t step = 1; inside + step < end; step *= 2) {
            if (map.Column(time(inside + step)) != column) {
                outside = inside + step;
                break;
            }
            inside += step;
        }
        // inside is in the column and outside is past it or at end, and they close in until they
        // are neighbours.
        while (outside - inside > 1) {
            const std::int64_t mid = inside + (outside - inside) / 2;
            (map.Column(time(mid)) == column ? inside : outside) = mid;
        }
        runs.emplace_back(begin, outside);
        // outside lies beyond begin, so each round takes at least one sample and the loop ends.
        begin = outside;
    }
    points.columns = static_cast<std::int64_t>(runs.size());
    for (const auto& [a, b] : runs) {
        // Up to three samples are kept as they are, since four points would be more than the
        // samples themselves.
        if (b - a <= 3) {
            for (std::int64_t s = a; s < b; ++s) {
                points.times.push_back(time(s));
            }
        } else {
            // The lowest and highest stand at the column's first time: inside it, in order.
            const float t = time(a);
            points.times.insert(points.times.end(), {t, t, t, time(b - 1)});
        }
        // A running total: the points of a run go from the previous entry, or 0, up to this one.
        points.ends.push_back(points.times.size());
    }
    const std::size_t n = points.times.size();
    const auto channels = static_cast<std::size_t>(volts.channels);
    // Stored channel after channel, n values each, unlike the interleaved samples. Value j of
    // channel c is at c * n + j.
    points.values.resize(n * channels);
    std::vector<double> low(channels);
    std::vector<double> high(channels);
    const double* data = volts.data;
    // Column by column, every entry at once, so each scan is read once.
    std::size_t j = 0;
    for (const auto& [a, b] : runs) {
        if (b - a <= 3) {
            for (std::int64_t s = a; s < b; ++s, ++j) {
                const double* scan = data + static_cast<std::size_t>(s) * channels;
                for (std::size_t c = 0; c < channels; ++c) {
                    points.values[c * n + j] = scan[c];
                }
            }
            continue;
        }
        // Pieces not prepared are walked inside Extremes, so the points are right without Prepare
        // and just take longer.
        index.Extremes(volts, a, b, low.data(), high.data());
        const double* firstScan = data + static_cast<std::size_t>(a) * channels;
        const double* lastScan = data + static_cast<std::size_t>(b - 1) * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            double* out = points.values.data() + c * n + j;
            // First, lowest, highest, last: the first and last samples let the line join the
            // neighbouring columns at their true values.
            out[0] = firstScan[c];
            out[1] = low[c];
            out[2] = high[c];
            out[3] = lastScan[c];
        }
        // j must advance by as many points as the first pass added times for this run, or the
        // values would slip against them.
        j += 4;
    }
    return points;
}

}  // namespace TraceViewer
