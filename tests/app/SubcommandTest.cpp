// The subcommands through the real program, with no display: every exit status a CI server
// reads, the files they write, and a stop by signal that leaves every file whole.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The limit for each single wait, not for a whole test; a test with several waits may take longer.
constexpr int ProcessTimeoutMs = 60000;
// The macro must expand to a string literal, because QStringLiteral accepts nothing else.
const QString Program = QStringLiteral(NULBASE_PROGRAM);

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

// Starts from the system's environment and removes what would change the outcome: the display
// variables and the Qt platform choice, so that the program has to manage without a display, and
// NULBASE_SIM, so that simulator settings on the developer's machine cannot leak into a test.
QProcessEnvironment Environment(const QString& sim = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "NULBASE_SIM"}) {
        env.remove(QString::fromLatin1(name));
    }
    // The runs `nulbase test` stores go into a data folder of the test's own.
    static const QTemporaryDir data;
    // The folder is static, so it lives until the test process ends and all the runs share it. A
    // plain local would delete the folder on return, before the program had even started.
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // An empty string leaves the variable unset instead of setting it to nothing.
    if (!sim.isEmpty()) {
        env.insert(QStringLiteral("NULBASE_SIM"), sim);
    }
    return env;
}

// Starts the program, waits for its end and collects both streams. QProcess goes on reading the
// pipes while it waits, so a long output cannot block the program. The checks are EXPECT because
// ASSERT returns without a value and does not compile in a function that has to return one.
Finished RunNulbase(const QStringList& args, const QString& sim = {}) {
    QProcess p;
    p.setProcessEnvironment(Environment(sim));
    p.start(Program, args);
    EXPECT_TRUE(p.waitForFinished(ProcessTimeoutMs));
    // After a crash the exit code means nothing, so this has to hold before a test can trust the
    // status.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Returns the full path, ready to be used as an argument. The file is closed when f goes out of
// scope, so the text is on disk before the program is started.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return f.fileName();
}

// A file that does not open reads as empty. Parsed as JSON, that gives an empty object, so the
// field checks fail with a clear message instead of a crash.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Input 3 reads -5 V (the datasheet); the limits say either that or 5 V.
QByteArray DcPlan(double nominal) {
    // The nominal value replaces %1. With the tolerance of 0.001, DcPlan(5) allows 4.999 to 5.001
    // and fails on an input near -5, while DcPlan(-5) passes on the same reading.
    return QStringLiteral(R"(name = "dc"
[[step]]
name = "take"
kind = "acquire"
entries = [ 3 ]
samples = 100
rate = 1000
zero_correction = true
  [[step.measure]]
  name = "input 3"
  kind = "average"
  nominal = %1
  tolerance = 0.001
)")
        .arg(nominal)
        .toUtf8();
}

