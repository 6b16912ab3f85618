/*
 * Checks average, RMS and peak-to-peak of interleaved channel data, first for one channel at a
 * time and then for all channels in one call. The per-channel routine is pinned by hand-computed
 * cases, by the order of its additions and by its handling of bad ranges. It then serves as the
 * reference for the all-channel routine, which must match it bit for bit on random data. Sample
 * counts come from the session in the first routine and from an argument in the second.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "library/ChannelStatistics.h"

using namespace VantrelLibrary;

namespace {

// With a single channel, sample i is stored as value i, so the samples can be copied straight into
// the storage.
VoltsArray OneChannelVolts(const std::vector<double>& samples) {
    VoltsArray a(1, static_cast<std::int32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), a.Data().begin());
    return a;
}

DeviceSession WithSamples(std::int32_t n) {
    DeviceSession s;
    s.Samples = n;
    return s;
}

// Values over many magnitudes, so that any change in the order of the additions shows.
template <typename T>
DataArray<T> RandomArray(std::int32_t channels, std::int32_t samples, unsigned seed) {
    DataArray<T> a(channels, samples);
    // A fixed seed gives the same engine sequence on each run, so a mismatch can be repeated.
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-6, 9);
    std::uniform_int_distribution<std::int32_t> counts(-2000000000, 2000000000);
    std::uniform_int_distribution<int> shift(0, 30);
    for (T& v : a.Data()) {
        if constexpr (std::is_same_v<T, double>) {
            v = mantissa(rng) * std::pow(10.0, exponent(rng));
        } else {
            // Shifting by 0 to 30 bits spreads the values from about two billion down to single
            // digits; the unshifted range already fits 32 bits.
            v = counts(rng) >> shift(rng);
        }
    }
    return a;
}

}  // namespace

TEST(ChannelStatistics, AverageRmsAndPeakToPeakOfKnownChannels) {
    struct Case {
        std::vector<double> samples;
        ChannelStats want;
    };
    // Rms is taken about the average: for 1, 2, 3, 4 the average is 2.5, the squared deviations
    // sum to 5, and 5 / 4 gives the 1.25 under the root. A constant channel therefore has an Rms
    // of 0, whatever its level.
    const Case cases[] = {
        {{1, 2, 3, 4}, {2.5, std::sqrt(1.25), 3}},
        {{-0.5, 0.5}, {0, 0.5, 1}},
        {{7.25, 7.25, 7.25}, {7.25, 0, 0}},
        {{-3}, {-3, 0, 0}},
        // Constant channels at or beyond the old starting extremes: peak-to-peak is 0 there too.
        {{400000, 400000, 400000}, {400000, 0, 0}},
        {{-400000, -400000}, {-400000, 0, 0}},
        {{300000, 300000}, {300000, 0, 0}},
        {{350000, 450000}, {400000, 50000, 100000}},
        {{-350000, -450000}, {-400000, 50000, 100000}},
    };
    for (const auto& c : cases) {
        const VoltsArray a = OneChannelVolts(c.samples);
        const ChannelStats got =
            VoltsStatistics(0, a, WithSamples(static_cast<std::int32_t>(c.samples.size())));
        EXPECT_DOUBLE_EQ(got.Average, c.want.Average) << c.samples[0];
        EXPECT_DOUBLE_EQ(got.Rms, c.want.Rms) << c.samples[0];
        EXPECT_DOUBLE_EQ(got.PeakToPeak, c.want.PeakToPeak) << c.samples[0];
    }
}

TEST(ChannelStatistics, SumsInOrderWithDivisorN) {
    // 1e16 + 1 + 1 - 1e16 is 0 when added left to right and 2 in other orders.
    const VoltsArray a = OneChannelVolts({1e16, 1, 1, -1e16});
    const ChannelStats got = VoltsStatistics(0, a, WithSamples(4));
    // Doubles near 1e16 are 2 apart, so each added 1 is rounded away and the sum returns to
    // exactly 0.
    EXPECT_EQ(got.Average, 0.0);
    EXPECT_EQ(got.PeakToPeak, 2e16);
}

TEST(ChannelStatistics, CountsGiveExactlyWhatVoltsGiveForTheSameNumbers) {
    const CountsArray counts = RandomArray<std::int32_t>(3, 500, 7);
    VoltsArray volts(3, 500);
    std::transform(counts.Data().begin(), counts.Data().end(), volts.Data().begin(),
                   [](std::int32_t v) { return static_cast<double>(v); });
    // Every 32-bit integer converts to a double exactly, so exact equality can be asked for here.
    for (std::int16_t c = 0; c < 3; ++c) {
        EXPECT_EQ(CountsStatistics(c, counts, WithSamples(500)),
                  VoltsStatistics(c, volts, WithSamples(500)));
    }
}

TEST(ChannelStatistics, ChannelsAreInterleavedAndOnlyTheFirstNSamplesCount) {
    // Two channels, three samples: storage 10 20 11 21 12 99.
    VoltsArray a(2, 3);
    const double storage[] = {10, 20, 11, 21, 12, 99};
    std::copy(std::begin(storage), std::end(storage), a.Data().begin());
    EXPECT_EQ(VoltsStatistics(0, a, WithSamples(3)).Average, 11.0);
    EXPECT_EQ(VoltsStatistics(0, a, WithSamples(3)).PeakToPeak, 2.0);
    // Channel 1 holds 20, 21 and 99. With two samples the 99 is left out and the average is 20.5;
    // with all three, the peak-to-peak is 99 - 20 = 79.
    EXPECT_EQ(VoltsStatistics(1, a, WithSamples(2)).Average, 20.5);
    EXPECT_EQ(VoltsStatistics(1, a, WithSamples(2)).PeakToPeak, 1.0);
    EXPECT_EQ(VoltsStatistics(1, a, WithSamples(3)).PeakToPeak, 79.0);
}

TEST(ChannelStatistics, OutsideTheArrayOrWithoutSamplesAllZero) {
    const VoltsArray volts = RandomArray<double>(2, 4, 1);
    const CountsArray counts = RandomArray<std::int32_t>(2, 4, 1);
    struct Case {
        std::int16_t c;
        std::int32_t n;
    };
    // The arrays have channels 0 and 1 with four samples, so channel 2 and count 5 are each one
    // too far. The largest 32-bit count would overflow if it were multiplied by the channels in 32
    // bits.
    const Case cases[] = {{-1, 4}, {2, 4}, {32767, 4}, {0, 0}, {0, -1}, {1, 5}, {1, 2147483647}};
    for (const auto& k : cases) {
        EXPECT_EQ(VoltsStatistics(k.c, volts, WithSamples(k.n)), ChannelStats{})
            << k.c << ' ' << k.n;
        EXPECT_EQ(CountsStatistics(k.c, counts, WithSamples(k.n)), ChannelStats{})
            << k.c << ' ' << k.n;
    }
    EXPECT_EQ(VoltsStatistics(0, VoltsArray{}, WithSamples(1)), ChannelStats{});
}

TEST(AllChannelStatistics, BitIdenticalToThePerChannelRoutine) {
    struct Case {
        std::int32_t channels;
        std::int32_t samples;
        std::int32_t n;
    };
    // Channel counts cover every block width; sample counts cross the walk's tile boundaries.
    const Case cases[] = {{1, 5000, 5000}, {3, 1000, 1000},  {16, 3000, 3000}, {16, 3000, 1},
                          {13, 777, 700},  {21, 2049, 2049}, {2, 1, 1},        {7, 4100, 4099},
                          {10, 900, 900},  {6, 1500, 1499},  {32, 600, 600}};
    for (const auto& k : cases) {
        const VoltsArray volts =
            RandomArray<double>(k.channels, k.samples, 11u + unsigned(k.channels));
        const CountsArray counts =
            RandomArray<std::int32_t>(k.channels, k.samples, 5u + unsigned(k.channels));
        // Several cases use fewer samples than the array holds, such as 4099 of 4100, so a walk
        // that runs to the end of the storage shows up.
        const std::vector<ChannelStats> allVolts = AllChannelStatistics(volts, k.n);
        const std::vector<ChannelStats> allCounts = AllChannelStatistics(counts, k.n);
        ASSERT_EQ(allVolts.size(), std::size_t(k.channels));
        ASSERT_EQ(allCounts.size(), std::size_t(k.channels));
        for (std::int16_t c = 0; c < k.channels; ++c) {
            const ChannelStats v = VoltsStatistics(c, volts, WithSamples(k.n));
            // Comparing the bytes also tells 0.0 from -0.0, which == treats as equal.
            EXPECT_EQ(std::memcmp(&allVolts[std::size_t(c)], &v, sizeof v), 0)
                << k.channels << " channels, channel " << c;
            const ChannelStats n = CountsStatistics(c, counts, WithSamples(k.n));
            EXPECT_EQ(std::memcmp(&allCounts[std::size_t(c)], &n, sizeof n), 0)
                << k.channels << " channels, channel " << c;
        }
    }
}

TEST(AllChannelStatistics, WithoutSamplesEveryChannelAllZero) {
    const VoltsArray volts = RandomArray<double>(3, 4, 2);
    // A count of 5 is one more than the four samples stored. The result still has one zeroed entry
    // per channel, while an array without channels gives an empty list.
    for (std::int32_t n : {0, -1, 5}) {
        EXPECT_EQ(AllChannelStatistics(volts, n), std::vector<ChannelStats>(3)) << n;
    }
    EXPECT_TRUE(AllChannelStatistics(CountsArray{}, 1).empty());
}
