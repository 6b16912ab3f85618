// The few points per column the viewer hands the scope's envelope draw the very lines that
// every sample would: compared line for line with the envelope over the whole block, at views
// from the whole block down to a few samples, with not-a-number samples among them.
#include <gtest/gtest.h>

#include <QLine>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gui/PixelMap.h"
#include "gui/TraceEnvelope.h"
#include "viewer/EnvelopeIndex.h"

using namespace TraceViewer;
using VantrelGUIInterface::PixelMap;
using VantrelGUIInterface::TraceBlock;
using VantrelGUIInterface::UserScale;
using VantrelGUIInterface::VoltsView;

namespace {

// Collects the segments that TraceEnvelope hands to its callback, in the order they come, so
// comparing two results checks the number of lines, their end points and their order together.
std::vector<QLine> LinesOf(const TraceBlock& block, const PixelMap& map) {
    std::vector<QLine> lines;
    VantrelGUIInterface::TraceEnvelope(block, map,
                                       [&](QPoint a, QPoint b) { lines.emplace_back(a, b); });
    return lines;
}

// Fills a block with one sine per channel plus noise from a generator with a fixed seed, so equal
// arguments give equal data in every run. The generator steps once per channel of each sample,
// whether or not withNaN is set, so the samples that stay numbers are the same in both variants.
VantrelLibrary::VoltsArray Noisy(std::int32_t channels, std::int32_t samples, bool withNaN) {
    VantrelLibrary::VoltsArray v(channels, samples);
    std::uint32_t r = 987654321;
    for (std::int32_t s = 0; s < samples; ++s) {
        for (std::int32_t c = 0; c < channels; ++c) {
            r = r * 1664525u + 1013904223u;
            // The upper 24 bits of r divided by 2^24 lie in [0, 1), so the noise is in [-0.5, 0.5)
            // and the whole value stays within about 5.5 either way. Channel c runs at c + 1 times
            // the frequency of channel 0.
            v(c, s) = std::sin(s * 0.01 * (c + 1)) * 5.0 + (r >> 8) * (1.0 / 16777216.0) - 0.5;
            // About one sample in 97 becomes a gap, chosen from the same r as the noise so that no
            // extra step of the generator is needed.
            if (withNaN && (r >> 4) % 97 == 0) {
                v(c, s) = std::numeric_limits<double>::quiet_NaN();
            }
        }
    }
    return v;
}

// Compares Extremes with a plain scan that skips not-a-number samples, then checks a block holding
// nothing else.
TEST(EnvelopeIndex, ExtremesAreTheSamplesOwn) {
    const auto v = Noisy(3, 5000, true);
    EnvelopeIndex index;
    index.Build(v);
    // The ranges are half open and sit around the buckets of 32: {31, 33} straddles a boundary,
    // {32, 64} is exactly one bucket, {7, 8} is a single sample inside one, and {4990, 5000} runs
    // into the last bucket, which starts at 4992 and holds 8 samples.
    for (const auto& [a, b] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, 5000}, {1, 4999}, {31, 33}, {32, 64}, {100, 1000}, {4990, 5000}, {7, 8}}) {
        double low[3];
        double high[3];
        index.Extremes(v, a, b, low, high);
        for (std::int32_t c = 0; c < 3; ++c) {
            // The infinities give way to the first number found. A run without a number would
            // leave them here while the index answers not-a-number, so each range, even {7, 8},
            // needs a number in every channel; keep that in mind when changing the seed or the
            // ranges.
            double lo = INFINITY;
            double hi = -INFINITY;
            for (std::int64_t s = a; s < b; ++s) {
                const double x = v(c, static_cast<std::int32_t>(s));
                if (!std::isnan(x)) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
            }
            EXPECT_EQ(low[c], lo) << a << " " << b << " " << c;
            EXPECT_EQ(high[c], hi) << a << " " << b << " " << c;
        }
    }
    // A run of nothing but not-a-number has no extremes.
    VantrelLibrary::VoltsArray gaps(1, 100);
    for (double& x : gaps.Data()) {
        x = std::numeric_limits<double>::quiet_NaN();
    }
    // The same index is built again for a block of another shape, so nothing of the three-channel
    // block may remain in its answers.
    index.Build(gaps);
    // Starting from 0.0 makes the check below show that Extremes wrote both values.
    double low = 0.0;
    double high = 0.0;
    index.Extremes(gaps, 0, 100, &low, &high);
    EXPECT_TRUE(std::isnan(low) && std::isnan(high));
}

