// The shipped self-test on the simulated board broken one way at a time: a fault just past the
// limit that guards it FAILs, naming the measurement that caught it; the same fault just inside
// the limit passes. A fault with no size (a dead input, a stuck bit) fails whatever it is.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/plans/PlansFixture.h"

namespace {

using TestPlans::Outcome;

const TestPlans::TestPlan& SelfTest() {
    static const TestPlans::TestPlan plan = [] {
        const TestPlans::PlanParse p =
            TestPlans::ParsePlanFile(std::string(NULBASE_SHIPPED_PLANS) + "/self-test.toml");
        EXPECT_TRUE(p.plan.has_value()) << p.error.Text();
        return p.plan.value_or(TestPlans::TestPlan{});
    }();
    return plan;
}

struct FaultCase {
    const char* name;
    const char* past;         // NULBASE_SIM with the fault just past its limit
    const char* caughtBy;     // a measurement that must fail then
    const char* inside = "";  // the fault just inside its limit: the self-test passes
};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

// A fault with a size (gain, noise, ppm) and one without (a dead input, a stuck bit).
class SizedFaultTest : public testing::TestWithParam<FaultCase> {};
class SizelessFaultTest : public testing::TestWithParam<FaultCase> {};

void ExpectCaught(const FaultCase& c) {
    const TestPlans::TestRecord r = PlansTest::RunOnSim(SelfTest(), c.past);
    EXPECT_EQ(r.outcome, Outcome::Fail) << r.reason;
    const std::vector<std::string> failed = PlansTest::NotPassed(r);
    EXPECT_NE(std::find(failed.begin(), failed.end(), c.caughtBy), failed.end())
        << testing::PrintToString(failed);
}

TEST(SelfTestSoundBoardTest, PassesWhateverTheNoiseSeed) {
    for (const char* seed : {"", "seed=2", "seed=7", "seed=12345"}) {
        const TestPlans::TestRecord r = PlansTest::RunOnSim(SelfTest(), seed);
        EXPECT_EQ(r.outcome, Outcome::Pass)
            << seed << ": " << testing::PrintToString(PlansTest::NotPassed(r));
    }
}

TEST_P(SizedFaultTest, PastTheLimitFailsNamingTheMeasurement) {
    ExpectCaught(GetParam());
}

TEST_P(SizedFaultTest, InsideTheLimitPasses) {
    const TestPlans::TestRecord r = PlansTest::RunOnSim(SelfTest(), GetParam().inside);
    EXPECT_EQ(r.outcome, Outcome::Pass) << testing::PrintToString(PlansTest::NotPassed(r));
}

TEST_P(SizelessFaultTest, FailsNamingTheMeasurement) {
    ExpectCaught(GetParam());
}

// The sizes, from the limits of the plan and the datasheet:
// - input 13 reads 5 V within 1 mV: 200 ppm of gain;
// - input 5 within 1 mV: 1 mV / (20 V / 65536) = 3.28 counts of offset;
// - a DC input's RMS at most 0.5 mV: with the board's own 0.26 mV (0.245 mV noise and the
//   converter's 0.09 mV), 0.43 mV = 1.4 counts of extra noise;
// - SNR at least 81.8 dB of a 5 V sine: a spur of 0.13 mV peak in the noise bins;
// - the 1 kHz sine within 10 ppm: 10 ppm of the time base;
// - output 0 at 7.5 V within 1 mV and 3.75 V within 0.5 mV: 133 ppm of output gain.
INSTANTIATE_TEST_SUITE_P(
    Faults, SizedFaultTest,
    testing::Values(
        FaultCase{"GainError", "gain_error=13:300", "input 13 at 5 V", "gain_error=13:100"},
        FaultCase{"Offset", "offset=5:4.5", "input 5 at -3 V", "offset=5:2"},
        FaultCase{"Noise", "noise=10:2", "input 10 noise", "noise=10:1"},
        FaultCase{"NoiseOnTheSine", "noise=0:1", "ENOB", "noise=0:0.2"},
        FaultCase{"Spur", "spur=0:12500:0.0003", "SNR", "spur=0:12500:0.00008"},
        FaultCase{"SpurOnADcInput", "spur=6:1000:0.001", "input 6 noise", "spur=6:1000:0.0003"},
        FaultCase{"GainErrorOfTheSquareWave", "gain_error=1:500", "input 1 500 Hz square wave RMS",
                  "gain_error=1:300"},
        FaultCase{"OutputGainError", "ao_gain=0:180", "AO0 at code 49152 on input 14",
                  "ao_gain=0:100"},
        FaultCase{"TimeBaseFast", "timebase_ppm=15", "1 kHz sine frequency", "timebase_ppm=5"},
        FaultCase{"TimeBaseSlow", "timebase_ppm=-15", "1 kHz sine frequency", "timebase_ppm=-5"}),
    [](const testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Faults, SizelessFaultTest,
    testing::Values(FaultCase{"DeadInput", "dead=8", "input 8 noise"},
                    FaultCase{"DeadInputAtItsOwnVolts", "dead=9:0.9995", "input 9 noise"},
                    FaultCase{"ShortedInputs", "short=3", "input 3 at -5 V"},
                    FaultCase{"ShortedLoopbackInputs", "short=14", "AO0 at code 0 on input 14"},
                    FaultCase{"StuckBitHigh", "stuck_bit=2:5:1", "port 2 reads 223"},
                    FaultCase{"StuckBitLow", "stuck_bit=4:0:0", "port 4 reads 1"},
                    FaultCase{"OutputStuck", "ao_stuck=1:32768", "AO1 at code 65535 on input 15"},
                    FaultCase{"OpenLoopback", "no_loopback=0", "AO0 at code 0 on input 14"},
                    FaultCase{"MissingLowestCode", "missing_code=0:0:0", "ENOB"},
                    FaultCase{"MissingCodeOfADcInput", "missing_code=11:12:1", "input 11 at 3 V"}),
    [](const testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.name); });

}  // namespace
