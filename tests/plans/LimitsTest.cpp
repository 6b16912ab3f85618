// Limits: the bounds a minimum, a maximum or a nominal with its tolerance give, inclusive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "plans/Limits.h"

namespace {

using TestPlans::Limits;
using TestPlans::Outcome;
using TestPlans::ToleranceKind;

// The name becomes the suffix of the generated test's name, so it must be unique in the table and
// hold only letters, digits and underscores.
struct LimitCase {
    const char* name;
    Limits limits;
    double value;
    Outcome outcome;
};

// Sets no minimum or maximum, so the bounds come from the nominal and its tolerance alone.
Limits Nominal(double n, ToleranceKind k, double t) {
    Limits l;
    l.nominal = n;
    l.toleranceKind = k;
    l.tolerance = t;
    return l;
}

class JudgeTest : public testing::TestWithParam<LimitCase> {};

TEST_P(JudgeTest, GivesTheOutcome) {
    EXPECT_EQ(TestPlans::Judge(GetParam().limits, GetParam().value), GetParam().outcome);
}

// Inside this unnamed namespace the constant hides the nan function that cmath can declare
// globally.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// The braces fill minimum, maximum, nominal, tolerance kind and tolerance in that order, and {}
// leaves a bound absent. For the nominal of -5, 1 % of the magnitude is 0.05, so -5.05 to -4.95 is
// accepted and -5.04 passes; a signed 1 % would swap the bounds and refuse it. Infinity is a plain
// failure but NaN is an error: ordered comparisons with NaN are false, so a bare out-of-range
// check would let it pass.
INSTANTIATE_TEST_SUITE_P(
    Table, JudgeTest,
    testing::Values(
        LimitCase{"MinimumItself", Limits{13.0, {}, {}, ToleranceKind::None, 0}, 13.0,
                  Outcome::Pass},
        LimitCase{"BelowMinimum", Limits{13.0, {}, {}, ToleranceKind::None, 0}, 12.999,
                  Outcome::Fail},
        LimitCase{"MaximumItself", Limits{{}, -90.0, {}, ToleranceKind::None, 0}, -90.0,
                  Outcome::Pass},
        LimitCase{"AboveMaximum", Limits{{}, -90.0, {}, ToleranceKind::None, 0}, -89.9,
                  Outcome::Fail},
        LimitCase{"AbsoluteEdge", Nominal(5.0, ToleranceKind::Absolute, 0.001), 5.001,
                  Outcome::Pass},
        LimitCase{"AbsolutePast", Nominal(5.0, ToleranceKind::Absolute, 0.001), 5.0011,
                  Outcome::Fail},
        // 1 % of 2 V is 20 mV; of a negative nominal, of its magnitude.
        LimitCase{"PercentInside", Nominal(2.0, ToleranceKind::Percent, 1.0), 1.981, Outcome::Pass},
        LimitCase{"PercentPast", Nominal(2.0, ToleranceKind::Percent, 1.0), 1.979, Outcome::Fail},
        LimitCase{"PercentOfNegative", Nominal(-5.0, ToleranceKind::Percent, 1.0), -5.04,
                  Outcome::Pass},
        // 10 ppm of 1000 Hz is 0.01 Hz.
        LimitCase{"PpmInside", Nominal(1000.0, ToleranceKind::Ppm, 10.0), 999.991, Outcome::Pass},
        LimitCase{"PpmPast", Nominal(1000.0, ToleranceKind::Ppm, 10.0), 999.989, Outcome::Fail},
        LimitCase{"ZeroToleranceExact", Nominal(128.0, ToleranceKind::Absolute, 0.0), 128.0,
                  Outcome::Pass},
        LimitCase{"ZeroToleranceOff", Nominal(128.0, ToleranceKind::Absolute, 0.0), 129.0,
                  Outcome::Fail},
        LimitCase{"NotANumberIsAnError", Limits{0.0, 1.0, {}, ToleranceKind::None, 0}, nan,
                  Outcome::Error},
        LimitCase{"InfinityFails", Limits{0.0, 1.0, {}, ToleranceKind::None, 0}, inf,
                  Outcome::Fail},
        LimitCase{"HugeFails", Limits{{}, 1e300, {}, ToleranceKind::None, 0}, 1.7e308,
                  Outcome::Fail}),
    [](const testing::TestParamInfo<LimitCase>& c) { return std::string(c.param.name); });

// The nominal alone gives 4 to 6. The minimum of 4.5 lies inside that and raises the lower bound,
// while the upper bound stays at 6.
TEST(LimitsTest, ANominalBesideAMinimumTakesTheNarrowerBound) {
    Limits l = Nominal(5.0, ToleranceKind::Absolute, 1.0);
    l.minimum = 4.5;
    EXPECT_EQ(l.Lower(), 4.5);
    EXPECT_EQ(l.Upper(), 6.0);
}

// An absent bound gives a one-sided phrase, and -90.0 prints without its decimals.
TEST(LimitsTest, TextSaysWhatIsAccepted) {
    EXPECT_EQ(TestPlans::LimitsText(-0.001, 0.001, "V"), "-0.001 to 0.001 V");
    EXPECT_EQ(TestPlans::LimitsText(13.3, std::nullopt, "bits"), "at least 13.3 bits");
    EXPECT_EQ(TestPlans::LimitsText(std::nullopt, -90.0, "dBc"), "at most -90 dBc");
}

}  // namespace
