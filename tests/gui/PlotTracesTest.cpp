/*
 * Checks PlotTraces through the calls it makes on a RecordingSurface rather than through pixels. A
 * Block supplies the volts, the plot runs once, and the log is then compared with times and values
 * that the tests work out themselves. Times are compared exactly, so the tests repeat the
 * single-precision sums step by step.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "RecordingSurface.h"
#include "gui/ScopePlot.h"

using namespace VantrelGUIInterface;
using GuiTest::CallKind;
using GuiTest::RecordingSurface;
using GuiTest::SurfaceCall;

namespace {

// Channel-fastest volts whose values do not round to single exactly: [c][s] = c + s / 1000 + 1/3.
struct Block {
    std::int32_t channels;
    std::int32_t samples;
    std::vector<double> data;

    Block(std::int32_t c, std::int32_t s)
        : channels(c), samples(s), data(static_cast<std::size_t>(c) * static_cast<std::size_t>(s)) {
        for (std::int32_t j = 0; j < s; ++j) {
            for (std::int32_t k = 0; k < c; ++k) {
                // All channels of one sample lie side by side: with 3 channels, channel 1 of
                // sample 2 is at index 2 * 3 + 1 = 7.
                data[static_cast<std::size_t>(j) * static_cast<std::size_t>(c) +
                     static_cast<std::size_t>(k)] = k + j / 1000.0 + 1.0 / 3.0;
            }
        }
    }
    // The view is given a pointer into data, so the Block has to stay alive while the view is in
    // use.
    VoltsView View() const { return {channels, samples, data.data()}; }
    // Narrows the double once, which gives the exact value the surface is expected to receive.
    float Single(std::int32_t c, std::int32_t s) const {
        return static_cast<float>(View().At(c, s));
    }
};

// The calls split per channel: each trace begins with its PSet.
std::vector<std::vector<SurfaceCall>> Traces(const std::vector<SurfaceCall>& drawing) {
    std::vector<std::vector<SurfaceCall>> traces;
    for (const SurfaceCall& c : drawing) {
        if (c.kind == CallKind::PSet) {
            traces.emplace_back();
        }
        if (c.kind != CallKind::Clear) {
            // Needs a PSet before the first LineTo, because back() has no trace to return until
            // one exists. Scale reads would land in a trace too, so callers pass the result of
            // Drawing.
            traces.back().push_back(c);
        }
    }
    return traces;
}

// The default settings' sweep time: the sample period times the count in double, kept as single.
float SweepTime(float frequency, std::int32_t samples) {
    // The period is rounded to single before the multiplication, so the result can differ from
    // samples / frequency. For 5000 samples at 100000 Hz it is about 0.05 s.
    const float period = 1.0f / frequency;
    return static_cast<float>(static_cast<double>(period) * samples);
}

}  // namespace

TEST(PlotTraces, ReadsTheScaleWidthBeforeClearingAndClearsFirst) {
    RecordingSurface picture;
    const Block block(1, 3);
    PlotTraces(picture, 1, 3, 100000.0f, block.View());
    // Stops the test here if fewer than two calls were made, since the next lines index the log
    // directly.
    ASSERT_GE(picture.calls.size(), 2u);
    EXPECT_EQ(picture.calls[0].kind, CallKind::GetWidth);
    EXPECT_EQ(picture.calls[1].kind, CallKind::Clear);
    for (std::size_t i = 2; i < picture.calls.size(); ++i) {
        EXPECT_NE(picture.calls[i].kind, CallKind::GetWidth) << "width read again at " << i;
    }
}

TEST(PlotTraces, AtTheDefaultSettingsDrawsEverySampleOfEveryChannel) {
    constexpr float frequency = 100000.0f;
    constexpr std::int32_t samples = 5000;
    const Block block(3, samples);
    RecordingSurface picture;
    picture.scale.width = SweepTime(frequency, samples);
    PlotTraces(picture, 3, samples, frequency, block.View());

    const auto traces = Traces(picture.Drawing());
    ASSERT_EQ(traces.size(), 3u);
    const float dt = 1.0f / frequency;
    for (std::int32_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const auto& trace = traces[static_cast<std::size_t>(c)];
        ASSERT_EQ(trace.size(), static_cast<std::size_t>(samples));
        EXPECT_EQ(trace[0], (SurfaceCall{CallKind::PSet, 0.0f, block.Single(c, 0)}));
        float t = 0.0f;
        for (std::int32_t j = 1; j < samples; ++j) {
            // Adding in single repeats the rounding of every step, which is why the times can be
            // compared for equality below.
            t += dt;
            const SurfaceCall want{CallKind::LineTo, t, block.Single(c, j)};
            // Ends the test at the first wrong sample; otherwise one early slip in the time could
            // report thousands of failures.
            ASSERT_EQ(trace[static_cast<std::size_t>(j)], want) << "sample " << j;
        }
    }
    // The running sum is not j × dt: a plot at j × dt would be a different picture.
    EXPECT_NE(traces[0].back().x, static_cast<float>(samples - 1) * dt);
}

TEST(PlotTraces, AShortScaleEndsEachTraceAtTheFirstTimePastIt) {
    constexpr float frequency = 100000.0f;
    constexpr std::int32_t samples = 5000;
    const Block block(2, samples);
    RecordingSurface picture;
    // Half of about 0.05 s at 0.00001 s a step leaves room for some 2500 steps, plus the point at
    // time 0. The bounds below leave a little room for rounding in the sum.
    picture.scale.width = SweepTime(frequency, samples) / 2.0f;
    PlotTraces(picture, 2, samples, frequency, block.View());

    const auto traces = Traces(picture.Drawing());
    ASSERT_EQ(traces.size(), 2u);
    const float dt = 1.0f / frequency;
    // The first running time past the width, summed in single precision.
    std::size_t drawn = 1;
    // The count starts at 1 for the point at time 0, and a time equal to the width still counts.
    for (float t = dt; t <= picture.scale.width; t += dt) {
        ++drawn;
    }
    EXPECT_GE(drawn, 2500u);
    EXPECT_LE(drawn, 2502u);
    for (const auto& trace : traces) {
        ASSERT_EQ(trace.size(), drawn);
        EXPECT_EQ(trace.front().kind, CallKind::PSet);
        EXPECT_EQ(trace.front().x, 0.0f);  // each channel starts again at 0
        EXPECT_LE(trace.back().x, picture.scale.width);
        // Together with the line before, this pins the end of the trace: the last time fits and
        // one more step would not.
        EXPECT_GT(trace.back().x + dt, picture.scale.width);
    }
}

TEST(PlotTraces, LimitsAndDegenerateArguments) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::int16_t channelCount;
        std::int32_t samples;
        float frequency;
        float scaleWidth;
        // The array's own size, which may differ from the counts passed to PlotTraces. The smaller
        // count decides: 5 channels asked of an array with 2 give 2 points and 2 * 9 = 18 lines.
        std::int32_t viewChannels;
        std::int32_t viewSamples;
        std::size_t points;  // PSet calls
        std::size_t lines;   // LineTo calls
    };
    // At 1 Hz the times are whole seconds, so a width of 4 takes the lines to 1, 2, 3 and 4. A
    // comparison with not-a-number is false, so that width never counts as passed. Negative zero
    // has its own row because 1 / -0.0f is minus infinity, which lies below the width.
    const Case cases[] = {
        {"no channel leaves a cleared picture", 0, 10, 1.0f, 100.0f, 2, 10, 0, 0},
        {"a negative channel count draws nothing", -3, 10, 1.0f, 100.0f, 2, 10, 0, 0},
        {"one sample: one point per channel", 3, 1, 1.0f, 100.0f, 3, 1, 3, 0},
        {"no sample draws nothing", 2, 0, 1.0f, 100.0f, 2, 1, 0, 0},
        {"a negative sample count draws nothing", 2, -5, 1.0f, 100.0f, 2, 1, 0, 0},
        {"zero frequency: first points only", 2, 10, 0.0f, 100.0f, 2, 10, 2, 0},
        {"negative zero frequency: first points only", 2, 10, -0.0f, 100.0f, 2, 10, 2, 0},
        {"zero scale width: first points only", 2, 10, 1.0f, 0.0f, 2, 10, 2, 0},
        {"a time exactly at the width is drawn", 1, 10, 1.0f, 4.0f, 1, 10, 1, 4},
        {"infinite width draws all", 2, 10, 1.0f, inf, 2, 10, 2, 18},
        {"not-a-number width never ends a trace", 2, 10, 1.0f, nan, 2, 10, 2, 18},
        {"more channels than the array holds", 5, 10, 1.0f, 100.0f, 2, 10, 2, 18},
        {"more samples than the array holds", 2, 50, 1.0f, 100.0f, 2, 10, 2, 18},
        {"an empty array", 2, 10, 1.0f, 100.0f, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no channels and no samples the vector is empty, and its data() may be a null
        // pointer.
        const Block block(c.viewChannels, c.viewSamples);
        RecordingSurface picture;
        picture.scale.width = c.scaleWidth;
        PlotTraces(picture, c.channelCount, c.samples, c.frequency, block.View());
        const auto drawing = picture.Drawing();
        // Even the rows that draw nothing must clear the picture, and the next line needs a first
        // entry to read.
        ASSERT_FALSE(drawing.empty());
        EXPECT_EQ(drawing[0].kind, CallKind::Clear);
        std::size_t points = 0;
        std::size_t lines = 0;
        for (const SurfaceCall& call : drawing) {
            points += call.kind == CallKind::PSet ? 1 : 0;
            lines += call.kind == CallKind::LineTo ? 1 : 0;
            if (call.kind == CallKind::PSet) {
                EXPECT_EQ(call.x, 0.0f);
            }
        }
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(lines, c.lines);
    }
}
