// The viewer's arithmetic apart from its widgets: axis ticks and their texts, zoom and pan,
// cursor readouts at known samples, the palette and the legend's names.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "viewer/AxisTicks.h"
#include "viewer/Cursors.h"
#include "viewer/Palette.h"
#include "viewer/ViewRange.h"
#include "viewer/ViewerBlock.h"

using namespace TraceViewer;

namespace {

// Turns a case's name into the suffix gtest gives the test. gtest wants these suffixes unique
// within a suite and free of spaces and punctuation, so the names below are words joined by
// underscores.
struct ByName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
        return c.param.name;
    }
};

// Keeps the texts in tick order and drops the values, so that a case can list plain strings. The
// values are checked in HoldAtEveryScale.
std::vector<std::string> Texts(const std::vector<Tick>& ticks) {
    std::vector<std::string> texts;
    for (const Tick& t : ticks) {
        texts.push_back(t.text);
    }
    return texts;
}

// One span and the exact texts expected of it. An empty list of texts means that no tick may
// appear.
struct TickCase {
    const char* name;
    double low;
    double high;
    int maxTicks;
    const char* unit;
    std::vector<std::string> texts;
};
// gtest finds this by argument-dependent lookup, so a failure shows the case's name instead of the
// bytes of the struct.
void PrintTo(const TickCase& c, std::ostream* os) {
    *os << c.name;
}

class TicksTest : public ::testing::TestWithParam<TickCase> {};

TEST_P(TicksTest, FallOnRoundValuesWithPrefixes) {
    const TickCase& c = GetParam();
    // Comparing whole vectors checks the count and the order of the ticks as well as their
    // wording.
    EXPECT_EQ(Texts(AxisTicks(c.low, c.high, c.maxTicks, c.unit)), c.texts);
}

// The first case traced: 1e-4 s over 10 steps gives a step of 1e-5 s, the largest tick of 1e-4 s
// picks the prefix u, and the texts run in tens up to 100 us. In the_view_between_ticks the raw
// step of 0.008 rounds up to 0.01, and neither 0.10 nor 0.11 lies within 0.101 to 0.109. The
// overflowing span has finite ends, but their difference is infinite.
INSTANTIATE_TEST_SUITE_P(
    Axis, TicksTest,
    ::testing::Values(
        TickCase{"microseconds",
                 0.0,
                 1e-4,
                 11,
                 "s",
                 {"0 s", "10 us", "20 us", "30 us", "40 us", "50 us", "60 us", "70 us", "80 us",
                  "90 us", "100 us"}},
        TickCase{"millivolts_by_two_and_a_half",
                 -5e-3,
                 5e-3,
                 5,
                 "V",
                 {"-5 mV", "-2.5 mV", "0 V", "2.5 mV", "5 mV"}},
        TickCase{"the_scopes_default_sweep",
                 0.0,
                 0.05,
                 6,
                 "s",
                 {"0 s", "10 ms", "20 ms", "30 ms", "40 ms", "50 ms"}},
        TickCase{"plus_minus_ten_volts",
                 -10.0,
                 10.0,
                 9,
                 "V",
                 {"-10 V", "-7.5 V", "-5 V", "-2.5 V", "0 V", "2.5 V", "5 V", "7.5 V", "10 V"}},
        TickCase{"decimals_of_a_quarter", 1.25, 1.75, 3, "V", {"1.25 V", "1.5 V", "1.75 V"}},
        TickCase{"nanovolts", -1e-9, 1e-9, 5, "V", {"-1 nV", "-0.5 nV", "0 V", "0.5 nV", "1 nV"}},
        // An hour into a recording, zoomed to tens of microseconds: no kiloseconds, and the
        // digits the step needs.
        TickCase{"late_in_a_recording",
                 3600.00001,
                 3600.00005,
                 5,
                 "s",
                 {"3600.00001 s", "3600.00002 s", "3600.00003 s", "3600.00004 s", "3600.00005 s"}},
        TickCase{"the_view_between_ticks", 0.101, 0.109, 2, "s", {}},
        TickCase{"empty_span", 1.0, 1.0, 5, "V", {}},
        TickCase{"reversed_span", 2.0, 1.0, 5, "V", {}},
        TickCase{"infinite_span", 0.0, std::numeric_limits<double>::infinity(), 5, "V", {}},
        TickCase{"not_a_number", std::nan(""), 1.0, 5, "V", {}},
        TickCase{"overflowing_span",
                 -std::numeric_limits<double>::max(),
                 std::numeric_limits<double>::max(),
                 5,
                 "V",
                 {}}),
    ByName{});