// One run of the program and what it must come to. An empty plan means that no file is written,
// and an empty sim that the simulator keeps its defaults.
struct StatusCase {
    const char* name;
    QStringList args;  // PLAN stands for the plan file written beside
    QByteArray plan;
    QString sim;
    int status;
    const char* says;  // on standard output or standard error
};
// Keeps the plan text and the argument of 100000 digits out of the messages GoogleTest prints
// about a case.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class ExitStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusTest, IsWhatTheRunCameTo) {
    const StatusCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A copy, because the parameter is const and the placeholder is replaced in place.
    QStringList args = c.args;
    if (!c.plan.isEmpty()) {
        // Replaces PLAN wherever it occurs inside an argument, so a row with a plan must not use
        // those letters for anything else.
        args.replaceInStrings(QStringLiteral("PLAN"), Write(dir, QStringLiteral("p.toml"), c.plan));
    }
    const Finished f = RunNulbase(args, c.sim);
    EXPECT_EQ(f.status, c.status) << f.out.toStdString() << f.err.toStdString();
    // The streams are joined, so a row fixes what is said but not where; the CSV test below checks
    // the separation.
    EXPECT_TRUE((f.out + f.err).contains(QString::fromUtf8(c.says)))
        << f.out.toStdString() << f.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Program, ExitStatusTest,
    testing::Values(
        StatusCase{
            "SelfTestPasses", {"test", "--self-test"}, {}, {}, 0, "TRX-5520 self-test: PASS"},
        StatusCase{"PlanPasses", {"test", "PLAN"}, DcPlan(-5), {}, 0, "take / input 3: -4.9999"},
        StatusCase{"PlanFails", {"test", "PLAN"}, DcPlan(5), {}, 1, "dc: FAIL"},
        StatusCase{"FaultFailsTheSelfTest",
                   {"test", "--self-test"},
                   {},
                   "stuck_bit=0:3:1",
                   1,
                   "port 0 reads 247: 255 (limits 247 to 247) FAIL"},
        StatusCase{"BadPlan",
                   {"test", "PLAN"},
                   "name = \"x\"\nspeed = 3\n",
                   {},
                   2,
                   ":2:1: unknown key \"speed\""},
        StatusCase{
            "MissingPlan", {"test", "/nonexistent.toml"}, {}, {}, 2, "the plan does not open"},
        StatusCase{"NoPlan", {"test"}, {}, {}, 2, "Name one plan file, or --self-test."},
        StatusCase{"UnknownOption",
                   {"test", "--self-test", "--colour"},
                   {},
                   {},
                   2,
                   "Unknown option 'colour'."},
        StatusCase{
            "OverrunIsABoardFailure", {"test", "--self-test"}, {}, "overrun=1", 3, "data overrun"},
        StatusCase{"NoAnalogInputIsABoardFailure",
                   {"test", "--self-test"},
                   {},
                   "devices=0:TRX-5521/noai",
                   3,
                   "has no analog input"},
        StatusCase{"NoDriverIsABoardFailure",
                   {"test", "--self-test"},
                   {},
                   "driver=none",
                   3,
                   "the driver did not open"},
        StatusCase{"RecordNotWritten",
                   {"test", "PLAN", "--record", "/nonexistent/r.json"},
                   DcPlan(-5),
                   {},
                   3,
                   "was not written"},
        StatusCase{"AcquirePrints",
                   {"acquire", "--channel", "3", "--samples", "10"},
                   {},
                   {},
                   0,
                   "block 1 entry 0 channel 3: average -5"},
        StatusCase{"AcquireBadChannel",
                   {"acquire", "--channel", "3:7"},
                   {},
                   {},
                   2,
                   "--channel takes C[:GAIN[:MODE]]"},
        StatusCase{"AcquireSamplesOverflow",
                   {"acquire", "--samples", "99999999999999999999"},
                   {},
                   {},
                   2,
                   "--samples must be a whole number from 1 to 16777216"},
        StatusCase{
            "AcquireRateUnderflow", {"acquire", "--rate", "1e-400"}, {}, {}, 2, "--rate must be"},
        StatusCase{"AcquireOverrun",
                   {"acquire", "--blocks", "3", "--samples", "10"},
                   {},
                   "overrun=1",
                   3,
                   "block 2: data overrun"},
        StatusCase{
            "AcquireNoAnalogInput", {"acquire"}, {}, "devices=0:X/noai", 3, "has no analog input"},
        StatusCase{"AcquireLongArgument",
                   {"acquire", "--device", QString(100000, '9')},
                   {},
                   {},
                   2,
                   "--device must be a whole number from -32768 to 32767, not '999999"},
        StatusCase{"Boards",
                   {"boards"},
                   {},
                   "devices=0:TRX-5520,4:TRX-5521/noai",
                   0,
                   "sim device 4: TRX-5521; subsystems: device, analog output"},
        StatusCase{"HelpListsTheSubcommands", {"--help"}, {}, {}, 0, "test PLAN"}),
    [](const testing::TestParamInfo<StatusCase>& c) { return std::string(c.param.name); });

// A failing run must still write all its files, because that is when they are needed. The plan
// expects 5 V where the input gives about -5 V, so the run ends with status 1.
TEST(SubcommandTest, RecordAndJUnitFilesOfAFailingRun) {
    QTemporaryDir dir;
    const QString plan = Write(dir, QStringLiteral("p.toml"), DcPlan(5));
    const Finished f =
        RunNulbase({"test", plan, "--serial", "SN 42", "--record", dir.filePath("r.json"),
                    "--junit", dir.filePath("j.xml"), "--keep-data", dir.filePath("data")});
    ASSERT_EQ(f.status, 1) << f.err.toStdString();
    const QJsonObject r = QJsonDocument::fromJson(ReadAll(dir.filePath("r.json"))).object();
    EXPECT_EQ(r["outcome"].toString(), "FAIL");
    EXPECT_EQ(r["serial"].toString(), "SN 42");
    EXPECT_EQ(r["board_model"].toString(), "TRX-5520");
    // A SHA-256 digest is 32 bytes, or 64 hexadecimal digits.
    EXPECT_EQ(r["plan_sha256"].toString().size(), 64);
    // A missing key or index gives an undefined value that turns into an empty object, so a wrong
    // structure shows up as failed checks below, not as a crash.
    const QJsonObject m = r["steps"][0]["measurements"][0].toObject();
    EXPECT_NEAR(m["value"].toDouble(), -5.0, 0.001);
    // 5 - 0.001, compared exactly: the limit must come through the JSON file without being
    // rounded.
    EXPECT_EQ(m["lower_limit"].toDouble(), 4.999);
    const QByteArray junit = ReadAll(dir.filePath("j.xml"));
    EXPECT_TRUE(junit.contains("<testcase classname=\"dc.take\" name=\"input 3\""));
    EXPECT_TRUE(junit.contains("<failure message=\"value -4.9999"));
    // Data files are named by a three-digit number and the step's name, with the settings as JSON
    // beside the samples.
    EXPECT_TRUE(QFile::exists(dir.filePath("data/001-take.csv")));
    EXPECT_TRUE(QFile::exists(dir.filePath("data/001-take.json")));
}

