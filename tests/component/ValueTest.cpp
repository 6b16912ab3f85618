/*
 * Checks that a Value keeps the type it was built with and prints it behind a short tag, and that
 * its narrowing conversions round first and return an empty result for whatever does not fit.
 */
#include <gtest/gtest.h>

#include <limits>

#include "component/Value.h"

using VnsrLib::Value;
using VnsrLib::ValueType;

TEST(Value, KeepsTheWireTypeAndPrintsIt) {
    struct Case {
        Value v;
        ValueType type;
        const char* text;
    };
    const Case cases[] = {
        {Value(std::int16_t{-16384}), ValueType::Int16, "i16 -16384"},
        {Value(std::int32_t{333}), ValueType::Int32, "i32 333"},
        {Value(0.5f), ValueType::Single, "sng 0.5"},
        {Value(49152.0), ValueType::Double, "dbl 49152"},
        {Value("TRX5520"), ValueType::String, "str \"TRX5520\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.Type(), c.type) << c.text;
        EXPECT_EQ(c.v.ToString(), c.text);
    }
}

TEST(Value, NarrowsWithHalfToEvenAndRefusesWhatDoesNotFit) {
    // 2.5 and 3.5 both lie halfway and go to the even neighbour, 2 and 4; rounding halves away
    // from zero would give 3 here.
    EXPECT_EQ(Value(2.5).ToInt16(), std::int16_t{2});
    EXPECT_EQ(Value(3.5f).ToInt16(), std::int16_t{4});
    EXPECT_EQ(Value(-2.5).ToInt32(), -2);
    EXPECT_EQ(Value(std::int32_t{32767}).ToInt16(), std::int16_t{32767});
    // One step outside the range on either side: nothing is clamped to 32767 or -32768.
    EXPECT_FALSE(Value(std::int32_t{32768}).ToInt16().has_value());
    EXPECT_FALSE(Value(std::int32_t{-32769}).ToInt16().has_value());
    EXPECT_FALSE(Value(3e9).ToInt32().has_value());
    EXPECT_FALSE(Value(std::numeric_limits<double>::quiet_NaN()).ToInt32().has_value());
    EXPECT_FALSE(Value("5").ToInt32().has_value());
}
