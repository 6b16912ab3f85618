// The subcommands' option parsers alone: what they take, and every refusal (overflowing,
// underflowing, malformed and very long values) naming the option and what it accepts.
#include <gtest/gtest.h>

#include "app/AcquireCommand.h"
#include "app/BoardsCommand.h"
#include "app/TestCommand.h"

namespace {

// Puts the program's name in front, as the parsers expect a full command line. The list's type
// lets callers write plain string literals in braces.
QStringList Args(std::initializer_list<QString> rest) {
    QStringList a{QStringLiteral("nulbase")};
    a.append(QStringList(rest));
    return a;
}

// Gives the options in one command line, to show that they do not disturb each other and that each
// value reaches its own field of the request.
TEST(AcquireParseTest, TakesEveryOption) {
    const App::AcquireOptions o =
        App::ParseAcquireCommand(Args({"--board",    "comedi",    "--device",
                                       "3",          "--channel", "5",
                                       "--channel",  "7:2:3",     "--rate",
                                       "2500.5",     "--samples", "64",
                                       "--blocks",   "0",         "--trigger",
                                       "falling",    "--clock",   "external",
                                       "--transfer", "interrupt", "--zero-correction",
                                       "--figures",  "--csv",     "-"}));
    ASSERT_EQ(o.action, App::ParseAction::Run) << o.text.toStdString();
    EXPECT_EQ(o.board, "comedi");
    const VantrelLibrary::AcquisitionRequest& r = o.request;
    EXPECT_EQ(r.DeviceNumber, 3);
    // Each --channel adds one entry to three parallel lists, so the same index in all three
    // describes one entry. 7:2:3 gives channel 7, gain 2 and mode 3 at index 1, while the bare 5
    // gets gain -1 and mode 0 at index 0.
    EXPECT_EQ(r.ChannelList, (std::vector<std::int16_t>{5, 7}));
    EXPECT_EQ(r.GainList, (std::vector<float>{-1.0f, 2.0f}));
    EXPECT_EQ(r.InputModeList, (std::vector<std::int16_t>{0, 3}));
    // 2500.5 can be held exactly in a float, so the exact comparison is sound.
    EXPECT_EQ(r.Frequency, 2500.5f);
    EXPECT_EQ(r.Samples, 64);
    // Zero is a valid count here, not a missing one: it asks for blocks until the program is
    // stopped.
    EXPECT_EQ(o.blocks, 0);
    EXPECT_TRUE(r.ExternalTrigger);
    EXPECT_EQ(r.TriggerPolarity, 1);
    EXPECT_TRUE(r.ExternalClock);
    // interrupt is stored as 1; the test of the defaults below expects 2 when the option is
    // absent.
    EXPECT_EQ(r.TransferChoice, 1);
    EXPECT_TRUE(r.ZeroCorrection);
    EXPECT_TRUE(o.figures);
    EXPECT_EQ(o.csv, "-");
}

// A command line without options is complete: it takes one block of 5000 samples from channel 0 of
// the simulated board.
TEST(AcquireParseTest, DefaultsAreTheWindowsStartUp) {
    const App::AcquireOptions o = App::ParseAcquireCommand(Args({}));
    ASSERT_EQ(o.action, App::ParseAction::Run);
    EXPECT_EQ(o.board, "sim");
    EXPECT_EQ(o.request.ChannelList, std::vector<std::int16_t>{0});
    EXPECT_EQ(o.request.GainList, std::vector<float>{-1.0f});
    EXPECT_EQ(o.request.Frequency, 100000.0f);
    EXPECT_EQ(o.request.Samples, 5000);
    EXPECT_EQ(o.request.TransferChoice, 2);
    EXPECT_EQ(o.blocks, 1);
}

// One refused command line, shared by the acquire and the test suites. The name becomes part of
// the test's name, so it may hold only letters and digits and must be unique within its table;
// args leaves out the program's name.
struct Refused {
    const char* name;
    QStringList args;
    const char* says;
};
// GoogleTest finds this by the type's namespace, so it must stay beside Refused. It shows a case
// by name; without it the parameter would be printed as raw bytes.
void PrintTo(const Refused& c, std::ostream* os) {
    *os << c.name;
}

// Empty on purpose: it only binds the parameter type to a suite name, which the test body and the
// table below both refer to.
class AcquireRefusalTest : public testing::TestWithParam<Refused> {};

// Runs once for each row of the table. The prefix check makes sure the message tells the user
// which subcommand refused, whatever the reason was.
TEST_P(AcquireRefusalTest, NamesTheOptionAndWhatItTakes) {
    QStringList args{QStringLiteral("nulbase")};
    args.append(GetParam().args);
    const App::AcquireOptions o = App::ParseAcquireCommand(args);
    EXPECT_EQ(o.action, App::ParseAction::Refuse);
    EXPECT_TRUE(o.text.startsWith(QStringLiteral("nulbase acquire: "))) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains(QString::fromUtf8(GetParam().says))) << o.text.toStdString();
    // A pasted megabyte is not echoed whole.
    EXPECT_LT(o.text.section(QLatin1Char('\n'), 0, 0).size(), 400) << o.text.toStdString();
}

