/*
 * Checks the conversions between numbers and text, in both directions, and decimal rounding. Three
 * kinds of function are compared: formatting, a lenient reader that takes the number at the start
 * of a text and falls back to 0, and strict readers that take the whole text or return nothing.
 * The readers must round once, from the decimal text itself, so many cases sit just beside a
 * half-way point. Very long digit strings and exponents check that length alone changes no result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "library/NumberText.h"

using namespace VantrelLibrary;

namespace {
// The strings below are built from this one, so it has to stay above them: globals of one file are
// initialized in the order of their definitions.
const std::string kZeros(10000, '0');
// 10,001 digits: far beyond every type.
const std::string kHuge = "1" + kZeros;
// 10,000 zeros after the point before the 1: far below every type.
const std::string kTiny = "0." + kZeros + "1";
// Exactly 1, written with 10,000 zeros and an exponent that takes them back.
const std::string kLongOne = "1" + kZeros + "e-10000";
}  // namespace

TEST(NumberText, SignedAndPlainTexts) {
    struct Case {
        std::string got;
        const char* want;
    };
    // SignedNumberText puts a space where a minus would stand and drops the zero before the point;
    // PlainNumberText does neither. Singles show at most 7 significant digits and doubles 15. So
    // 12345678 as a single has one digit too many and turns to 1.234568E+07, while 0.1 + 0.2,
    // stored as 0.30000000000000004, shows as .3.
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
    // Reading stops at the first character that cannot continue the number, and what was read so
    // far counts. Spaces are skipped even inside it, so "1 2" is 12 and "- 5" is -5. An exponent
    // without digits is dropped: "2e+x" is 2. &H reads hexadecimal and &O octal, so "&O17" is 8 +
    // 7 = 15. No digits at all, or a value beyond a double, gives 0.
    const Case cases[] = {
        {"&H10", 16},   {"&hff", 255}, {"&O17", 15}, {"12abc", 12}, {"  3.5e2x", 350},
        {"abc", 0},     {"", 0},       {"-4.", -4},  {".5", 0.5},   {"1 2", 12},
        {"&H1FF", 511}, {"&H", 0},     {"&X12", 0},  {"1e", 1},     {"2e+x", 2},
        {"+7", 7},      {"- 5", -5},   {"1e999", 0}, {"10", 10},    {"&H0", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumericPrefixValue(c.text), c.want) << '"' << c.text << '"';
    }
}

TEST(NumberText, NumericPrefixValueOfLongAndOutOfRangeTexts) {
    struct Case {
        std::string text;
        double want;
    };
    // The limits follow from bits per digit. 255 hexadecimal F digits are 2^1020 - 1, which rounds
    // to 2^1020. In octal, 1 and 341 zeros is 8^341 = 2^1023 and still fits, while a leading 2
    // doubles it to 2^1024 and gives 0. Leading zeros add nothing, in the digits or in the
    // exponent, however many there are.
    const Case cases[] = {
        // 300 hexadecimal digits are 1200 bits, beyond every double.
        {"&H" + std::string(300, 'F'), 0},
        {"&H" + std::string(256, 'F'), 0},  // 2^1024 - 1 rounds to 2^1024, beyond
        {"&H" + std::string(255, 'F'), 0x1p1020},
        {"&H1" + std::string(255, '0'), 0x1p1020},
        {"&H" + kZeros + "1F", 31},
        {"&H" + kZeros, 0},
        // 2^57 + 17 is nearer 2^57 + 32 than 2^57: rounded once, not digit by digit.
        {"&H200000000000011", 144115188075855904.0},
        {"&O1" + std::string(17, '0') + "21", 144115188075855904.0},
        {"&O" + std::string(400, '7'), 0},
        {"&O1" + std::string(341, '0'), 0x1p1023},
        {"&O2" + std::string(341, '0'), 0},
        {"&O" + kZeros + "17", 15},
        {"&O777", 511},
        {"&O8", 0},
        {"&O178", 15},
        {kHuge, 0},
        {"-" + kHuge, 0},
        {"1e999", 0},
        {"-1e999", 0},
        {"1e-999", 0},
        {kTiny, 0},
        {kLongOne, 1},
        {"12" + std::string(10000, 'x'), 12},
        {"1e" + std::string(10000, '9'), 0},
        {"1e-" + kZeros + "5", 1e-5},
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740993." + std::string(1000, '0') + "1", 9007199254740994.0},
        {"16777217.000000001", 16777217.000000001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NumericPrefixValue(c.text), c.want)
            << c.text.substr(0, 40) << " (" << c.text.size() << " chars)";
    }
}

TEST(NumberText, StrictConversions) {
    EXPECT_EQ(ToSingleStrict(" -0.2"), -0.2f);
    EXPECT_EQ(ToInt16Strict(" 2"), std::int16_t{2});
    EXPECT_EQ(ToSingleStrict("1e3"), 1000.0f);
    EXPECT_EQ(ToSingleStrict("-4."), -4.0f);
    EXPECT_EQ(ToSingleStrict(".5"), 0.5f);
    EXPECT_EQ(ToInt32Strict("1e3"), 1000);
    // A strict reader refuses the whole text if any part does not belong to a decimal number:
    // prefixes, thousands separators, inner spaces, a second sign or point, or an exponent without
    // digits. The integer readers must refuse the same texts, although they accept fractions and
    // exponents.
    for (const char* bad : {"", " ", "&H10", "1,000", "12abc", "1 2", "-", ".", "1e", "e5", "--1",
                            "1e+", "0x10", "1..2", "1.2.3", "+-1", "1e5.5", "1e 5", "- 1"}) {
        EXPECT_FALSE(ToDoubleStrict(bad).has_value()) << '"' << bad << '"';
        EXPECT_FALSE(ToSingleStrict(bad).has_value()) << '"' << bad << '"';
        EXPECT_FALSE(ToInt32Strict(bad).has_value()) << '"' << bad << '"';
        EXPECT_FALSE(ToInt16Strict(bad).has_value()) << '"' << bad << '"';
    }
}

TEST(NumberText, SingleIsTheFloatNearestTheDecimalText) {
    struct Case {
        std::string text;
        std::optional<float> want;
    };
    // From 2^24 = 16777216 on, neighbouring singles are 2 apart, so 16777217 is a tie and goes to
    // the even neighbour 16777216. Any digit above the half must push it to 16777218, but a double
    // at that size cannot hold an extra 0.000000001. A result too large is refused, whereas one
    // too small becomes zero and is accepted. The upper limit is 2^128 - 2^103, about
    // 3.40282357e38.
    const Case cases[] = {
        // Via the double 16777217 this would tie and go to 16777216.
        {"16777217.000000001", 16777218.0f},
        {"16777217." + std::string(1000, '0') + "1", 16777218.0f},
        {"16777217", 16777216.0f},
        {"16777217." + kZeros, 16777216.0f},
        {"16777219", 16777220.0f},
        // The largest single, 2^128 - 2^104, and the last text that still rounds to it.
        {"3.4028235e38", 0x1.fffffep127f},
        {"3.40282356e38", 0x1.fffffep127f},
        {"-3.40282356e38", -0x1.fffffep127f},
        {"3.4028236e38", std::nullopt},
        {"1e39", std::nullopt},
        {"1e999", std::nullopt},
        {"-1e999", std::nullopt},
        {"1e99999999999999999999999", std::nullopt},
        {kHuge, std::nullopt},
        {"-" + kHuge, std::nullopt},
        // The smallest subnormal single, 2^-149; below half of it only zero is left.
        {"1e-45", 0x1p-149f},
        {"1e-46", 0.0f},
        {"1e-999", 0.0f},
        {"-1e-999", 0.0f},
        {"1e-99999999999999999999999", 0.0f},
        {kTiny, 0.0f},
        {"0e99999999999999999999999", 0.0f},
        {"0." + kZeros, 0.0f},
        {kLongOne, 1.0f},
        {"1." + std::string(10000, '3'), 0x1.555556p0f},
    };
    for (const auto& c : cases) {
        const auto got = ToSingleStrict(c.text);
        EXPECT_EQ(got, c.want) << c.text.substr(0, 40) << " (" << c.text.size() << " chars)";
    }
    // The table cannot show this, since -0.0 == 0.0: a negative text that underflows keeps its
    // sign.
    EXPECT_TRUE(std::signbit(*ToSingleStrict("-1e-999")));
}

TEST(NumberText, DoubleIsTheDoubleNearestTheDecimalText) {
    struct Case {
        std::string text;
        std::optional<double> want;
    };
    // Doubles follow the same rules as singles: too large gives no value, too small gives zero.
    // The smallest double, 2^-1074, is about 4.94e-324, so 2e-324 lies below half of it and
    // becomes 0, while 4.9e-324 rounds to it.
    const Case cases[] = {
        // 2^53 + 1 lies half-way: even wins; any digit further up decides upwards.
        {"9007199254740993", 9007199254740992.0},
        {"9007199254740993." + std::string(1000, '0') + "1", 9007199254740994.0},
        {"1.7976931348623157e308", 0x1.fffffffffffffp1023},
        {"1.8e308", std::nullopt},
        {"1e999", std::nullopt},
        {"-1e999", std::nullopt},
        {"1e+99999999999999999999999", std::nullopt},
        {kHuge, std::nullopt},
        {"4.9e-324", 0x1p-1074},
        {"2e-324", 0.0},
        {"1e-999", 0.0},
        {"1e-99999999999999999999999", 0.0},
        {kTiny, 0.0},
        {kLongOne, 1.0},
        {"0.1", 0.1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ToDoubleStrict(c.text), c.want)
            << c.text.substr(0, 40) << " (" << c.text.size() << " chars)";
    }
}

TEST(NumberText, IntegersAreNearestTheDecimalTextHalvesToEvenAndMustFit) {
    struct Case {
        std::string text;
        std::optional<std::int16_t> want16;
        std::optional<std::int32_t> want32;
    };
    // The text is rounded first and the range is checked afterwards. So 32767.5 goes to the even
    // 32768, which fits 32 bits but not 16, while -32768.5 goes to the even -32768 and fits both.
    // Going a little further, -32768.5000001 rounds to -32769 and no longer fits 16 bits. Texts
    // such as 1e-999 round to 0 and are not refused.
    const Case cases[] = {
        {"2.5", 2, 2},
        {"3.5", 4, 4},
        {"-2.5", -2, -2},
        {"-3.5", -4, -4},
        {"0.5", 0, 0},
        {"-0.5", 0, 0},
        {"1.5", 2, 2},
        {"25e-1", 2, 2},
        {"35E-1", 4, 4},
        {"5e-1", 0, 0},
        // The double nearest this is 2.5, which would tie down to 2.
        {"2.5000000000000001", 3, 3},
        {"2.4999999999999999", 2, 2},
        {"2.5" + kZeros, 2, 2},
        {"2.5" + kZeros + "1", 3, 3},
        {"-2.5" + kZeros + "1", -3, -3},
        {"32767", 32767, 32767},
        {"32767.4999", 32767, 32767},
        {"32767.5", std::nullopt, 32768},
        {"32768", std::nullopt, 32768},
        {"-32768", -32768, -32768},
        {"-32768.5", -32768, -32768},
        {"-32768.5000001", std::nullopt, -32769},
        {"3.2767e4", 32767, 32767},
        {"1e4", 10000, 10000},
        {"1e5", std::nullopt, 100000},
        {"2147483647", std::nullopt, 2147483647},
        {"2147483646.5", std::nullopt, 2147483646},
        {"2147483647.5", std::nullopt, std::nullopt},
        {"2147483648", std::nullopt, std::nullopt},
        {"-2147483648.5", std::nullopt, INT32_MIN},
        {"-2147483649", std::nullopt, std::nullopt},
        {"16777216.5", std::nullopt, 16777216},
        {"16777217.5", std::nullopt, 16777218},
        {"4294967296", std::nullopt, std::nullopt},
        {"1e18", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
        {"1e999", std::nullopt, std::nullopt},
        {"-1e999", std::nullopt, std::nullopt},
        {"1e99999999999999999999999", std::nullopt, std::nullopt},
        {kHuge, std::nullopt, std::nullopt},
        {"1e-999", 0, 0},
        {"-1e-999", 0, 0},
        {"1e-99999999999999999999999", 0, 0},
        {kTiny, 0, 0},
        {kLongOne, 1, 1},
        {kZeros + "7", 7, 7},
        {"-0", 0, 0},
        {"0e99999999999999999999999", 0, 0},
    };
    for (const auto& c : cases) {
        const std::string shown = c.text.substr(0, 40) + " (" + std::to_string(c.text.size()) + ")";
        EXPECT_EQ(ToInt16Strict(c.text), c.want16) << shown;
        EXPECT_EQ(ToInt32Strict(c.text), c.want32) << shown;
    }
}

TEST(NumberText, RoundingIsDecimalExactWithTiesToEven) {
    // 0.078125 is stored exactly, so its sixth decimal is a true tie: the kept digit 2 is even and
    // stays.
    EXPECT_EQ(RoundToDecimals(0.078125, 5), 0.07812);
    // Here the kept digit 7 is odd, so the tie moves away from zero to 8.
    EXPECT_EQ(RoundToDecimals(-9.921875, 5), -9.92188);
    EXPECT_EQ(RoundToDecimals(1.0000000001, 9), 1.0);
    EXPECT_EQ(RoundToDecimals(2.5, 0), 2.0);
    EXPECT_EQ(RoundToDecimals(0.000078125, 5), 0.00008);
    // Scaling by 10^9 would pass the largest double, about 1.8e308; the value must come back
    // unchanged.
    EXPECT_EQ(RoundToDecimals(1e300, 9), 1e300);
    // NaN is unequal to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(RoundToDecimals(std::nan(""), 5)));
}
