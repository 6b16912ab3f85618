/*
 * Checks which scale SetupScopeScale sets for a sweep, and that it refuses values that give no
 * usable scale. The first test reads the exact calls from a RecordingSurface; the second also uses
 * a real PictureBox, to see that an earlier scale survives a refusal and that the next valid one
 * is accepted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "RecordingSurface.h"
#include "gui/PictureBox.h"
#include "gui/ScopePlot.h"

using namespace VantrelGUIInterface;
using GuiTest::CallKind;
using GuiTest::RecordingSurface;
using GuiTest::SurfaceCall;

TEST(SetupScopeScale, SetsTopLeftHeightWidthInOrder) {
    struct Case {
        float xSpan;
        float yRange;
        std::int16_t flag;
        std::int16_t bottomOffset;
        float top;
        float height;
    };
    // Without the flag the top is half the range and the height is minus the range. With it the
    // top is the whole range and the offset is added below: range 10 and offset 5 give height -15,
    // so the bottom edge is 10 - 15 = -5. A flag of -1 counts like 1.
    const Case cases[] = {
        {0.05f, 20.0f, 0, 0, 10.0f, -20.0f},  // +10 V at the top edge, -10 V at the bottom
        {0.05f, 20.0f, 0, 7, 10.0f, -20.0f},  // the offset only counts with the flag
        {0.05f, 10.0f, 1, 0, 10.0f, -10.0f},  // 0 to 10 V
        {0.05f, 10.0f, 1, 5, 10.0f, -15.0f},  // -5 V at the bottom edge
        {0.05f, 10.0f, -1, 5, 10.0f, -15.0f},
        {1.0f, 0.1f, 1, 3, 0.1f, -(3.0f + 0.1f)},  // the sum in single precision
        {1.0f, 0.1f, 0, 0, 0.1f / 2.0f, -0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.yRange << " flag " << c.flag << " offset " << c.bottomOffset);
        RecordingSurface picture;
        SetupScopeScale(picture, c.xSpan, c.yRange, c.flag, c.bottomOffset);
        const std::vector<SurfaceCall> want = {{CallKind::SetTop, c.top},
                                               {CallKind::SetLeft, 0.0f},
                                               {CallKind::SetHeight, c.height},
                                               {CallKind::SetWidth, c.xSpan}};
        // Compares the whole log, so an extra call fails as well, even a mere read of the scale.
        EXPECT_EQ(picture.calls, want);
    }
}

TEST(SetupScopeScale, ASpanOrRangeWithoutAValidScaleChangesNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float xSpan;
        float yRange;
        std::int16_t flag;
        std::int16_t bottomOffset;
    };
    // In the cancelling row the range of 5 and the offset of -5 add up to a height of 0.
    const Case cases[] = {
        {"zero x span", 0.0f, 20.0f, 0, 0},    {"zero y range", 0.05f, 0.0f, 0, 0},
        {"both zero", 0.0f, 0.0f, 0, 0},       {"offset cancelling the range", 0.05f, 5.0f, 1, -5},
        {"infinite x span", inf, 20.0f, 0, 0}, {"not-a-number y range", 0.05f, nan, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSurface recorded;
        SetupScopeScale(recorded, c.xSpan, c.yRange, c.flag, c.bottomOffset);
        // No call at all is allowed: setting the valid half of a refused request would leave a
        // mixed scale.
        EXPECT_TRUE(recorded.calls.empty());

        PictureBox picture;
        picture.resize(100, 100);
        // Gives the box a valid scale first, so that there is something to keep: range 20 puts the
        // top at 10 and the height at -20.
        SetupScopeScale(picture, 0.05f, 20.0f, 0, 0);
        SetupScopeScale(picture, c.xSpan, c.yRange, c.flag, c.bottomOffset);
        const UserScale kept{0.0f, 10.0f, 0.05f, -20.0f};
        EXPECT_EQ(picture.DrawingScale(), kept);
        EXPECT_EQ((UserScale{picture.ScaleLeft(), picture.ScaleTop(), picture.ScaleWidth(),
                             picture.ScaleHeight()}),
                  kept);
        // A valid scale again is taken at once.
        SetupScopeScale(picture, 0.1f, 4.0f, 0, 0);
        EXPECT_EQ(picture.DrawingScale(), (UserScale{0.0f, 2.0f, 0.1f, -4.0f}));
    }
}
