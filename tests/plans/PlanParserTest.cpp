// The plan parser: a good plan read whole, a bad one refused before anything runs with the
// file, line and column and what is accepted there.
#include <gtest/gtest.h>

#include "plans/PlanParser.h"
#include "tests/plans/PlansFixture.h"

namespace {

using TestPlans::ParsePlanText;

const std::string kHead = "name = \"p\"\n";

TEST(PlanParserTest, ReadsEveryStepKind) {
    const TestPlans::TestPlan plan = PlansTest::PlanOf(R"(name = "bench"
board = "comedi"
device = 2
[[step]]
name = "out"
kind = "analog_output"
channel = 1
range = "0-5"
volts = 2.5
[[step]]
name = "port"
kind = "digital_output"
port = 4
value = 255
[[step]]
name = "read"
kind = "digital_input"
port = 4
  [[step.measure]]
  name = "v"
  kind = "value"
  min = 255
  max = 255
[[step]]
name = "pause"
kind = "wait"
seconds = 0.5
[[step]]
name = "take"
kind = "acquire"
entries = [ 3, { channel = 5, gain = 2, mode = 3 } ]
rate = 2000.5
samples = 64
transfer = "interrupt"
trigger = "falling"
clock = "external"
zero_correction = true
  [[step.measure]]
  name = "snr"
  kind = "snr"
  entry = 1
  window = "hann"
  nominal = 80
  tolerance_percent = 5
)");
    EXPECT_EQ(plan.name, "bench");
    EXPECT_EQ(plan.board, "comedi");
    EXPECT_EQ(plan.device, 2);
    // An assertion that stops the test, because the lines below index the steps directly.
    ASSERT_EQ(plan.steps.size(), 5u);
    // 2.5 V on 0-5 V is half of 65536 codes.
    EXPECT_EQ(plan.steps[0].value, 32768.0);
    // The range is written as text in the plan and comes back as a gain: "0-5" is 2.
    EXPECT_EQ(plan.steps[0].outputGain, 2.0f);
    EXPECT_EQ(plan.steps[1].value, 255.0);
    EXPECT_EQ(plan.steps[2].measurements.at(0).kind, TestPlans::MeasureKind::DigitalValue);
    EXPECT_EQ(plan.steps[3].seconds, 0.5);
    const TestPlans::Step& take = plan.steps[4];
    ASSERT_EQ(take.entries.size(), 2u);
    EXPECT_EQ(take.entries[0].channel, 3);
    // A bare channel number in the entries is shorthand for a table without a gain, and the gain
    // then defaults to -1.
    EXPECT_EQ(take.entries[0].gain, -1.0f);
    EXPECT_EQ(take.entries[1].gain, 2.0f);
    EXPECT_EQ(take.entries[1].inputMode, 3);
    EXPECT_EQ(take.rate, 2000.5f);
    // Words in the plan are stored as numbers: "interrupt" is 1 here, and "falling" is polarity 1
    // below.
    EXPECT_EQ(take.transferChoice, 1);
    // The plan has no separate switch for this; naming an edge under trigger is enough to set it.
    EXPECT_TRUE(take.externalTrigger);
    EXPECT_EQ(take.triggerPolarity, 1);
    EXPECT_TRUE(take.externalClock);
    EXPECT_TRUE(take.zeroCorrection);
    const TestPlans::Measurement& snr = take.measurements.at(0);
    EXPECT_EQ(snr.window, SignalAnalysis::WindowKind::Hann);
    // The plan gives no unit; the parser fills it in for the snr kind.
    EXPECT_EQ(snr.unit, "dB");
    // 5 % of 80 is 4, hence 76 to 84.
    EXPECT_EQ(snr.limits.Lower(), 76.0);
    EXPECT_EQ(snr.limits.Upper(), 84.0);
}

TEST(PlanParserTest, VoltsAtTheTopOfARangeTakeTheHighestCode) {
    const auto plan = PlansTest::PlanOf(kHead +
                                        "[[step]]\nname = \"o\"\nkind = \"analog_output\"\n"
                                        "channel = 0\nvolts = 10\n");
    // By the fraction of the range, the top would be 65536, one more than 16 bits hold, so the
    // highest code 65535 is expected instead.
    EXPECT_EQ(plan.steps.at(0).value, 65535.0);
}

// Lines and columns count from 1. A line of 0 marks an error that belongs to the plan as a whole
// and has no place in the text.
struct BadPlan {
    const char* name;
    std::string text;
    int line;
    int column;
    const char* says;  // a part of the message
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadPlan.
// Without it a failure would print the case as raw bytes instead of its name.
void PrintTo(const BadPlan& c, std::ostream* os) {
    *os << c.name;
}

class BadPlanTest : public testing::TestWithParam<BadPlan> {};

TEST_P(BadPlanTest, IsRefusedWithItsPlace) {
    const BadPlan& c = GetParam();
    // The text is parsed from memory; the second argument is the file name that the error text
    // starts with.
    const TestPlans::PlanParse p = ParsePlanText(c.text, "bad.toml");
    ASSERT_FALSE(p.plan.has_value());
    EXPECT_EQ(p.error.line, c.line) << p.error.Text();
    EXPECT_EQ(p.error.column, c.column) << p.error.Text();
    EXPECT_NE(p.error.message.find(c.says), std::string::npos) << p.error.Text();
    // With a line the expected start is "bad.toml:2:", without one it is "bad.toml: " and the
    // message follows directly.
    const std::string place =
        c.line > 0 ? "bad.toml:" + std::to_string(c.line) + ":" : "bad.toml: ";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(p.error.Text().rfind(place, 0), 0u) << p.error.Text();
    // One line, however long the input.
    EXPECT_EQ(p.error.message.find('\n'), std::string::npos);
    // The table holds a name of 100000 characters and a key of 5000, so a message that quoted its
    // input in full would break this bound.
    EXPECT_LT(p.error.message.size(), 400u) << p.error.message;
}

const std::string kAcquire = "[[step]]\nname = \"a\"\nkind = \"acquire\"\n";

INSTANTIATE_TEST_SUITE_P(
    Table, BadPlanTest,
    testing::Values(
        BadPlan{"Syntax", "name = \"p\n", 1, 10, "TOML"},
        BadPlan{"UnknownTopKey", kHead + "colour = 1\n", 2, 1, "keys are name, description"},
        BadPlan{"NoName", "[[step]]\nname = \"w\"\nkind = \"wait\"\nseconds = 1\n", 1, 1,
                "no name"},
        BadPlan{"NoSteps", kHead, 1, 1, "no steps"},
        BadPlan{"UnknownBoard",
                kHead + "board = \"pci\"\n[[step]]\nname=\"w\"\nkind=\"wait\"\nseconds=1\n", 2, 9,
                "sim, comedi"},
        BadPlan{"DeviceOverflows", kHead + "device = 32768\n", 2, 10, "-32768 to 32767"},
        BadPlan{"DeviceUnderflows", kHead + "device = -32769\n", 2, 10, "-32768 to 32767"},
        // Beyond 64 bits TOML itself refuses the number.
        BadPlan{"IntegerBeyondSixtyFourBits", kHead + "device = 99999999999999999999\n", 2, 30,
                "TOML"},
        BadPlan{"UnknownStepKind", kHead + "[[step]]\nname = \"x\"\nkind = \"jump\"\n", 4, 8,
                "acquire, analog_output"},
        BadPlan{"DuplicateStepName",
                kHead + "[[step]]\nname=\"w\"\nkind=\"wait\"\nseconds=1\n[[step]]\nname=\"w\"\n"
                        "kind=\"wait\"\nseconds=1\n",
                7, 6, "used twice"},
        BadPlan{"WaitTooLong", kHead + "[[step]]\nname=\"w\"\nkind=\"wait\"\nseconds=1e9\n", 5, 9,
                "0 to 3600"},
        BadPlan{"WaitNotANumber", kHead + "[[step]]\nname=\"w\"\nkind=\"wait\"\nseconds=nan\n", 5,
                9, "0 to 3600"},
        BadPlan{"UnknownStepKey", kHead + kAcquire + "entries = [0]\nspeed = 3\n", 6, 1,
                "keys are name, kind, entries"},
        BadPlan{"NoEntries", kHead + kAcquire, 2, 1, "no entries"},
        BadPlan{"GainTheBoardLacks", kHead + kAcquire + "entries = [ { channel = 0, gain = 3 } ]\n",
                5, 35, "-1, -2, -4, -8"},
        BadPlan{"ModeOne", kHead + kAcquire + "entries = [ { channel = 0, mode = 1 } ]\n", 5, 35,
                "0 (single-ended)"},
        BadPlan{"RateZero", kHead + kAcquire + "entries = [0]\nrate = 0\n", 6, 8, "0.001 to"},
        BadPlan{"SamplesTooMany", kHead + kAcquire + "entries = [0, 1]\nsamples = 8388609\n", 6, 11,
                "1 to 8388608"},
        BadPlan{"EntryNotThere",
                kHead + kAcquire +
                    "entries = [0]\n[[step.measure]]\nname=\"m\"\nkind=\"rms\"\nentry=1\nmax=1\n",
                9, 7, "entries are 0 to 0"},
        BadPlan{"SpectrumOfAShortBlock",
                kHead + kAcquire +
                    "entries = [0]\nsamples = 63\n[[step.measure]]\nname=\"m\"\nkind=\"enob\"\n"
                    "min=1\n",
                9, 6, "at least 64 samples"},
        BadPlan{"NoLimits",
                kHead + kAcquire + "entries = [0]\n[[step.measure]]\nname=\"m\"\nkind=\"rms\"\n", 6,
                1, "no limits"},
        BadPlan{"NominalWithoutTolerance",
                kHead + kAcquire +
                    "entries = [0]\n[[step.measure]]\nname=\"m\"\nkind=\"rms\"\nnominal=1\n",
                9, 9, "needs a tolerance"},
        BadPlan{"TwoTolerances",
                kHead + kAcquire +
                    "entries = [0]\n[[step.measure]]\nname=\"m\"\nkind=\"rms\"\nnominal=1\n"
                    "tolerance=1\ntolerance_ppm=1\n",
                11, 15, "not two"},
        BadPlan{"NegativeTolerance",
                kHead + kAcquire +
                    "entries = [0]\n[[step.measure]]\nname=\"m\"\nkind=\"rms\"\nnominal=1\n"
                    "tolerance=-1\n",
                10, 11, "a number from 0"},
        BadPlan{"MaxBelowMin",
                kHead + kAcquire +
                    "entries = [0]\n[[step.measure]]\nname=\"m\"\nkind=\"rms\"\nmin=2\nmax=1\n",
                10, 5, "below min"},
        BadPlan{"ValueOnAnAcquisition",
                kHead + kAcquire +
                    "entries = [0]\n[[step.measure]]\nname=\"m\"\nkind=\"value\"\n"
                    "max=1\n",
                8, 6, "measures average, rms"},
        BadPlan{"RmsOnADigitalInput",
                kHead + "[[step]]\nname=\"d\"\nkind=\"digital_input\"\nport=0\n[[step.measure]]\n"
                        "name=\"m\"\nkind=\"rms\"\nmax=1\n",
                8, 6, "measures value"},
        BadPlan{"DigitalValueTooLarge",
                kHead + "[[step]]\nname=\"d\"\nkind=\"digital_output\"\nport=0\nvalue=256\n", 6, 7,
                "0 to 255"},
        BadPlan{
            "CodeAndVolts",
            kHead + "[[step]]\nname=\"o\"\nkind=\"analog_output\"\nchannel=0\ncode=1\nvolts=1\n", 7,
            7, "either code"},
        BadPlan{"VoltsBeyondTheRange",
                kHead + "[[step]]\nname=\"o\"\nkind=\"analog_output\"\nchannel=0\nrange=\"0-5\"\n"
                        "volts=5.5\n",
                7, 7, "0 to 5"},
        BadPlan{"VeryLongName", "name = \"" + std::string(100000, 'x') + "\"\n", 1, 8,
                "at most 200"},
        BadPlan{"VeryLongUnknownKey", kHead + std::string(5000, 'k') + " = 1\n", 2, 1,
                "(5000 characters)"},
        BadPlan{"TooLarge", kHead + "# " + std::string(TestPlans::LargestPlanBytes, '#') + "\n", 0,
                0, "at most 1048576"},
        BadPlan{"ControlCharactersQuoted", kHead + "\"a\\u0007b\" = 1\n", 2, 1, "\"a\\x07b\""}),
    [](const testing::TestParamInfo<BadPlan>& c) { return std::string(c.param.name); });

// With no text read there is no line or column, so the path is followed directly by the message.
TEST(PlanParserTest, AMissingFileSaysSo) {
    const TestPlans::PlanParse p = TestPlans::ParsePlanFile("/nonexistent/plan.toml");
    ASSERT_FALSE(p.plan.has_value());
    EXPECT_EQ(p.error.Text(), "/nonexistent/plan.toml: the plan does not open for reading");
}

TEST(PlanParserTest, TheShippedPlansParse) {
    // NULBASE_SHIPPED_PLANS must be defined by the build as a string holding the directory of both
    // plans. A plan added to that directory is not covered until its name is listed here.
    for (const char* name : {"self-test.toml", "comedi-test.toml"}) {
        // Declared inside the loop so that it starts empty for each plan; otherwise bytes left
        // from the first could satisfy the check for the second.
        std::string bytes;
        const TestPlans::PlanParse p =
            TestPlans::ParsePlanFile(std::string(NULBASE_SHIPPED_PLANS) + "/" + name, &bytes);
        // Not a stopping assertion, so a failure in the first plan still lets the second be parsed
        // and reported.
        EXPECT_TRUE(p.plan.has_value()) << p.error.Text();
        EXPECT_FALSE(bytes.empty());
    }
}

}  // namespace
