// The fast ordered sum gives the plain loop's bits, whatever it is given.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "analysis/OrderedSum.h"

using namespace SignalAnalysis;

namespace {

double PlainSum(double s, const std::vector<double>& p) {
    for (double x : p) {
        s += x;
    }
    return s;
}

void ExpectPlainBits(double s, const std::vector<double>& p, const std::string& what) {
    const double plain = PlainSum(s, p);
    const double fast = OrderedSum(s, p.data(), p.size());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain))
        << what << ": " << p.size() << " values from " << s << ", plain " << plain << ", got "
        << fast;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// One value halfway between two steps of the grid of [1, 2) (2^-52 apart) from 1 on: which way
// it rounds depends on the sum's last bit.
double HalfwayFromOne(std::mt19937_64& random) {
    return static_cast<double>(2 * (random() % 1000) + 1) * 0x1p-53;
}

TEST(OrderedSum, GivesThePlainLoopsBitsOnEveryKindOfInput) {
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    using Values = std::function<double(std::size_t)>;
    struct Kind {
        const char* what;
        double start;
        Values value;
    };
    const std::vector<Kind> kinds = {
        // A noise floor's bins: one magnitude, random low bits, the sum crossing many binades.
        {"noise bins", 0.0, [&](std::size_t) { return 1e-9 * unit(random); }},
        {"noise bins on a large start", 3.0e-5, [&](std::size_t) { return 1e-9 * unit(random); }},
        {"growing values", 0.0,
         [&](std::size_t k) { return static_cast<double>(k) * (1.0 + unit(random)); }},
        {"magnitudes 1e-300 to 1e300", 0.0,
         [&](std::size_t) { return std::pow(10.0, 600.0 * unit(random) - 300.0); }},
        // Every value halfway, and a few halfway among others: rounding to even each time.
        {"halfway values", 1.0, [&](std::size_t) { return HalfwayFromOne(random); }},
        {"a few halfway values", 1.0,
         [&](std::size_t) {
             return random() % 37 == 0 ? HalfwayFromOne(random) : 0x1p-40 * unit(random);
         }},
        // Whole steps of the grid: the fast sum's own kind of value.
        {"whole steps", 1.0,
         [&](std::size_t) { return static_cast<double>(random() % 8) * 0x1p-52; }},
        {"zeros of both signs", 0.5, [&](std::size_t k) { return k % 2 == 0 ? 0.0 : -0.0; }},
        {"a negative value among positive ones", 1.0,
         [&](std::size_t k) { return k % 50 == 49 ? -0x1p-30 : 0x1p-30 * unit(random); }},
        {"negative values", 1.0e6, [&](std::size_t) { return -unit(random); }},
        {"signs mixed", 0.0, [&](std::size_t) { return unit(random) - 0.5; }},
        {"below the smallest normal", 0.0,
         [&](std::size_t) { return DBL_TRUE_MIN * static_cast<double>(random() % 1000); }},
        {"just above the smallest normal", 0x1p-1000,
         [&](std::size_t) { return 0x1p-1010 * unit(random); }},
        {"at the binade the fast sum starts from", 0x1p-970,
         [&](std::size_t) { return 0x1p-980 * unit(random); }},
        {"just below it", 0x1p-971, [&](std::size_t) { return 0x1p-981 * unit(random); }},
        {"overflowing to infinity", DBL_MAX / 4, [&](std::size_t) { return DBL_MAX / 64; }},
        {"from the largest binade", DBL_MAX / 2,
         [&](std::size_t) { return 0x1p960 * unit(random); }},
        {"an infinity", 1.0, [&](std::size_t k) { return k == 40 ? kInf : unit(random); }},
        {"infinities of both signs", 1.0,
         [&](std::size_t k) { return k == 20   ? kInf
                                     : k == 70 ? -kInf
                                               : unit(random); }},
        {"not a number", 1.0, [&](std::size_t k) { return k == 33 ? std::nan("") : unit(random); }},
        {"from infinity", kInf, [&](std::size_t) { return unit(random); }},
        {"from not a number", std::nan(""), [&](std::size_t) { return unit(random); }},
        {"from a negative start", -100.0, [&](std::size_t) { return unit(random); }},
    };
    for (const Kind& kind : kinds) {
        for (const std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 100, 257, 1000, 5003}) {
            std::vector<double> p(n);
            for (std::size_t k = 0; k < n; ++k) {
                p[k] = kind.value(k);
            }
            ExpectPlainBits(kind.start, p, kind.what);
        }
    }
}

// Sums that reach a binade's top exactly at a block's end, one step short of it, and one over.
TEST(OrderedSum, KeepsTheBitsWhereTheSumMeetsTheTopOfItsBinade) {
    for (const int steps : {15, 16, 17, 31, 32, 33}) {
        for (const double each : {0x1p-52, 0x1p-53, 3 * 0x1p-53, 0x1p-51}) {
            const std::vector<double> p(64, each);
            ExpectPlainBits(2.0 - steps * 0x1p-52, p, "to the top of [1, 2)");
            ExpectPlainBits(std::nextafter(2.0, 0.0) - 32 * each, p, "past the top of [1, 2)");
        }
    }
}

// Sixteen values of which some are taken, as a run's last values and the next run's first: the
// plain loop over just those, whatever the values and whichever are taken.
TEST(OrderedSum, OfSixteenTakesJustTheChosenValuesInOrder) {
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 4000; ++round) {
        double p[16];
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 60) - 40);
        for (double& x : p) {
            switch (random() % 12) {
                case 0:
                    x = HalfwayFromOne(random);
                    break;
                case 1:
                    x = -scale * unit(random);
                    break;
                case 2:
                    x = round % 500 == 0 ? std::nan("") : 0.0;
                    break;
                default:
                    x = scale * unit(random);
            }
        }
        // Everything, nothing, a run's end with the next one's start, and any choice at all.
        const std::uint32_t choices[] = {0xFFFF, 0, 0x0007 | 0xFF00,
                                         static_cast<std::uint32_t>(random() & 0xFFFF)};
        const double start = round % 3 == 0 ? 1.0 : scale * 300.0 * unit(random);
        for (const std::uint32_t take : choices) {
            double plain = start;
            for (int j = 0; j < 16; ++j) {
                if ((take >> j) & 1U) {
                    plain += p[j];
                }
            }
            const double fast = OrderedSumOfSixteen(start, p, take);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(plain))
                << "round " << round << ", taking " << take << ": plain " << plain << ", got "
                << fast;
        }
    }
}

// Random mixtures of everything above, so blocks of every kind follow each other.
TEST(OrderedSum, GivesThePlainLoopsBitsOnMixedBlocks) {
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int round = 0; round < 3000; ++round) {
        const std::size_t n = random() % 400;
        std::vector<double> p(n);
        const double scale = std::ldexp(1.0, static_cast<int>(random() % 80) - 60);
        for (double& x : p) {
            switch (random() % 16) {
                case 0:
                    x = 0.0;
                    break;
                case 1:
                    x = -scale * unit(random);
                    break;
                case 2:
                    x = std::ldexp(static_cast<double>(2 * (random() % 64) + 1),
                                   static_cast<int>(random() % 120) - 110);
                    break;
                case 3:
                    x = scale * 1e6 * unit(random);
                    break;
                default:
                    x = scale * unit(random);
            }
        }
        const double start = random() % 4 == 0 ? 0.0 : scale * 100.0 * unit(random);
        ExpectPlainBits(start, p, "mixed round " + std::to_string(round));
    }
}

}  // namespace