TEST(EnvelopeIndex, PointsPerColumnDrawWhatEverySampleDraws) {
    constexpr std::int32_t kSamples = 200000;
    constexpr double kRate = 62500.0;
    for (const bool withNaN : {false, true}) {
        const auto v = Noisy(4, kSamples, withNaN);
        EnvelopeIndex index;
        index.Build(v);
        // From the whole block to a view of 40 samples, at two picture widths.
        for (const double fraction : {1.0, 0.37, 0.01, 0.0002}) {
            for (const int width : {1200, 333}) {
                SCOPED_TRACE(std::to_string(withNaN) + " " + std::to_string(fraction) + " " +
                             std::to_string(width));
                // The view is centred on the block. At fraction 0.0002 it spans 199999 x 0.0002,
                // or about 40 sample intervals.
                const double span = (kSamples - 1) / kRate * fraction;
                const double left = (kSamples - 1) / kRate * (1.0 - fraction) * 0.5;
                // One sample before the left edge, and below one after the right edge, are kept so
                // that lines crossing the edges have both their ends. At fraction 0.0002 the left
                // edge is at sample 99979.5, so first is 99978, end is 100021 and 43 samples are
                // used. For the whole block the clamps give 0 and 200000.
                const std::int64_t first =
                    std::max<std::int64_t>(0, static_cast<std::int64_t>(left * kRate) - 1);
                const std::int64_t end = std::min<std::int64_t>(
                    kSamples, static_cast<std::int64_t>((left + span) * kRate) + 2);
                // Time counts from the view's left edge. The subtraction is done in double before
                // narrowing to float, and both point sets use this one function, so a shared
                // sample has the same time in each.
                const auto time = [&](std::int64_t i) {
                    return static_cast<float>(static_cast<double>(i) / kRate - left);
                };
                const PixelMap map(UserScale{0.0f, 10.0f, static_cast<float>(span), -20.0f}, width,
                                   700);
                const ColumnPoints points = PointsForColumns(v, index, first, end, time, map);
                // The bound depends on the picture's width and not on the samples: 4812 points at
                // most for 1200 pixels, even with 200000 samples in view.
                ASSERT_LE(points.times.size(), static_cast<std::size_t>(4 * (width + 3)));
                const std::size_t n = points.times.size();
                std::vector<float> allTimes;
                for (std::int64_t i = first; i < end; ++i) {
                    allTimes.push_back(time(i));
                }
                for (std::int32_t c = 0; c < 4; ++c) {
                    std::vector<double> all;
                    for (std::int64_t i = first; i < end; ++i) {
                        all.push_back(v(c, static_cast<std::int32_t>(i)));
                    }
                    // The reference holds every sample of one channel. It is drawn with the same
                    // map as the reduced points, so a difference in the lines can come from the
                    // choice of points alone.
                    const TraceBlock every{
                        1, allTimes,
                        VoltsView{1, static_cast<std::int32_t>(all.size()), all.data()}, true};
                    // The reduced values lie channel after channel, n apiece, so channel c starts
                    // at c * n.
                    const TraceBlock few{
                        1, points.times,
                        VoltsView{1, static_cast<std::int32_t>(n), points.values.data() + c * n},
                        true};
                    EXPECT_EQ(LinesOf(few, map), LinesOf(every, map)) << "entry " << c;
                }
            }
        }
    }
}