// Defined above both tables because objects at namespace scope in one file are initialised from
// top to bottom.
const QString kHuge(100000, QLatin1Char('7'));

// Most numeric rows sit just past a limit or far beyond it. 32768 and -32769 are one step outside
// a 16-bit integer. 1e400 is too large for a double and 1e-400 too small, and nan fails every
// comparison, so a range check has to be written to reject it. The sample limit is shared by the
// entries: 16777216 / 2 = 8388608, so 8388609 is refused with two channels though it would fit
// with one.
INSTANTIATE_TEST_SUITE_P(
    Table, AcquireRefusalTest,
    testing::Values(
        Refused{"UnknownOption", {"--speed", "3"}, "Unknown option 'speed'."},
        Refused{"MissingValue", {"--rate"}, "Missing value after '--rate'."},
        Refused{"Positional", {"extra"}, "Unexpected argument 'extra'."},
        Refused{"UnknownBoard", {"--board", "pci"}, "Unknown board 'pci'"},
        Refused{"DeviceOverflows",
                {"--device", "32768"},
                "--device must be a whole number from -32768 to 32767"},
        Refused{"DeviceUnderflows", {"--device", "-32769"}, "--device must be"},
        Refused{"DeviceFraction", {"--device", "1.5"}, "--device must be"},
        Refused{"DeviceVeryLong", {"--device", kHuge}, "not '777777777777"},
        Refused{"ChannelEmpty", {"--channel", ""}, "--channel takes C[:GAIN[:MODE]]"},
        Refused{"ChannelOverflows", {"--channel", "32768"}, "--channel takes"},
        Refused{"ChannelNegative", {"--channel", "-1"}, "--channel takes"},
        Refused{"GainTheBoardLacks", {"--channel", "0:3"}, "--channel takes"},
        Refused{"ModeOne", {"--channel", "0:-1:1"}, "--channel takes"},
        Refused{"TooManyFields", {"--channel", "0:-1:0:9"}, "--channel takes"},
        Refused{"ChannelVeryLong", {"--channel", kHuge}, "--channel takes"},
        Refused{"RateZero",
                {"--rate", "0"},
                "--rate must be a number of samples per second from 0.001 to 10000000"},
        Refused{"RateNegative", {"--rate", "-5"}, "--rate must be"},
        Refused{"RateOverflows", {"--rate", "1e400"}, "--rate must be"},
        Refused{"RateUnderflows", {"--rate", "1e-400"}, "--rate must be"},
        Refused{"RateNotANumber", {"--rate", "nan"}, "--rate must be"},
        Refused{"SamplesZero",
                {"--samples", "0"},
                "--samples must be a whole number from 1 to 16777216"},
        Refused{"SamplesBeyondTheBuffer",
                {"--channel", "0", "--channel", "1", "--samples", "8388609"},
                "from 1 to 8388608 with 2 entries"},
        Refused{"SamplesOverflow", {"--samples", kHuge}, "--samples must be"},
        Refused{"BlocksNegative",
                {"--blocks", "-1"},
                "--blocks must be a whole number from 0 to 1000000000"},
        Refused{"BlocksOverflow", {"--blocks", "1e10"}, "--blocks must be"},
        Refused{
            "TriggerSideways", {"--trigger", "sideways"}, "--trigger must be rising or falling"},
        Refused{"ClockUnknown", {"--clock", "atomic"}, "--clock must be internal or external"},
        Refused{"TransferUnknown", {"--transfer", "usb"}, "--transfer must be dma or interrupt"},
        Refused{"CsvEmpty", {"--csv", ""}, "--csv needs a file name"},
        Refused{
            "SettingsMissing", {"--settings", "/nonexistent/s.json"}, "does not open for reading"}),
    [](const testing::TestParamInfo<Refused>& c) { return std::string(c.param.name); });

