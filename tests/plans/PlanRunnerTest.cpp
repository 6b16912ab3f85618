// The runner on the simulated board and the deterministic pump: steps in order through the
// library, every measurement judged, and what cannot be made an ERROR with its reason.
#include <gtest/gtest.h>

#include "tests/plans/PlansFixture.h"

namespace {

using PlansTest::PlanOf;
using PlansTest::RunOnSim;
using TestPlans::Outcome;

// Output 0 at code 49152 on +/-10 V is 5 V (offset binary), looped back to input 14.
const std::string kLoopback = R"(name = "loop"
[[step]]
name = "set"
kind = "analog_output"
channel = 0
code = 49152
[[step]]
name = "take"
kind = "acquire"
entries = [ 14, 3 ]
rate = 10000
samples = 200
zero_correction = true
  [[step.measure]]
  name = "out 0"
  kind = "average"
  entry = 0
  nominal = 5
  tolerance = 0.001
  [[step.measure]]
  name = "input 3"
  kind = "average"
  entry = 1
  nominal = -5
  tolerance = 0.001
  [[step.measure]]
  name = "rate"
  kind = "actual_rate"
  nominal = 10000
  tolerance_ppm = 0
)";

// Runs the loopback plan unchanged as the baseline: the tests below alter its text, its board or
// its observer and expect one thing to change.
TEST(PlanRunnerTest, ASoundBoardPasses) {
    const TestPlans::TestRecord r = RunOnSim(PlanOf(kLoopback));
    EXPECT_EQ(r.outcome, Outcome::Pass) << r.reason;
    EXPECT_EQ(r.boardModel, "TRX-5520");
    // ASSERT rather than EXPECT, because the lines below index into the steps and would read past
    // the end of a shorter list.
    ASSERT_EQ(r.steps.size(), 2u);
    EXPECT_EQ(r.steps[0].kind, "analog_output");
    ASSERT_EQ(r.steps[1].measurements.size(), 3u);
    const TestPlans::MeasurementRecord& m = r.steps[1].measurements[0];
    EXPECT_EQ(m.outcome, Outcome::Pass);
    EXPECT_NEAR(*m.value, 5.0, 0.001);
    EXPECT_EQ(m.unit, "V");
    // The limits are nominal minus and plus tolerance, 5 - 0.001 and 5 + 0.001. They are compared
    // exactly, so a change in how the runner computes them can show here even when the verdict
    // stays the same.
    EXPECT_EQ(m.lowerLimit, 4.999);
    EXPECT_EQ(m.upperLimit, 5.001);
    // The plan allows 0 ppm here, so the rate must be met exactly. 10000 Hz can be: 10^7 / 10000
    // is 1000 whole tics, with nothing to round.
    EXPECT_EQ(r.steps[1].measurements[2].value, 10000.0);
    // 36 characters is the length of a UUID as text: 32 hex digits and 4 hyphens.
    EXPECT_EQ(r.runId.size(), 36u);
    EXPECT_LE(r.start, r.end);
}

TEST(PlanRunnerTest, AValueOutsideItsLimitsFailsWithValueAndLimits) {
    std::string text = kLoopback;
    // The 12 is the length of "code = 49152", so the replacement must keep the plan text's
    // spacing. One code is 20 V / 65536 = 0.305 mV, so 8 codes give 2.44 mV, past the 1 mV
    // tolerance.
    text.replace(text.find("code = 49152"), 12, "code = 49160");  // 8 codes: 2.4 mV high
    const TestPlans::TestRecord r = RunOnSim(PlanOf(text));
    EXPECT_EQ(r.outcome, Outcome::Fail);
    // Only the looped-back input follows the output. Input 3 and the rate must still pass, which
    // shows that one failure does not spread to its neighbours.
    EXPECT_EQ(PlansTest::NotPassed(r), std::vector<std::string>{"out 0"});
    const auto& m = r.steps[1].measurements[0];
    EXPECT_EQ(m.outcome, Outcome::Fail);
    EXPECT_NE(m.reason.find("is outside 4.999 to 5.001 V"), std::string::npos) << m.reason;
}