// Made in pieces, as redraws ask, in any order, or not at all: the extremes and the points per
// column are those of the index made whole at once, and the samples' own. Sixteen entries read
// four values at a time, five two at a time; over several pieces of 1024 buckets of 32, the
// last one short.
TEST(EnvelopeIndex, MadeInPiecesItAnswersAsMadeWhole) {
    // A piece covers 1024 x 32 = 32768 samples, so this block has three full pieces and a fourth
    // of 1699 samples, whose last bucket holds 3.
    constexpr std::int32_t kSamples = 100003;
    for (const std::int32_t channels : {16, 5}) {
        SCOPED_TRACE(channels);
        const auto v = Noisy(channels, kSamples, true);
        const VantrelGUIInterface::VoltsView view = ViewOf(v);
        EnvelopeIndex whole;
        whole.Build(v);
        ASSERT_TRUE(whole.Built());
        EnvelopeIndex pieces;
        // Reset ties the index to the view without making any piece, so Built() stays false until
        // Prepare has covered them all.
        pieces.Reset(view);
        EXPECT_FALSE(pieces.Built());
        // This index gets no Prepare at all, so its answers have to come from the samples.
        EnvelopeIndex none;
        none.Reset(view);
        // {32767, 32769} straddles the first piece boundary; {65535, 98305} is the whole third
        // piece and one sample on either side; {5, 69} and {31, 95} are 64 long but hold one whole
        // bucket each; {99990, kSamples} ends in the bucket of 3.
        const std::vector<std::pair<std::int64_t, std::int64_t>> ranges{
            {0, kSamples},  {1, kSamples - 1}, {32767, 32769}, {32700, 66000},
            {70000, 80000}, {99990, kSamples}, {5, 69},        {64, 128},
            {31, 95},       {40000, 40063},    {0, 1},         {65535, 98305}};
        // Each range's extremes, sample by sample, once.
        std::vector<std::vector<std::pair<double, double>>> want;
        for (const auto& [a, b] : ranges) {
            std::vector<std::pair<double, double>> range(static_cast<std::size_t>(channels),
                                                         {INFINITY, -INFINITY});
            for (std::int64_t s = a; s < b; ++s) {
                for (std::int32_t c = 0; c < channels; ++c) {
                    const double x = v(c, static_cast<std::int32_t>(s));
                    auto& [lo, hi] = range[static_cast<std::size_t>(c)];
                    if (!std::isnan(x)) {
                        lo = std::min(lo, x);
                        hi = std::max(hi, x);
                    }
                }
            }
            want.push_back(range);
        }
        // Captures by reference, so each call sees pieces as it stands at that stage, with whole
        // and none as fixed points of comparison.
        const auto expectSame = [&](const char* stage) {
            SCOPED_TRACE(stage);
            std::vector<double> low(static_cast<std::size_t>(channels));
            std::vector<double> high(low.size());
            for (std::size_t r = 0; r < ranges.size(); ++r) {
                const auto [a, b] = ranges[r];
                for (const EnvelopeIndex* index : {&whole, &pieces, &none}) {
                    index->Extremes(view, a, b, low.data(), high.data());
                    for (std::size_t k = 0; k < low.size(); ++k) {
                        const auto [lo, hi] = want[r][k];
                        // The bounds are still crossed as they were initialised, so the range held
                        // no number for this channel.
                        if (lo > hi) {
                            EXPECT_TRUE(std::isnan(low[k]) && std::isnan(high[k]));
                        } else {
                            EXPECT_EQ(low[k], lo) << a << " " << b << " " << k;
                            EXPECT_EQ(high[k], hi) << a << " " << b << " " << k;
                        }
                    }
                }
            }
            const auto time = [](std::int64_t i) {
                return static_cast<float>(static_cast<double>(i) / 62500.0);
            };
            // At 777 pixels a column takes about 129 samples, so column edges fall inside buckets
            // as well as between them.
            const PixelMap map(
                UserScale{0.0f, 10.0f, static_cast<float>(kSamples / 62500.0), -20.0f}, 777, 500);
            const ColumnPoints all = PointsForColumns(view, whole, 0, kSamples, time, map);
            for (const EnvelopeIndex* index : {&pieces, &none}) {
                const ColumnPoints points = PointsForColumns(view, *index, 0, kSamples, time, map);
                EXPECT_EQ(points.times, all.times);
                // Stops this stage before the loop could index past the shorter vector.
                ASSERT_EQ(points.values.size(), all.values.size());
                for (std::size_t i = 0; i < all.values.size(); ++i) {
                    // Not-a-number is unequal to itself, so comparing the vectors as a whole would
                    // fail on gaps that do match.
                    ASSERT_TRUE(points.values[i] == all.values[i] ||
                                (std::isnan(points.values[i]) && std::isnan(all.values[i])))
                        << i;
                }
            }
        };
        expectSame("nothing made");
        // Samples 70000 to 80000 lie inside the third piece, 65536 to 98304, so this makes one
        // piece out of order.
        pieces.Prepare(view, 70000, 80000);
        expectSame("one piece");
        pieces.Prepare(view, 0, 10);
        // The end lies past the block and has to be clipped to it. With the first and the short
        // last piece made, the second is still missing.
        pieces.Prepare(view, kSamples - 1, kSamples + 5);
        expectSame("three pieces");
        // A start below zero is clipped too. This call covers the whole block, so the missing
        // second piece is made and Built() turns true.
        pieces.Prepare(view, -5, kSamples);
        EXPECT_TRUE(pieces.Built());
        expectSame("all made");
        // Another block's view is not one the index was made for: it reads the samples.
        const auto other = Noisy(channels, 1000, false);
        // Room for the larger of the two channel counts in the loop.
        double low[16];
        double high[16];
        pieces.Extremes(ViewOf(other), 0, 1000, low, high);
        double lo = INFINITY;
        for (std::int32_t i = 0; i < 1000; ++i) {
            lo = std::min(lo, other(0, i));
        }
        EXPECT_EQ(low[0], lo);
    }
}

}  // namespace
