#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "library/NumberText.h"

using namespace VantrelLibrary;

TEST(NumberText, SignedAndPlainTexts) {
    struct Case {
        std::string got;
        const char* want;
    };
    const Case cases[] = {
        {SignedNumberText(0.5), " .5"},
        {SignedNumberText(-0.5), "-.5"},
        {SignedNumberText(0.0), " 0"},
        {SignedNumberText(-0.0), " 0"},
        {SignedNumberText(std::int16_t{0}), " 0"},
        {SignedNumberText(std::int32_t{-3}), "-3"},
        {SignedNumberText(100000.0f), " 100000"},
        {SignedNumberText(1E-05), " 1E-05"},
        {SignedNumberText(-1E+15), "-1E+15"},
        {SignedNumberText(123456789012345.0), " 123456789012345"},
        {SignedNumberText(1.0f / 3.0f), " .3333333"},
        {SignedNumberText(1.0 / 3.0), " .333333333333333"},
        {SignedNumberText(12345678.0f), " 1.234568E+07"},
        {SignedNumberText(0.0001), " .0001"},
        {SignedNumberText(-0.25), "-.25"},
        {SignedNumberText(0.1 + 0.2), " .3"},
        {PlainNumberText(0.5), "0.5"},
        {PlainNumberText(-10.0), "-10"},
        {PlainNumberText(std::int32_t{5000}), "5000"},
        {PlainNumberText(-0.5), "-0.5"},
        {PlainNumberText(8E-05), "8E-05"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(NumberText, NumericPrefixValue) {
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {
        {"&H10", 16},   {"&hff", 255},    {"&O17", 15},   {"12abc", 12},  {"  3.5e2x", 350},
        {"abc", 0},     {"", 0},          {"-4.", -4},    {".5", 0.5},    {"1 2", 12},
        {"&H1FF", 511}, {"&H", 0},        {"&X12", 0},    {"1e", 1},      {"2e+x", 2},
        {"+7", 7},      {"- 5", -5},      {"1e999", 0},   {"10", 10},     {"&H0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumericPrefixValue(c.text), c.want) << '"' << c.text << '"';
    }
}

TEST(NumberText, StrictConversions) {
    EXPECT_EQ(ToSingleStrict(" -0.2"), -0.2f);
    EXPECT_EQ(ToInt16Strict(" 2"), std::int16_t{2});
    EXPECT_EQ(ToSingleStrict("1e3"), 1000.0f);
    EXPECT_EQ(ToSingleStrict("-4."), -4.0f);
    EXPECT_EQ(ToSingleStrict(".5"), 0.5f);
    for (const char* bad : {"", " ", "&H10", "1,000", "12abc", "1 2", "-", ".", "1e", "e5", "--1",
                            "1e+", "0x10"}) {
        EXPECT_FALSE(ToSingleStrict(bad).has_value()) << '"' << bad << '"';
        EXPECT_FALSE(ToInt32Strict(bad).has_value()) << '"' << bad << '"';
        EXPECT_FALSE(ToInt16Strict(bad).has_value()) << '"' << bad << '"';
    }
    EXPECT_FALSE(ToInt16Strict("32768").has_value());
    EXPECT_EQ(ToInt16Strict("32767"), std::int16_t{32767});
    EXPECT_EQ(ToInt16Strict("-32768"), std::int16_t{-32768});
    EXPECT_FALSE(ToInt32Strict("2147483648").has_value());
    EXPECT_FALSE(ToSingleStrict("1e39").has_value());
    EXPECT_EQ(ToInt16Strict("2.5"), std::int16_t{2});
    EXPECT_EQ(ToInt16Strict("3.5"), std::int16_t{4});
    EXPECT_EQ(ToInt16Strict("-2.5"), std::int16_t{-2});
    EXPECT_EQ(ToInt32Strict("1e3"), 1000);
}

TEST(NumberText, RoundingIsDecimalExactWithTiesToEven) {
    EXPECT_EQ(RoundToDecimals(0.078125, 5), 0.07812);
    EXPECT_EQ(RoundToDecimals(-9.921875, 5), -9.92188);
    EXPECT_EQ(RoundToDecimals(1.0000000001, 9), 1.0);
    EXPECT_EQ(RoundToDecimals(2.5, 0), 2.0);
    EXPECT_EQ(RoundToDecimals(0.000078125, 5), 0.00008);
    EXPECT_EQ(RoundToDecimals(1e300, 9), 1e300);
    EXPECT_TRUE(std::isnan(RoundToDecimals(std::nan(""), 5)));
}