// Every decade from femtoseconds to kiloseconds, at several widths and offsets: the ticks are
// few enough, inside the span, whole multiples of one step, in order and each named once.
TEST(Ticks, HoldAtEveryScale) {
    // 19 decades, 4 widths, 4 offsets and 3 tick limits make 912 spans. The offset is counted in
    // spans, so 12.0 puts the view twelve widths away from zero, where the texts need more digits
    // than the step alone suggests.
    for (int e = -15; e <= 3; ++e) {
        for (const double width : {1.0, 1.7, 3.0, 7.3}) {
            for (const double offset : {0.0, -0.5, 0.37, 12.0}) {
                const double span = width * std::pow(10.0, e);
                const double low = offset * span;
                const double high = low + span;
                for (const int maxTicks : {2, 5, 11}) {
                    SCOPED_TRACE(std::to_string(low) + " " + std::to_string(span) + " " +
                                 std::to_string(maxTicks));
                    const auto ticks = AxisTicks(low, high, maxTicks, "s");
                    const double step = TickStep(low, high, maxTicks);
                    // An assertion, not an expectation, because the checks below divide by the
                    // step.
                    ASSERT_GT(step, 0.0);
                    ASSERT_LE(ticks.size(), static_cast<std::size_t>(maxTicks));
                    // With a limit of 5 the raw step is a quarter of the span, and neighbouring
                    // round steps are at most a factor of 2 apart. The step is then at most half
                    // the span, so two multiples fit. With a limit of 2 the step can exceed the
                    // span and leave no tick at all.
                    if (maxTicks >= 5) {
                        ASSERT_GE(ticks.size(), 2u);
                    }
                    std::set<std::string> seen;
                    for (std::size_t i = 0; i < ticks.size(); ++i) {
                        const double v = ticks[i].value;
                        // The slack of a millionth of a step matches the one AxisTicks grants a
                        // tick that sits on an edge.
                        EXPECT_GE(v, low - step * 1e-6);
                        EXPECT_LE(v, high + step * 1e-6);
                        // The quotient must be close to a whole number, which ties each tick to
                        // zero and not to the low end of the view.
                        EXPECT_NEAR(v / step, std::round(v / step), 1e-6);
                        if (i > 0) {
                            // Neighbours are exactly one step apart, so no multiple was left out.
                            EXPECT_NEAR(v - ticks[i - 1].value, step, step * 1e-6);
                        }
                        // insert() reports false for a text seen before, which is what too few
                        // decimals would cause.
                        EXPECT_TRUE(seen.insert(ticks[i].text).second) << ticks[i].text;
                        EXPECT_TRUE(ticks[i].text.ends_with("s")) << ticks[i].text;
                    }
                }
            }
        }
    }
}