// Channel 0 is valid by itself, so the refusal must come from the number of entries.
TEST(AcquireParseTest, AtMost256Entries) {
    QStringList args{QStringLiteral("nulbase")};
    // 257 is the first count past the limit of 256.
    for (int i = 0; i < 257; ++i) {
        args << QStringLiteral("--channel") << QStringLiteral("0");
    }
    const App::AcquireOptions o = App::ParseAcquireCommand(args);
    EXPECT_EQ(o.action, App::ParseAction::Refuse);
    EXPECT_TRUE(o.text.contains(QStringLiteral("At most 256 --channel entries")))
        << o.text.toStdString();
}

// The plan is the one argument without an option name. It stands first here, and the options after
// it must still be read.
TEST(TestParseTest, TakesAPlanAndItsOptions) {
    const App::TestOptions o = App::ParseTestCommand(
        Args({"plan.toml", "--serial", "SN 1", "--junit", "j.xml", "--record", "r.json",
              "--keep-data", "data", "--board", "comedi", "--device", "-2"}));
    ASSERT_EQ(o.action, App::ParseAction::Run) << o.text.toStdString();
    EXPECT_EQ(o.planPath, "plan.toml");
    EXPECT_FALSE(o.selfTest);
    // The serial arrives as one argument, so the space inside it must be kept.
    EXPECT_EQ(o.serial, "SN 1");
    EXPECT_EQ(o.destinations.junitPath, "j.xml");
    EXPECT_EQ(o.destinations.jsonPath, "r.json");
    EXPECT_EQ(o.keepDataDir, "data");
    EXPECT_EQ(o.board, "comedi");
    // A value that begins with a dash must be taken as the device number, not as another option.
    EXPECT_EQ(o.device, -2);
}

class TestRefusalTest : public testing::TestWithParam<Refused> {};

// The same checks as for acquire, under this subcommand's own prefix. Only the first line is
// measured, so help text on later lines does not count against the limit.
TEST_P(TestRefusalTest, NamesTheProblem) {
    QStringList args{QStringLiteral("nulbase")};
    args.append(GetParam().args);
    const App::TestOptions o = App::ParseTestCommand(args);
    EXPECT_EQ(o.action, App::ParseAction::Refuse);
    EXPECT_TRUE(o.text.startsWith(QStringLiteral("nulbase test: "))) << o.text.toStdString();
    EXPECT_TRUE(o.text.contains(QString::fromUtf8(GetParam().says))) << o.text.toStdString();
    EXPECT_LT(o.text.section(QLatin1Char('\n'), 0, 0).size(), 400) << o.text.toStdString();
}

// No plan and a plan together with --self-test get the same message, since exactly one of the two
// is needed. The serial has 201 characters, one more than allowed. The board row passes 100000
// digits and expects only the first few back: the message must quote the name but cut it to stay
// under the length limit.
INSTANTIATE_TEST_SUITE_P(
    Table, TestRefusalTest,
    testing::Values(
        Refused{"NoPlan", {}, "Name one plan file, or --self-test."},
        Refused{
            "PlanAndSelfTest", {"p.toml", "--self-test"}, "Name one plan file, or --self-test."},
        Refused{
            "TwoPlans", {"a.toml", "b.toml"}, "Unexpected argument 'b.toml': one plan at a time."},
        Refused{"UnknownBoard", {"--self-test", "--board", kHuge}, "Unknown board '7777"},
        Refused{"DeviceOverflows",
                {"--self-test", "--device", "99999999999999999999"},
                "--device must be"},
        Refused{"SerialTooLong",
                {"--self-test", "--serial", QString(201, QLatin1Char('s'))},
                "--serial is 201 characters long; at most 200"},
        Refused{"RecordEmpty", {"--self-test", "--record", ""}, "--record needs a name."},
        Refused{"JunitMissingValue", {"--self-test", "--junit"}, "Missing value after '--junit'."}),
    [](const testing::TestParamInfo<Refused>& c) { return std::string(c.param.name); });

// The lists are compared entry by entry, so the order counts too: with no option, sim comes before
// comedi.
TEST(BoardsParseTest, OneBoardOrBoth) {
    EXPECT_EQ(App::ParseBoardsCommand(Args({})).boards,
              (std::vector<std::string>{"sim", "comedi"}));
    EXPECT_EQ(App::ParseBoardsCommand(Args({"--board", "sim"})).boards,
              std::vector<std::string>{"sim"});
    const App::BoardsOptions bad = App::ParseBoardsCommand(Args({"--board", "pci"}));
    EXPECT_EQ(bad.action, App::ParseAction::Refuse);
    EXPECT_TRUE(bad.text.contains(QStringLiteral("Unknown board 'pci'"))) << bad.text.toStdString();
}

}  // namespace
