// The built program as an operator starts it: the command line without a display, a start on
// the offscreen platform ended by SIGTERM, and the tree `cmake --install` makes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <set>

namespace {

// Test names, and what CTest lists, from the table's `name` column.
struct ByName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
        return c.param.name;
    }
};

constexpr int ProcessTimeoutMs = 60000;

// The environment of an operator's shell with no desktop session.
QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_LOGGING_RULES"}) {
        env.remove(QString::fromLatin1(name));
    }
    // The runs `nulbase test` stores go into a data folder of the test's own.
    static const QTemporaryDir data;
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    return env;
}

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

Finished RunProgram(const QString& program, const QStringList& args,
                    const QProcessEnvironment& env) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(ProcessTimeoutMs)) << program.toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

const QString Program = QStringLiteral(NULBASE_PROGRAM);
const QString Usage = QStringLiteral("Usage: nulbase [options]\n");

struct OptionCase {
    const char* name;
    QStringList args;
    int status;
    bool usageOnStdout;  // otherwise on stderr, with stdout empty
};
void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name;
}

class OptionsWithoutDisplayTest : public ::testing::TestWithParam<OptionCase> {};

// Without a display Qt would abort the program; these must never reach it.
TEST_P(OptionsWithoutDisplayTest, AnswerAndEnd) {
    const OptionCase& c = GetParam();
    const Finished f = RunProgram(Program, c.args, WithoutDisplay());
    EXPECT_EQ(f.status, c.status) << f.err.toStdString();
    if (c.usageOnStdout) {
        EXPECT_TRUE(f.out.startsWith(Usage)) << f.out.toStdString();
        EXPECT_TRUE(f.err.isEmpty()) << f.err.toStdString();
    } else {
        EXPECT_TRUE(f.out.isEmpty()) << f.out.toStdString();
        EXPECT_TRUE(f.err.startsWith(QStringLiteral("nulbase: "))) << f.err.toStdString();
        EXPECT_TRUE(f.err.contains(Usage)) << f.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Program, OptionsWithoutDisplayTest,
                         ::testing::Values(OptionCase{"help", {"--help"}, 0, true},
                                           OptionCase{"h", {"-h"}, 0, true},
                                           OptionCase{"unknown", {"--bogus"}, 2, false},
                                           OptionCase{"argument", {"file.log"}, 2, false}),
                         ByName{});

TEST(Program, VersionWithoutDisplay) {
    const Finished f = RunProgram(Program, {QStringLiteral("--version")}, WithoutDisplay());
    EXPECT_EQ(f.status, 0);
    EXPECT_EQ(f.out, QStringLiteral("nulbase " NULBASE_EXPECTED_VERSION "\n"));
    EXPECT_TRUE(f.err.isEmpty()) << f.err.toStdString();
}

// Waits on the program's own report, not on a clock: the window is up in the event loop, and
// SIGTERM then ends it through its handler with status 0.
void ExpectStartsAndEndsOnSigterm(const QString& program) {
    QProcessEnvironment env = WithoutDisplay();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("nulbase.debug=true"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setReadChannel(QProcess::StandardError);
    p.start(program, {});
    ASSERT_TRUE(p.waitForStarted(ProcessTimeoutMs));
    QByteArray err;
    while (!err.contains("nulbase: running: window")) {
        if (!p.waitForReadyRead(ProcessTimeoutMs)) {
            break;  // ended, or never got that far
        }
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(
        err.contains("nulbase: running: window \"Single-Channel, Buffered, Analog Input\" "
                     "shown"))
        << err.toStdString();
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(ProcessTimeoutMs));
    err += p.readAllStandardError();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(err.endsWith("nulbase: ending with status 0\n")) << err.toStdString();
}

TEST(Program, OpensItsWindowAndEndsCleanlyOnSigterm) {
    ExpectStartsAndEndsOnSigterm(Program);
}

struct StartCase {
    const char* name;
    QStringList args;
    std::vector<std::pair<const char*, const char*>> env;
    const char* says;
};
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartWithoutWindowSystemTest : public ::testing::TestWithParam<StartCase> {};

// Where Qt would abort (status 134 after its "Reinstalling the application may fix this
// problem"), the program ends with one line of its own and status 2.
TEST_P(StartWithoutWindowSystemTest, EndsWithOneLineAndStatus2) {
    const StartCase& c = GetParam();
    QProcessEnvironment env = WithoutDisplay();
    for (const auto& [name, value] : c.env) {
        env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    const Finished f = RunProgram(Program, c.args, env);
    EXPECT_EQ(f.status, 2) << f.err.toStdString();
    EXPECT_TRUE(f.out.isEmpty()) << f.out.toStdString();
    EXPECT_TRUE(f.err.startsWith(QStringLiteral("nulbase: "))) << f.err.toStdString();
    EXPECT_TRUE(f.err.contains(QString::fromLatin1(c.says))) << f.err.toStdString();
    EXPECT_FALSE(f.err.contains(QStringLiteral("Reinstalling"))) << f.err.toStdString();
    if (!f.err.contains(Usage)) {
        EXPECT_EQ(f.err.count(QLatin1Char('\n')), 1) << f.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Program, StartWithoutWindowSystemTest,
    ::testing::Values(
        StartCase{"no_display", {}, {}, "no display to show the window on"},
        StartCase{"xcb_named", {}, {{"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY is not set"},
        StartCase{"no_such_plugin", {"-platform", "bogus"}, {}, "no plugin \"bogus\""},
        // No X server answers on this display number: Qt's own failure, caught.
        StartCase{"unreachable_display",
                  {},
                  {{"DISPLAY", ":97531"}},
                  "the window system did not start (could not connect to display :97531)"},
        StartCase{"platform_takes_an_option", {"-platform", "-v"}, {}, "'-platform' needs a value"},
        StartCase{"session_takes_platform",
                  {"-session", "-platform", "--"},
                  {},
                  "'-session' needs a value"}),
    ByName{});

// What an install brings, relative to the prefix: the program and its data, nothing of the
// tests or benchmarks.
const std::set<QString> CommonFiles{
    "bin/nulbase",
    "libexec/nulbase/nulbase-fft-planner",  // the spectrum's measured plans
    "share/applications/io.github.nulbase.Nulbase.desktop",
    "share/metainfo/io.github.nulbase.Nulbase.metainfo.xml",
    "share/icons/hicolor/scalable/apps/io.github.nulbase.Nulbase.svg",
    "share/icons/hicolor/16x16/apps/io.github.nulbase.Nulbase.png",
    "share/icons/hicolor/32x32/apps/io.github.nulbase.Nulbase.png",
    "share/icons/hicolor/48x48/apps/io.github.nulbase.Nulbase.png",
    "share/icons/hicolor/64x64/apps/io.github.nulbase.Nulbase.png",
    "share/icons/hicolor/128x128/apps/io.github.nulbase.Nulbase.png",
    "share/icons/hicolor/256x256/apps/io.github.nulbase.Nulbase.png",
    "share/man/man1/nulbase.1.gz",
    "share/doc/nulbase/README.md",
    "share/nulbase/plans/self-test.toml",
    "share/nulbase/plans/comedi-test.toml",
};
// The package's doc folder holds Debian's copyright file, which carries the licence text.
const std::set<QString> LicenceFiles =
    NULBASE_DEBIAN_DOCS
        ? std::set<QString>{"share/doc/nulbase/copyright", "share/doc/nulbase/changelog.gz"}
        : std::set<QString>{"share/doc/nulbase/LICENSE"};

TEST(Program, InstallsATreeThatRunsFromThere) {
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    const Finished install =
        RunProgram(QStringLiteral(NULBASE_CMAKE),
                   {QStringLiteral("--install"), QStringLiteral(NULBASE_BUILD_DIR),
                    QStringLiteral("--prefix"), prefix.path()},
                   QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(install.status, 0) << install.out.toStdString() << install.err.toStdString();

    std::set<QString> files;
    QDirIterator it(prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.insert(QDir(prefix.path()).relativeFilePath(it.next()));
    }
    std::set<QString> expected = CommonFiles;
    expected.insert(LicenceFiles.begin(), LicenceFiles.end());
    EXPECT_EQ(files, expected);

    const QString installed = prefix.filePath(QStringLiteral("bin/nulbase"));
    EXPECT_TRUE(QFileInfo(installed).isExecutable());
    const Finished version = RunProgram(installed, {QStringLiteral("--version")}, WithoutDisplay());
    EXPECT_EQ(version.out, QStringLiteral("nulbase " NULBASE_EXPECTED_VERSION "\n"));
    ExpectStartsAndEndsOnSigterm(installed);
    // The installed program finds its installed self-test.
    const Finished selfTest = RunProgram(
        installed, {QStringLiteral("test"), QStringLiteral("--self-test")}, WithoutDisplay());
    EXPECT_EQ(selfTest.status, 0) << selfTest.err.toStdString();
    EXPECT_TRUE(selfTest.out.contains(QStringLiteral("\nTRX-5520 self-test: PASS; ")))
        << selfTest.out.toStdString();
    EXPECT_TRUE(selfTest.out.endsWith(QStringLiteral(" passed, 0 failed, 0 errors\n")))
        << selfTest.out.toStdString();
}

}  // namespace