TEST(PlanRunnerTest, EachMeasurementIsReportedAsItCompletes) {
    // Both callbacks append to one list, so the order between steps and measurements is checked as
    // well as the order within each. A step must be announced before its first measurement.
    std::vector<std::string> seen;
    TestPlans::RunObserver observer;
    observer.stepStarted = [&](const TestPlans::StepRecord& s) {
        seen.push_back("step " + s.name);
    };
    observer.measured = [&](const TestPlans::StepRecord&, const TestPlans::MeasurementRecord& m) {
        seen.push_back(m.name);
    };
    RunOnSim(PlanOf(kLoopback), "", observer);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"step set", "step take", "out 0", "input 3", "rate"}));
}

struct ErrorCase {
    const char* name;
    // The simulator's configuration text as RunOnSim takes it; empty leaves the board at its
    // defaults.
    std::string sim;
    std::string plan;
    const char* reason;  // part of the run's reason, or of the first measurement's
};
// gtest finds this overload by the argument's type and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class RunErrorTest : public testing::TestWithParam<ErrorCase> {};

// None of these is ever a PASS: the measurement could not be made.
TEST_P(RunErrorTest, IsAnErrorWithItsReason) {
    const ErrorCase& c = GetParam();
    const TestPlans::TestRecord r = RunOnSim(PlanOf(c.plan), c.sim);
    EXPECT_EQ(r.outcome, Outcome::Error);
    // Looks at the first measurement of the last step, so each plan in the table must end in a
    // step that has one; at(0) throws otherwise. In the overrun case that is the appended step
    // "again", not the "take" step before it, whose block comes in before the fault.
    const auto& m = r.steps.back().measurements.at(0);
    EXPECT_EQ(m.outcome, Outcome::Error);
    EXPECT_FALSE(m.value.has_value());
    // Some causes stop the whole run and others spoil one measurement only, so the text is looked
    // for in both reasons at once.
    const std::string reasons = r.reason + " | " + m.reason;
    EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
}

// Input 3 carries a steady -5 V, as the loopback plan expects of it. A spectrum of that has no
// tone to compute ENOB from, so the minimum of 10 is never compared with anything.
const std::string kEnobOfInput3 = R"(name = "p"
[[step]]
name = "dc"
kind = "acquire"
entries = [ 3 ]
samples = 1000
  [[step.measure]]
  name = "enob"
  kind = "enob"
  min = 10
)";

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores only. The cases cover a board that cannot be opened or used, a start or a step
// it refuses, a block lost on the way, and blocks that arrive but give no figure to judge.
INSTANTIATE_TEST_SUITE_P(
    Table, RunErrorTest,
    testing::Values(
        ErrorCase{"NoToneInADcInput", "", kEnobOfInput3, "no spectrum figures: no tone"},
        ErrorCase{"OverrunAfterTheFirstBlock", "overrun=1",
                  kLoopback + "[[step]]\nname=\"again\"\nkind=\"acquire\"\nentries=[0]\n"
                              "[[step.measure]]\nname=\"a\"\nkind=\"rms\"\nmax=10\n",
                  "data overrun"},
        ErrorCase{"NoAnalogInput", "devices=0:TRX-5521/noai", kLoopback, "has no analog input"},
        ErrorCase{"NoDriver", "driver=none", kLoopback, "the driver did not open"},
        ErrorCase{"NoSuchDevice", "devices=1", kLoopback, "device 0 did not initialise"},
        ErrorCase{"RateBeyondTheBoard", "",
                  "name=\"p\"\n[[step]]\nname=\"fast\"\nkind=\"acquire\"\nentries=[0, 1]\n"
                  "rate=900000\nsamples=100\n[[step.measure]]\nname=\"a\"\nkind=\"rms\"\nmax=10\n",
                  "the board refused the start"},
        ErrorCase{"ExternalClockHasNoKnownRate", "",
                  "name=\"p\"\n[[step]]\nname=\"ext\"\nkind=\"acquire\"\nentries=[0]\n"
                  "samples=10\nclock=\"external\"\n[[step.measure]]\nname=\"r\"\n"
                  "kind=\"actual_rate\"\nmin=1\n",
                  "the external clock paces the board"},
        ErrorCase{"PortTheBoardLacks", "",
                  "name=\"p\"\n[[step]]\nname=\"d\"\nkind=\"digital_input\"\nport=9\n"
                  "[[step.measure]]\nname=\"v\"\nkind=\"value\"\nmin=0\n",
                  "the board refused step \"d\""}),
    [](const testing::TestParamInfo<ErrorCase>& c) { return std::string(c.param.name); });