// Shows that the settings file written beside a CSV is enough to repeat the acquisition.
TEST(SubcommandTest, AcquireWritesTheBlockAndItsSettingsTakeItAgain) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("b.csv");
    // Channel 5 with gain -2 and mode 3 is chosen away from the defaults of gain -1 and mode 0, so
    // settings lost on the way would show.
    const Finished first = RunNulbase({"acquire", "--channel", "5:-2:3", "--rate", "2500",
                                       "--samples", "20", "--zero-correction", "--csv", csv});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    const QJsonObject sidecar = QJsonDocument::fromJson(ReadAll(dir.filePath("b.json"))).object();
    EXPECT_EQ(sidecar["samples_per_channel"].toInt(), 20);
    EXPECT_EQ(sidecar["entries"][0]["input_mode"].toInt(), 3);
    // 21 lines: the header and 20 rows.
    EXPECT_EQ(ReadAll(csv).count('\n'), 21);

    // Nothing but the settings file is given. The printed statistics must match the first run's
    // exactly, so the channel, gain, mode, rate, sample count and zero correction all have to be
    // restored from it.
    const Finished again = RunNulbase({"acquire", "--settings", dir.filePath("b.json")});
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, first.out);

    // A gain the board lacks must be refused in a file as it is on the command line, with status 2
    // and the path of the field at fault.
    Write(dir, QStringLiteral("bad.json"), R"({"entries": [{"channel": 0, "gain": 5}]})");
    const Finished bad = RunNulbase({"acquire", "--settings", dir.filePath("bad.json")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.err.contains("field \"entries[0].gain\"")) << bad.err.toStdString();
}

// With - as the file name the CSV takes standard output, so the statistics have to move to
// standard error or they would end up among the rows.
TEST(SubcommandTest, CsvOnStandardOutputKeepsTheStatisticsApart) {
    const Finished f =
        RunNulbase({"acquire", "--channel", "14", "--samples", "3", "--blocks", "2", "--csv", "-"});
    ASSERT_EQ(f.status, 0) << f.err.toStdString();
    EXPECT_TRUE(f.out.startsWith("block,time_s,ch14_V,ch14_counts\n")) << f.out.toStdString();
    // One header and two blocks of three rows: 1 + 2 * 3 = 7. A header repeated for each block, or
    // a stray statistics line, would raise the count.
    EXPECT_EQ(f.out.count('\n'), 7);
    EXPECT_TRUE(f.err.contains("block 2 entry 0 channel 14")) << f.err.toStdString();
}

// Continuous blocks until SIGTERM: the board stops, the recording's files are whole.
TEST(SubcommandTest, SigtermStopsARecordingAndLeavesItWhole) {
    QTemporaryDir dir;
    const QString csv = dir.filePath("rec.csv");
    QProcess p;
    p.setProcessEnvironment(Environment());
    // Zero blocks means no end, so only the signal stops the program. A block of 100 samples at
    // 1000 per second covers a tenth of a second. If an assertion leaves the test early, the
    // destructor of QProcess kills the program.
    p.start(Program,
            {"acquire", "--blocks", "0", "--samples", "100", "--rate", "1000", "--csv", csv});
    ASSERT_TRUE(p.waitForStarted(ProcessTimeoutMs));
    // The first block's line says the recording runs.
    QByteArray out;
    // The output is gathered across reads because one read may end in the middle of a line.
    // Waiting for block 2 also makes sure that at least two blocks are finished before the signal,
    // which the count below relies on.
    while (!out.contains("block 2 ")) {
        ASSERT_TRUE(p.waitForReadyRead(ProcessTimeoutMs)) << out.toStdString();
        out += p.readAllStandardOutput();
    }
    // Sends SIGTERM on Unix and returns at once, so the end still has to be waited for.
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(ProcessTimeoutMs));
    // A program that does not handle SIGTERM is ended by it, and QProcess reports that as a crash.
    // A normal exit with code 0 shows that the signal was caught and the recording closed in
    // order.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject sidecar = QJsonDocument::fromJson(ReadAll(dir.filePath("rec.json"))).object();
    const QJsonObject recording = sidecar["recording"].toObject();
    EXPECT_EQ(recording["state"].toString(), "stopped");
    EXPECT_EQ(recording["stop_reason"].toString(), "stopped by a signal");
    // The number is read from the file and not assumed, as more blocks may finish between the line
    // seen above and the signal. With 2 blocks the CSV must have 201 lines, with 3 blocks 301; a
    // block cut short would break the sum.
    const qint64 blocks = recording["blocks_recorded"].toInteger();
    EXPECT_GE(blocks, 2);
    // Every recorded block whole: a header and 100 rows each.
    EXPECT_EQ(ReadAll(csv).count('\n'), 1 + 100 * blocks);
}

}  // namespace
