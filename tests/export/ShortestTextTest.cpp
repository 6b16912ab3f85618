// The export's own shortest-form writer against std::to_chars, character for character: the
// CSV must not change by a byte for being written faster.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "export/CsvFormat.h"
#include "export/ShortestText.h"

namespace {

using DataExport::PutDecimal;
using DataExport::PutShortest;

std::string ToChars(double v) {
    char text[64];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string Shortest(double v) {
    char text[DataExport::ShortestTextRoom];
    return std::string(text, PutShortest(text, v));
}

// Compares a whole family and reports only its first few differences.
template <typename Values>
void ExpectSameAsToChars(const Values& values, const char* family) {
    int reported = 0;
    std::size_t differ = 0;
    for (double v : values) {
        const std::string want = ToChars(v);
        const std::string got = Shortest(v);
        if (got != want) {
            ++differ;
            if (reported++ < 5) {
                ADD_FAILURE() << family << ": bits 0x" << std::hex
                              << std::bit_cast<std::uint64_t>(v) << " gives " << got
                              << " where to_chars gives " << want;
            }
        }
    }
    EXPECT_EQ(differ, 0u) << family;
}

TEST(ShortestText, SameAsToCharsOnTheRoundTripCases) {
    const std::vector<double> cases = {
        -0.0,
        0.0,
        std::numeric_limits<double>::denorm_min(),
        -2.2250738585072009e-308,
        2.2250738585072014e-308,
        -2.2250738585072014e-308,
        1e-300,
        9.999999999999999e22,
        1e23,
        0.1,
        100000.0,
        12345.0,
        -1.2345678901234567,
        1.0 / 3.0,
        -9.99969482421875,
        0.00030517578125,
        std::numeric_limits<double>::max(),
        -std::numeric_limits<double>::max(),
        123456789012345680.0,
        1e15,
        1e16,
        1e17,
        1e21,
        1e22,
        9007199254740993.0,
        0.0001,
        0.001,
        1e-5,
        1.5e-5,
        1.6e-5,
        1234567.5,
        -0.25,
        4e-07,
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        -std::numeric_limits<double>::quiet_NaN(),
    };
    ExpectSameAsToChars(cases, "round-trip cases");
}

// Every volts value a 16-bit code gives in each of the board's eight ranges, and the same codes
// through a 12-bit board's min + span x code / maxdata.
TEST(ShortestText, SameAsToCharsOnEveryCodeOfEveryRange) {
    std::vector<double> volts;
    for (const double span : {20.0, 10.0, 5.0, 2.5}) {
        for (std::int32_t code = -32768; code <= 32767; ++code) {
            volts.push_back(code * (span / 2.0) / 32768.0);
        }
        for (std::int32_t code = 0; code <= 65535; ++code) {
            volts.push_back(code * (span / 2.0) / 65536.0);
        }
        for (std::int32_t code = 0; code <= 4095; ++code) {
            volts.push_back(-span / 2.0 + span * code / 4095.0);
        }
    }
    ExpectSameAsToChars(volts, "codes");
}

TEST(ShortestText, SameAsToCharsOnEveryPowerOfTwoAndItsNeighbours) {
    std::vector<double> values;
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        for (double v : {p, std::nextafter(p, 0.0), std::nextafter(p, 1e308)}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    ExpectSameAsToChars(values, "powers of two");
}

TEST(ShortestText, SameAsToCharsOnRandomBitPatternsAndShortDecimals) {
    std::mt19937_64 random(20261225);
    std::vector<double> values;
    constexpr int kEach = 1 << 20;
    values.reserve(3 * kEach);
    for (int i = 0; i < kEach; ++i) {
        // Any finite double.
        std::uint64_t bits = random();
        if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) {
            bits ^= 0x4000000000000000ull;
        }
        values.push_back(std::bit_cast<double>(bits));
        // A decimal of a few digits at any scale: the fixed or exponent choice and the ties
        // between them.
        const auto digits = static_cast<double>(random() % 100000);
        const int scale = static_cast<int>(random() % 60) - 30;
        values.push_back(digits * std::pow(10.0, scale));
        // Whole numbers up to 2^64, where the fixed form runs into zeros.
        values.push_back(static_cast<double>(random() >> (random() % 64)));
    }
    ExpectSameAsToChars(values, "random");
}

// A decimal of at most 15 digits below 2^53 whose nearest double is the value: its digits are
// the value's shortest text.
TEST(ShortestText, DecimalOfAValueIsItsShortestText) {
    std::mt19937_64 random(7);
    int reported = 0;
    for (int i = 0; i < 1 << 20; ++i) {
        const std::uint64_t digits = random() % 1'000'000'000'000'000ull >> (random() % 50);
        const int exponent = static_cast<int>(random() % 40) - 25;
        const double v = std::stod(std::to_string(digits) + "e" + std::to_string(exponent));
        if (v >= 9007199254740992.0) {
            continue;
        }
        char text[DataExport::ShortestTextRoom];
        const std::string got(text, PutDecimal(text, digits, exponent));
        if (got != ToChars(v) && reported++ < 5) {
            ADD_FAILURE() << digits << "e" << exponent << " gives " << got << ", to_chars "
                          << ToChars(v);
        }
    }
    EXPECT_EQ(reported, 0);
}

// The time column, however it is made, reads as to_chars writes sample / rate: rates of whole
// tics and rates of none, from the first sample and far into a recording.
TEST(ShortestText, TimeColumnSameAsToCharsOfSampleOverRate) {
    struct Case {
        double rate;
        std::int64_t firstSample;
    };
    const std::vector<Case> cases = {{62500.0, 0},
                                     {1e7 / 3.0, 0},
                                     {1e7 / 7.0, 0},
                                     {100000.0, 0},
                                     {1e7, 0},
                                     {1e7 / 4294967295.0, 0},
                                     {62500.0f, 0},
                                     {1e7 / 160.0, 1 << 30},
                                     {1e7 / 3.0, 333'333'333'333'333},
                                     {44100.0f, 0},
                                     {1e7 / 256.0, 0},
                                     {0.5, 0},
                                     {1e7 / 9999999.0, 12345}};
    std::vector<Case> all = cases;
    // And periods of any number of tics, from anywhere in a long recording.
    std::mt19937_64 random(160);
    for (int i = 0; i < 40; ++i) {
        const auto tics = static_cast<double>(1 + random() % 4294967296ull);
        all.push_back({1e7 / tics, static_cast<std::int64_t>(random() % 1'000'000'000'000ull >>
                                                             (random() % 40))});
    }
    const auto keep = [](void* context, const char* data, std::size_t size) {
        static_cast<std::string*>(context)->append(data, size);
        return true;
    };
    constexpr std::int32_t kRows = 20000;
    for (const auto& [rate, firstSample] : all) {
        std::string text;
        DataExport::CsvRowWriter rows(keep, &text, 0, false);
        ASSERT_TRUE(rows.WriteRows({0, kRows, nullptr, nullptr}, 0, kRows, 0, firstSample, rate));
        ASSERT_TRUE(rows.Flush());
        std::string want;
        for (std::int32_t s = 0; s < kRows; ++s) {
            want += ToChars(static_cast<double>(firstSample + s) / rate) + "\n";
        }
        EXPECT_EQ(text, want) << "rate " << rate << " from sample " << firstSample;
    }
}

// Volts that are no function of the counts (another board's conversion, a wider converter)
// are written as they are, never from another count's text.
TEST(ShortestText, VoltsNotFollowingTheirCountsAreWrittenAsTheyAre) {
    const auto keep = [](void* context, const char* data, std::size_t size) {
        static_cast<std::string*>(context)->append(data, size);
        return true;
    };
    constexpr std::int32_t kRows = 6;
    const std::vector<double> volts = {0.5, 0.25, 0.5, -0.0, 0.0, 1.0 / 3.0};
    // The same low 16 bits everywhere: 7, 65543 and -65529 share a slot.
    const std::vector<std::int32_t> counts = {7, 7, 65543, -65529, 7, 7};
    std::string text;
    DataExport::CsvRowWriter rows(keep, &text, 1, false);
    ASSERT_TRUE(rows.WriteRows({1, kRows, volts.data(), counts.data()}, 0, kRows, 0, 0, 4.0));
    ASSERT_TRUE(rows.Flush());
    EXPECT_EQ(text,
              "0,0.5,7\n"
              "0.25,0.25,7\n"
              "0.5,0.5,65543\n"
              "0.75,-0,-65529\n"
              "1,0,7\n"
              "1.25,0.3333333333333333,7\n");
}

}  // namespace

namespace {

// Whole rows against a writer made of to_chars alone: entries sharing a range's table and one
// of their own, counts over every code, volts of the counts and now and then volts of none.
TEST(ShortestText, RowsSameAsToCharsOfEveryValue) {
    const std::vector<DataExport::ListEntry> entries = {
        {0, 0, -1.0f, 0}, {5, 0, 2.0f, 5}, {1, 2, -1.0f, 0}, {7, 3, -8.0f, 3}};
    const std::vector<double> perCount = {10.0 / 32768, 5.0 / 65536, 10.0 / 32768, 1.25 / 32768};
    const std::vector<bool> bipolar = {true, false, true, true};
    constexpr std::int32_t kRows = 50000;
    const std::size_t channels = entries.size();
    std::vector<double> volts(kRows * channels);
    std::vector<std::int32_t> counts(kRows * channels);
    std::mt19937_64 random(4);
    for (std::size_t i = 0; i < volts.size(); ++i) {
        const std::size_t c = i % channels;
        const auto code = static_cast<std::int32_t>(random() % 65536);
        counts[i] = bipolar[c] ? code - 32768 : code;
        volts[i] = counts[i] * perCount[c];
        if (random() % 100 == 0) {
            volts[i] = std::bit_cast<double>(random() & ~0x7FF0000000000000ull);
        }
    }
    const auto keep = [](void* context, const char* data, std::size_t size) {
        static_cast<std::string*>(context)->append(data, size);
        return true;
    };
    std::string text;
    DataExport::CsvRowWriter rows(keep, &text, static_cast<std::int32_t>(channels), true);
    rows.ShareTablesByRange(entries);
    const double rate = 1e7 / 160.0;
    // In two pieces, as an export writes them.
    const DataExport::BlockView view{static_cast<std::int32_t>(channels), kRows, volts.data(),
                                     counts.data()};
    ASSERT_TRUE(rows.WriteRows(view, 0, kRows / 3, 12, 1000, rate));
    ASSERT_TRUE(rows.WriteRows(view, kRows / 3, kRows, 12, 1000, rate));
    ASSERT_TRUE(rows.Flush());
    std::string want;
    for (std::int32_t s = 0; s < kRows; ++s) {
        want += "12," + ToChars(static_cast<double>(1000 + s) / rate);
        for (std::size_t c = 0; c < channels; ++c) {
            const std::size_t i = static_cast<std::size_t>(s) * channels + c;
            want += "," + ToChars(volts[i]) + "," + std::to_string(counts[i]);
        }
        want += "\n";
    }
    EXPECT_TRUE(text == want) << "the rows differ from to_chars' text";
}

}  // namespace
