/*
 * Pins the layout and resizing of the data arrays: the channels of one sample lie side by side,
 * and Redim leaves only zeros, or no storage at all when a dimension is not positive.
 */
#include <gtest/gtest.h>

#include "library/DataArray.h"

using namespace VantrelLibrary;

TEST(DataArray, ElementCSIsValueNumberSTimesChannelsPlusC) {
    CountsArray a(3, 4);
    ASSERT_EQ(a.Channels(), 3);
    ASSERT_EQ(a.Samples(), 4);
    ASSERT_EQ(a.Data().size(), 12u);
    for (std::size_t i = 0; i < a.Data().size(); ++i) {
        a.Data()[i] = static_cast<std::int32_t>(i);
    }
    for (std::int32_t s = 0; s < 4; ++s) {
        for (std::int32_t c = 0; c < 3; ++c) {
            EXPECT_EQ(a(c, s), s * 3 + c);
        }
    }
}

TEST(DataArray, RedimClearsAndEmptyDimensionsGiveNoStorage) {
    VoltsArray a(2, 2);
    a(1, 1) = 5.0;
    a.Redim(2, 3);
    EXPECT_EQ(a.Data().size(), 6u);
    for (double v : a.Data()) {
        EXPECT_EQ(v, 0.0);
    }
    a(0, 0) = 1.0;
    a.Redim(2, 3);  // same shape: still cleared
    EXPECT_EQ(a(0, 0), 0.0);

    const std::pair<std::int32_t, std::int32_t> empty[] = {{0, 5}, {5, 0}, {-1, 3}, {3, -1}};
    // One bad dimension clears both: after {5, 0} the array reports 0 channels, not 5.
    for (auto [channels, samples] : empty) {
        a.Redim(channels, samples);
        EXPECT_EQ(a.Channels(), 0);
        EXPECT_EQ(a.Samples(), 0);
        EXPECT_TRUE(a.Data().empty());
    }
}