// One value with the largest prefix exponent it may use: 0 stops at the bare unit, 9 allows up to
// G.
struct ReadoutCase {
    const char* name;
    double value;
    const char* unit;
    int maxPrefix;
    const char* text;
};
void PrintTo(const ReadoutCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadoutTest : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(ReadoutTest, HasSixDigitsAndAPrefix) {
    const ReadoutCase& c = GetParam();
    // Six significant digits throughout. The cases vary only the value, the unit and the prefix
    // limit.
    EXPECT_EQ(ReadoutText(c.value, c.unit, 6, c.maxPrefix), c.text);
}

// The microvolts case traced: 3.0517578125e-4 V has decimal exponent -4, which belongs to prefix
// -6, so it scales to 305.17578125. Three integer digits leave three decimals: 305.176 uV. The
// hour stays in seconds because its limit is 0, and its four integer digits leave two decimals.
INSTANTIATE_TEST_SUITE_P(
    Readout, ReadoutTest,
    ::testing::Values(ReadoutCase{"milliseconds", 1.234567e-3, "s", 0, "1.23457 ms"},
                      ReadoutCase{"negative_volts", -2.5, "V", 0, "-2.50000 V"},
                      ReadoutCase{"zero", 0.0, "V", 0, "0.00000 V"},
                      ReadoutCase{"rounding_into_the_next_prefix", 999.9996e-6, "s", 0,
                                  "1.00000 ms"},
                      ReadoutCase{"kilohertz", 100000.0, "Hz", 9, "100.000 kHz"},
                      ReadoutCase{"an_hour_in_seconds", 3600.0, "s", 0, "3600.00 s"},
                      ReadoutCase{"microvolts", 3.0517578125e-4, "V", 0, "305.176 uV"},
                      ReadoutCase{"not_a_number", std::nan(""), "V", 0, "-"}),
    ByName{});

// --- zoom and pan -----------------------------------------------------------------------------

const SpanLimits kUnit{{0.0, 1.0}, 0.01};

// The ends come out of floating-point sums and products, so they are compared within 1e-12 and not
// bit for bit.
void ExpectSpan(Span got, double low, double high) {
    EXPECT_NEAR(got.low, low, 1e-12);
    EXPECT_NEAR(got.high, high, 1e-12);
}

// A span that sticks out is shifted with its width kept: 0.9 to 1.2 becomes 0.7 to 1.0. One wider
// than the limits becomes the limits, an empty one grows about its middle to the least width of
// 0.01, and a reversed one has its ends swapped. A not-a-number end, or a width that overflows,
// gives the whole range.
TEST(ViewRange, ClampedStaysInsideTheLimitsAndKeepsTheLeastWidth) {
    ExpectSpan(Clamped({0.2, 0.4}, kUnit), 0.2, 0.4);
    ExpectSpan(Clamped({-0.1, 0.1}, kUnit), 0.0, 0.2);
    ExpectSpan(Clamped({0.9, 1.2}, kUnit), 0.7, 1.0);
    ExpectSpan(Clamped({-1.0, 2.0}, kUnit), 0.0, 1.0);
    ExpectSpan(Clamped({0.5, 0.5}, kUnit), 0.495, 0.505);
    ExpectSpan(Clamped({0.4, 0.2}, kUnit), 0.2, 0.4);
    ExpectSpan(Clamped({std::nan(""), 0.2}, kUnit), 0.0, 1.0);
    ExpectSpan(
        Clamped({-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()}, kUnit),
        0.0, 1.0);
}

TEST(ViewRange, ZoomKeepsTheAnchorWhereItIs) {
    ExpectSpan(ZoomedAbout({0.0, 1.0}, 2.0, 0.5, kUnit), 0.25, 0.75);
    ExpectSpan(ZoomedAbout({0.0, 1.0}, 2.0, 0.0, kUnit), 0.0, 0.5);
    // The anchor 0.3 lies a quarter of the way into 0.2 to 0.6. Zooming by 4 cuts the width to
    // 0.1, and a quarter of that lies left of the anchor: 0.275 to 0.375.
    ExpectSpan(ZoomedAbout({0.2, 0.6}, 4.0, 0.3, kUnit), 0.275, 0.375);
    // A factor below 1 zooms out: a width of 0.5 divided by 0.5 is the whole range.
    ExpectSpan(ZoomedAbout({0.25, 0.75}, 0.5, 0.5, kUnit), 0.0, 1.0);
    // Out beyond the whole: the whole; in beyond the least width: the least width.
    ExpectSpan(ZoomedAbout({0.25, 0.75}, 0.01, 0.5, kUnit), 0.0, 1.0);
    ExpectSpan(ZoomedAbout({0.4, 0.6}, 1000.0, 0.5, kUnit), 0.495, 0.505);
    // A factor that is no factor changes nothing.
    for (const double bad : {0.0, -2.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        ExpectSpan(ZoomedAbout({0.2, 0.4}, bad, 0.3, kUnit), 0.2, 0.4);
    }
}

// PannedBy takes a share of the view's width: 0.5 of a width of 0.2 moves the view by 0.1. A pan
// past the limits stops at them and keeps the width.
TEST(ViewRange, PanAndDragMoveTheView) {
    ExpectSpan(PannedBy({0.2, 0.4}, 0.5, kUnit), 0.3, 0.5);
    ExpectSpan(PannedBy({0.2, 0.4}, -0.5, kUnit), 0.1, 0.3);
    ExpectSpan(PannedBy({0.2, 0.4}, 10.0, kUnit), 0.8, 1.0);
    // Dragged 10 of 100 pixels to the right: the picture follows, the view moves left.
    ExpectSpan(Dragged({0.4, 0.6}, 50.0, 60.0, 100.0, false, kUnit), 0.38, 0.58);
    // Volts run upward: dragged 50 of 200 pixels up, the view moves down by a quarter.
    const SpanLimits volts{{-1000.0, 1000.0}, 1e-6};
    ExpectSpan(Dragged({-10.0, 10.0}, 100.0, 50.0, 200.0, true, volts), -15.0, 5.0);
}

// The two pixels may come in either order, so a rectangle can be drawn from any corner.
TEST(ViewRange, ARectangleBecomesTheView) {
    ExpectSpan(BetweenPixels({0.0, 1.0}, 20.0, 40.0, 100.0, false, kUnit), 0.2, 0.4);
    ExpectSpan(BetweenPixels({0.0, 1.0}, 40.0, 20.0, 100.0, false, kUnit), 0.2, 0.4);
    const SpanLimits volts{{-1000.0, 1000.0}, 1e-6};
    // On an upward axis pixel 0 is the high end: of 200 pixels over -10 to 10 V, pixel 50 is 5 V
    // and pixel 150 is -5 V.
    ExpectSpan(BetweenPixels({-10.0, 10.0}, 50.0, 150.0, 200.0, true, volts), -5.0, 5.0);
}

// The flag turns the axis over. Time 3.0 is halfway through 2 to 4, so it is pixel 200 of 400;
// with the flag set, 10 V is at pixel 0 and -10 V at pixel 200.
TEST(ViewRange, AxisMapsRoundTrip) {
    const AxisMap time{{2.0, 4.0}, 400.0, false};
    EXPECT_DOUBLE_EQ(time.ToPixel(3.0), 200.0);
    EXPECT_DOUBLE_EQ(time.FromPixel(100.0), 2.5);
    const AxisMap volts{{-10.0, 10.0}, 200.0, true};
    EXPECT_DOUBLE_EQ(volts.ToPixel(10.0), 0.0);
    EXPECT_DOUBLE_EQ(volts.ToPixel(-10.0), 200.0);
    EXPECT_DOUBLE_EQ(volts.FromPixel(50.0), 5.0);
}

// --- cursors ----------------------------------------------------------------------------------

// Five samples at 1 kHz (10^7 / 10000 tics), two entries.
ViewerBlock FiveSamples() {
    const std::vector<DataExport::ListEntry> entries{{0, 0, -1.0f, 0}, {2, 0, -2.0f, 1}};
    // Interleaved scan by scan: entry 0 reads 0.5 to 4.5 and entry 1 reads -1 to -5. All of these
    // are exact in binary, so the tests may compare them with EXPECT_EQ.
    const double volts[] = {0.5, -1.0, 1.5, -2.0, 2.5, -3.0, 3.5, -4.0, 4.5, -5.0};
    return BlockFromInterleaved(entries, volts, 5, 1000.0);
}

TEST(Cursors, StandOnTheNearestSampleAndReadItsValues) {
    const ViewerBlock b = FiveSamples();
    // At 1 kHz the times are 1.4 and 3.6 samples in, which round to samples 1 and 4. The voltage
    // cursors are not snapped to anything: 2.5 less -1.0 is 3.5.
    const auto r = ReadCursors(b, {0.0014, 0.0036, -1.0, 2.5});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sample1, 1);
    EXPECT_EQ(r->sample2, 4);
    EXPECT_EQ(r->t1, 1.0 / 1000.0);
    EXPECT_EQ(r->t2, 4.0 / 1000.0);
    // Exact equality holds because dt is made from the sample numbers. Subtracting t1 from t2
    // could differ in the last bit.
    EXPECT_EQ(r->dt, 3.0 / 1000.0);
    ASSERT_TRUE(r->frequency.has_value());
    EXPECT_DOUBLE_EQ(*r->frequency, 1000.0 / 3.0);
    EXPECT_EQ(r->dv, 3.5);
    EXPECT_EQ(r->at1, (std::vector<double>{1.5, -2.0}));
    EXPECT_EQ(r->at2, (std::vector<double>{4.5, -5.0}));
}

TEST(Cursors, BeyondTheBlockStandOnItsEnds) {
    const ViewerBlock b = FiveSamples();
    const auto r = ReadCursors(b, {-1.0, 99.0, 0.0, 0.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sample1, 0);
    EXPECT_EQ(r->sample2, 4);
    EXPECT_EQ(r->dt, 4.0 / 1000.0);
    // A time that is not a number takes the first sample instead of failing.
    EXPECT_EQ(NearestSample(b, std::nan("")), 0);
}

// 2.0 and 2.1 samples both round to sample 2, so dt is 0 and its reciprocal would be a division by
// zero.
TEST(Cursors, OnOneSampleHaveNoFrequency) {
    const ViewerBlock b = FiveSamples();
    const auto r = ReadCursors(b, {0.002, 0.0021, 1.0, 1.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->dt, 0.0);
    EXPECT_FALSE(r->frequency.has_value());
    EXPECT_EQ(r->dv, 0.0);
}

TEST(Cursors, ReadTheRecordingsTimes) {
    ViewerBlock b = FiveSamples();
    // Block 2 of a recording of 1000-sample blocks: its first sample is number 2000.
    b.firstSample = 2000;
    // The block starts at 2000 / 1000 = 2 s, so 2.0014 s is 1.4 samples in. The sample number
    // stays relative to the block while the time counts from the start of the recording.
    auto r = ReadCursors(b, {2.0014, 2.003, 0.0, 0.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sample1, 1);
    EXPECT_EQ(r->t1, 2001.0 / 1000.0);
    EXPECT_EQ(r->t2, 2003.0 / 1000.0);
    // Started by the host's clock: from the start time on.
    b.firstSample.reset();
    b.startSeconds = 0.5;
    // 0.5021 s is 2.1 samples after the start at 0.5 s. The second cursor at 0.0 lies before the
    // block and falls on its first sample.
    r = ReadCursors(b, {0.5021, 0.0, 0.0, 0.0});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->sample1, 2);
    EXPECT_EQ(r->t1, 0.5 + 2.0 / 1000.0);
}

TEST(Cursors, AnEmptyBlockReadsNothing) {
    ViewerBlock b;
    // A valid rate leaves the lack of samples as the one reason for an empty result, since
    // NearestSample refuses a rate of 0 as well.
    b.rate = 1000.0;
    EXPECT_FALSE(ReadCursors(b, {}).has_value());
}

// --- palette and legend -----------------------------------------------------------------------

TEST(Palette, GivesEveryEntryOfSixteenALookOfItsOwn) {
    // Okabe and Ito's colours, written out as published, without the yellow.
    const std::vector<std::uint32_t> published{0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                               0xE69F00, 0x56B4E9, 0x000000};
    // Colour and line width together make a look. Seven colours cannot tell sixteen entries apart
    // at fewer than three widths.
    std::set<std::pair<std::uint32_t, int>> looks;
    for (std::size_t i = 0; i < 16; ++i) {
        const TraceStyle s = StyleOf(i);
        EXPECT_NE(std::find(published.begin(), published.end(), s.rgb), published.end()) << i;
        EXPECT_NE(s.rgb, 0xF0E442u);
        EXPECT_TRUE(looks.insert({s.rgb, s.width}).second) << i;
    }
    // The first seven entries take the colours in the published order at width 1, so reordering
    // the palette fails here.
    for (std::size_t i = 0; i < published.size(); ++i) {
        EXPECT_EQ(StyleOf(i), (TraceStyle{published[i], 1}));
    }
    // Entry 7 is the first to reuse the colours and therefore gets a wider line.
    EXPECT_EQ(StyleOf(7).width, 2);
}

TEST(Legend, NamesChannelModeAndRange) {
    // Channel 0 stands three times, which calls for the (2nd) and (3rd) in the texts. Gain 3 has
    // the range index -1 and must be named by its gain.
    const std::vector<DataExport::ListEntry> entries{
        {3, 2, -2.0f, 1}, {0, 0, 1.0f, 4}, {0, 0, -1.0f, 0}, {5, 3, 3.0f, -1}, {0, 3, -8.0f, 3},
    };
    std::vector<double> volts(entries.size(), 0.0);
    ViewerBlock b = BlockFromInterleaved(entries, volts.data(), 1, 1000.0);
    // Added after the block was made, with its flag false, so the legend has just the channel to
    // go by.
    b.entries.push_back({{7, 0, 0.0f, -1}, false, "ch7_V"});
    EXPECT_EQ(LegendText(b, 0), "ch3 differential +/-5 V");
    EXPECT_EQ(LegendText(b, 1), "ch0 single-ended 0 to 10 V");
    EXPECT_EQ(LegendText(b, 2), "ch0 (2nd) single-ended +/-10 V");
    EXPECT_EQ(LegendText(b, 3), "ch5 pseudo-differential, gain 3 (no range)");
    EXPECT_EQ(LegendText(b, 4), "ch0 (3rd) pseudo-differential +/-1.25 V");
    EXPECT_EQ(LegendText(b, 5), "ch7, mode and range not known");
    // An index one past the last entry gives an empty text.
    EXPECT_EQ(LegendText(b, 6), "");
}

TEST(ViewerBlock, CopiesEachEntryOutOfTheInterleavedBlockWithItsStatistics) {
    const ViewerBlock b = FiveSamples();
    ASSERT_EQ(b.volts.Channels(), 2);
    // The entry comes first and the sample second: the fourth value of entry 1.
    EXPECT_EQ(b.volts(1, 3), -4.0);
    ASSERT_EQ(b.stats.size(), 2u);
    // 0.5, 1.5, 2.5, 3.5, 4.5: average 2.5, peak-to-peak 4, RMS about the average sqrt(2).
    EXPECT_DOUBLE_EQ(b.stats[0].Average, 2.5);
    EXPECT_DOUBLE_EQ(b.stats[0].PeakToPeak, 4.0);
    // The deviations -2, -1, 0, 1, 2 have squares that sum to 10. Divided by the 5 samples, not by
    // 4, that is 2.
    EXPECT_DOUBLE_EQ(b.stats[0].Rms, std::sqrt(2.0));
    EXPECT_EQ(b.SampleTime(4), 4.0 / 1000.0);
    // The end of a block is the time of its last sample, not one period later.
    EXPECT_EQ(b.EndTime(), 4.0 / 1000.0);
}

}  // namespace