TEST(PlanRunnerTest, StepsAfterABoardFailureAreRecordedAsNotRun) {
    // The step added here makes three. The first step only sets an output, yet it must not run
    // either, so the missing analog input has to stop the run before any step.
    const TestPlans::TestRecord r =
        RunOnSim(PlanOf(kLoopback + "[[step]]\nname=\"later\"\nkind=\"wait\"\nseconds=1\n"),
                 "devices=0:TRX-5521/noai");
    ASSERT_EQ(r.steps.size(), 3u);
    for (const auto& s : r.steps) {
        EXPECT_EQ(s.outcome, Outcome::Error);
        // rfind with position 0 can match only at the very start, so this is a "starts with"
        // check.
        EXPECT_EQ(s.reason.rfind("not run: ", 0), 0u) << s.reason;
    }
    // A step that did not run still lists its three planned measurements, so a reader of the
    // record sees what was not measured.
    EXPECT_EQ(r.steps[1].measurements.size(), 3u);
}

TEST(PlanRunnerTest, ACancelStopsTheBoardAndIsAnError) {
    // Counts the runner's polls: the first two answer false, the third and later ones true. The
    // cancel therefore lands by number of polls and not by time, and a change in how often the
    // runner asks moves the point where it lands.
    int asked = 0;
    TestPlans::RunObserver observer;
    // Cancelled while the block is being acquired.
    observer.cancelled = [&] { return ++asked > 2; };
    const TestPlans::TestRecord r = RunOnSim(PlanOf(kLoopback), "", observer);
    EXPECT_EQ(r.outcome, Outcome::Error);
    EXPECT_NE(r.reason.find("cancelled"), std::string::npos) << r.reason;
}

TEST(PlanRunnerTest, ACancelDuringTheLastWaitIsAnErrorToo) {
    TestPlans::RunObserver observer;
    int asked = 0;
    observer.cancelled = [&] { return ++asked > 3; };
    // The wait is the only step, so no later step could notice the cancel. The wait itself must
    // turn it into an ERROR and not end as a finished run.
    const TestPlans::TestRecord r = RunOnSim(
        PlanOf("name=\"p\"\n[[step]]\nname=\"w\"\nkind=\"wait\"\nseconds=60\n"), "", observer);
    EXPECT_EQ(r.outcome, Outcome::Error);
    EXPECT_EQ(r.reason, "cancelled");
}

TEST(PlanRunnerTest, EachBlockIsHandedOutAsTheExportTakesIt) {
    int blocks = 0;
    TestPlans::RunObserver observer;
    observer.blockTaken =
        [&](const TestPlans::Step& step, const DataExport::AcquisitionDescription& d,
            const VantrelLibrary::VoltsArray& volts, const VantrelLibrary::CountsArray& counts) {
            ++blocks;
            EXPECT_EQ(step.name, "take");
            // Guards the index below. Inside a lambda ASSERT returns from the lambda only, so the
            // run itself goes on after a failure here.
            ASSERT_EQ(d.entries.size(), 2u);
            EXPECT_EQ(d.entries[0].channel, 14);
            EXPECT_EQ(d.samplesPerChannel, 200);
            EXPECT_TRUE(d.zeroCorrection);
            // 10^7 / 10000 Hz.
            EXPECT_EQ(d.ratePeriodTics, 1000);
            EXPECT_EQ(volts.Samples(), 200);
            EXPECT_EQ(counts.Channels(), 2);
        };
    RunOnSim(PlanOf(kLoopback), "", observer);
    // Without this count the test would pass if the callback were never called, since the checks
    // inside it would simply not run.
    EXPECT_EQ(blocks, 1);
}

}  // namespace
