// The command line as main() reads it, before any QApplication exists.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// Test names, and what CTest lists, from the table's `name` column.
struct ByName {
    // Being a template, one functor serves each case table here that has a `name` member.
    // googletest accepts only letters, digits and underscores in these names, and no duplicates
    // within one instantiation.
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
        return c.param.name;
    }
};

using App::CommandLine;
using Action = CommandLine::Action;

// The program name goes first because the parser takes the list as argv lays it out; without it,
// the first real argument would stand in the program's place.
QStringList Args(std::initializer_list<QString> rest) {
    QStringList args{QStringLiteral("nulbase")};
    args.append(QStringList(rest));
    return args;
}

// Only the opening line of the usage, so tests compare it with startsWith and not with the whole
// text.
const QString Usage = QStringLiteral("Usage: nulbase [options]\n");

struct RunCase {
    const char* name;
    QStringList args;
};
// googletest finds this by argument-dependent lookup, so it must stay in the namespace of RunCase.
// Without it, a failure would show the struct as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

class RunsTest : public ::testing::TestWithParam<RunCase> {};

// With no options, and with Qt's own options, the program starts as it always did.
TEST_P(RunsTest, StartsTheProgram) {
    const CommandLine cl = App::ParseCommandLine(GetParam().args);
    EXPECT_EQ(cl.action, Action::Run) << cl.text.toStdString();
    EXPECT_TRUE(cl.text.isEmpty());
}

// A lone "--" ends the options with nothing after it, so it still runs. Options with a value are
// given as two arguments, and the program name may be a full path.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, RunsTest,
    ::testing::Values(RunCase{"none", Args({})}, RunCase{"end_of_options", Args({"--"})},
                      RunCase{"platform", Args({"-platform", "offscreen"})},
                      RunCase{"platform_double_dash", Args({"--platform", "offscreen"})},
                      RunCase{"style_reverse", Args({"-style", "fusion", "-reverse"})},
                      RunCase{"geometry", Args({"-qwindowgeometry", "640x480+0+0"})},
                      RunCase{"program_name_only",
                              QStringList{QStringLiteral("/usr/bin/nulbase")}}),
    ByName{});

struct PrintCase {
    const char* name;
    QStringList args;
    // Selects which half of the test body runs, as both outputs share the same Print action.
    bool help;  // the usage; otherwise the version line
};
void PrintTo(const PrintCase& c, std::ostream* os) {
    *os << c.name;
}

class PrintsTest : public ::testing::TestWithParam<PrintCase> {};

TEST_P(PrintsTest, PrintsAndEnds) {
    const PrintCase& c = GetParam();
    const CommandLine cl = App::ParseCommandLine(c.args);
    // An ASSERT, because the text checks below mean nothing if the parser chose to run or refuse.
    ASSERT_EQ(cl.action, Action::Print);
    if (c.help) {
        EXPECT_TRUE(cl.text.startsWith(Usage)) << cl.text.toStdString();
        EXPECT_TRUE(cl.text.contains(QStringLiteral("-h, --help")));
        EXPECT_TRUE(cl.text.contains(QStringLiteral("-v, --version")));
        EXPECT_TRUE(cl.text.contains(QStringLiteral("NULBASE_SIM")));
        EXPECT_TRUE(cl.text.contains(QStringLiteral("--board <name>")));
        EXPECT_TRUE(cl.text.contains(QStringLiteral("comedi")));
        // Qt's options are accepted but are Qt's to document.
        EXPECT_FALSE(cl.text.contains(QStringLiteral("platform")));
    } else {
        // Accepts two or three numeric parts, so "nulbase 1.2" and "nulbase 1.2.3" both pass when
        // followed by one newline; a suffix such as "1.2-rc" fails.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^nulbase \\d+\\.\\d+(\\.\\d+)?\\n$"))
                        .match(cl.text)
                        .hasMatch())
            << cl.text.toStdString();
    }
    EXPECT_TRUE(cl.text.endsWith(QLatin1Char('\n')));
}

// Together with the refusals below, these fix the precedence: help beats version in either case
// tried and even beats a board name that would be refused, whereas an unknown option beside
// --version is still refused.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, PrintsTest,
    ::testing::Values(PrintCase{"help", Args({"--help"}), true}, PrintCase{"h", Args({"-h"}), true},
                      PrintCase{"help_wins_over_version", Args({"--version", "--help"}), true},
                      PrintCase{"help_twice", Args({"-h", "--help"}), true},
                      PrintCase{"help_with_qt_option", Args({"-platform", "xcb", "--help"}), true},
                      PrintCase{"help_wins_over_a_bad_board", Args({"--board", "x", "--help"}),
                                true},
                      PrintCase{"version", Args({"--version"}), false},
                      PrintCase{"v", Args({"-v"}), false}),
    ByName{});

struct RefuseCase {
    const char* name;
    QStringList args;
    // Held without its newline, which the test adds before the usage.
    QString problem;  // the first line of standard error
};
void PrintTo(const RefuseCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusesTest : public ::testing::TestWithParam<RefuseCase> {};

// Bad input ends with the problem and the usage; nothing of it may run the program.
TEST_P(RefusesTest, NamesTheProblemAndShowsTheUsage) {
    const RefuseCase& c = GetParam();
    const CommandLine cl = App::ParseCommandLine(c.args);
    ASSERT_EQ(cl.action, Action::Refuse);
    // The expected usage comes from the parser's own --help answer, so rewording the help needs no
    // change here. Comparing the whole text also proves that nothing else is printed between or
    // after the two.
    EXPECT_EQ(cl.text,
              c.problem + QLatin1Char('\n') + App::ParseCommandLine(Args({"--help"})).text);
}

// Far beyond what a message should repeat, and a round number so that the reported length is easy
// to check.
const QString LongName(100000, QLatin1Char('a'));
// The shortened form keeps 24 characters and gives the length of the whole argument. With "--" in
// front, the dashes count too: 2 dashes and 22 letters are kept, and the length becomes 100002.
const QString Echoed = QString(24, QLatin1Char('a')) + QStringLiteral("... (100000 characters)");

// Each row holds one argument list and the exact first line it must give. Forty characters are
// still shown whole, so the limit for shortening lies above the 24 that are kept. The long
// database URL is 7 + 100000 characters, well past its limit of 4096, and its message leaves the
// URL out. A password in the URL is likewise not repeated.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusesTest,
    ::testing::Values(
        RefuseCase{"unknown_long", Args({"--bogus"}), "nulbase: Unknown option '--bogus'."},
        RefuseCase{"unknown_with_value", Args({"--bogus=3"}), "nulbase: Unknown option '--bogus'."},
        RefuseCase{"unknown_short", Args({"-x"}), "nulbase: Unknown option '-x'."},
        // One dash reads as one word, as Qt's own options do.
        RefuseCase{"bundled_short", Args({"-hv"}), "nulbase: Unknown option '-hv'."},
        RefuseCase{"unknown_after_known", Args({"--version", "--bogus"}),
                   "nulbase: Unknown option '--bogus'."},
        RefuseCase{"positional", Args({"file.log"}), "nulbase: Unexpected argument 'file.log'."},
        RefuseCase{"after_end_of_options", Args({"--", "--help"}),
                   "nulbase: Unexpected argument '--help'."},
        RefuseCase{"lone_dash", Args({"-"}), "nulbase: Unexpected argument '-'."},
        RefuseCase{"empty", Args({""}), "nulbase: Unexpected argument ''."},
        RefuseCase{"qt_option_without_value", Args({"-platform"}),
                   "nulbase: Missing value after '-platform'."},
        RefuseCase{"value_to_a_flag", Args({"--help=yes"}),
                   "nulbase: Unexpected value after '--help'."},
        RefuseCase{"non_ascii", Args({QStringLiteral("--gr\u00fc\u00dfe")}),
                   QStringLiteral("nulbase: Unknown option '--gr\u00fc\u00dfe'.")},
        // A pasted page is not echoed whole.
        RefuseCase{"very_long_option", Args({QStringLiteral("--") + LongName}),
                   QStringLiteral("nulbase: Unknown option '--") + QString(22, QLatin1Char('a')) +
                       QStringLiteral("... (100002 characters)'.")},
        RefuseCase{
            "very_long_argument", Args({LongName}),
            QStringLiteral("nulbase: Unexpected argument '") + Echoed + QStringLiteral("'.")},
        RefuseCase{"unknown_board", Args({"--board", "nonsense"}),
                   "nulbase: Unknown board 'nonsense'; use sim or comedi."},
        RefuseCase{"board_in_capitals", Args({"--board=SIM"}),
                   "nulbase: Unknown board 'SIM'; use sim or comedi."},
        RefuseCase{"empty_board", Args({"--board="}),
                   "nulbase: Unknown board ''; use sim or comedi."},
        RefuseCase{"board_without_value", Args({"--board"}),
                   "nulbase: Missing value after '--board'."},
        RefuseCase{"very_long_board", Args({"--board", LongName}),
                   QStringLiteral("nulbase: Unknown board '") + Echoed +
                       QStringLiteral("'; use sim or comedi.")},
        RefuseCase{"db_and_no_db", Args({"--db", "sqlite:/x.sqlite", "--no-db"}),
                   "nulbase: --db and --no-db do not go together."},
        RefuseCase{"db_not_a_url", Args({"--db", "results.sqlite"}),
                   "nulbase: --db: use sqlite:PATH or a PostgreSQL URI "
                   "(postgresql://user@host:port/dbname)."},
        RefuseCase{"db_with_password", Args({"--db", "postgresql://st:s3cret@db/r"}),
                   "nulbase: --db: the database URL holds a password; put it in the password "
                   "file (~/.pgpass or PGPASSFILE), a service file (PGSERVICEFILE) or PGPASSWORD "
                   "instead."},
        RefuseCase{"db_very_long", Args({"--db", QStringLiteral("sqlite:") + LongName}),
                   "nulbase: --db: the database URL is longer than 4096 characters."},
        RefuseCase{"last_board_counts", Args({"--board", "comedi", "--board", "nonsense"}),
                   "nulbase: Unknown board 'nonsense'; use sim or comedi."},
        RefuseCase{"limit_not_shortened", Args({QString(40, QLatin1Char('b'))}),
                   QStringLiteral("nulbase: Unexpected argument '") +
                       QString(40, QLatin1Char('b')) + QStringLiteral("'.")},
        // Qt reads no "=" in its own options and takes whatever follows as the value: forms
        // the two readings take differently are refused, not left for Qt to abort on.
        RefuseCase{"platform_equals", Args({"--platform=offscreen"}),
                   "nulbase: Write '-platform offscreen' with a space: Qt does not read "
                   "'--platform=offscreen'."},
        RefuseCase{"platform_takes_an_option", Args({"-platform", "-v"}),
                   "nulbase: '-platform' needs a value of its own, not the option '-v' (for "
                   "example -platform offscreen)."},
        RefuseCase{"session_takes_platform", Args({"-session", "-platform", "--"}),
                   "nulbase: '-session' needs a value of its own, not the option '-platform' (for "
                   "example -platform offscreen)."},
        RefuseCase{"style_equals", Args({"-style=fusion"}),
                   "nulbase: Write '-style fusion' with a space: Qt does not read "
                   "'-style=fusion'."},
        // Outside text reaches the terminal on one line, with nothing it would act on.
        RefuseCase{"newline_in_option", Args({"-h\n"}), "nulbase: Unknown option '-h\\n'."},
        RefuseCase{"escape_in_argument", Args({"\x1b[2J\t"}),
                   "nulbase: Unexpected argument '\\x1b[2J\\t'."},
        RefuseCase{"control_in_board", Args({"--board", "sim\r"}),
                   "nulbase: Unknown board 'sim\\r'; use sim or comedi."}),
    ByName{});

struct BoardCase {
    const char* name;
    QStringList args;
    // The expected name in plain Latin-1, converted for the comparison.
    const char* board;
};
void PrintTo(const BoardCase& c, std::ostream* os) {
    *os << c.name;
}

class BoardTest : public ::testing::TestWithParam<BoardCase> {};

// --board chooses the board; without it the simulated board runs, as it always did.
TEST_P(BoardTest, ChoosesTheBoard) {
    const CommandLine cl = App::ParseCommandLine(GetParam().args);
    // On failure the parser's own text is printed, which says why the arguments were refused.
    ASSERT_EQ(cl.action, Action::Run) << cl.text.toStdString();
    EXPECT_EQ(cl.board, QString::fromLatin1(GetParam().board));
}

// When --board is repeated the last value wins, and the refusal table holds the matching case
// where a bad last value follows a good one. One dash, two dashes and "=" all give the same
// result.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, BoardTest,
    ::testing::Values(BoardCase{"default", Args({}), "sim"},
                      BoardCase{"sim", Args({"--board", "sim"}), "sim"},
                      BoardCase{"comedi", Args({"--board", "comedi"}), "comedi"},
                      BoardCase{"equals", Args({"--board=comedi"}), "comedi"},
                      BoardCase{"single_dash", Args({"-board", "comedi"}), "comedi"},
                      BoardCase{"last_wins", Args({"--board", "sim", "--board", "comedi"}),
                                "comedi"},
                      BoardCase{"with_qt_option",
                                Args({"-platform", "offscreen", "--board", "comedi"}), "comedi"}),
    ByName{});

struct OpenCase {
    const char* name;
    QStringList args;
    // Empty when --open is not given.
    QString file;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenTest : public ::testing::TestWithParam<OpenCase> {};

// --open names a CSV for the trace viewer; the file is the viewer's to judge, not the parser's.
TEST_P(OpenTest, NamesTheFileForTheViewer) {
    const CommandLine cl = App::ParseCommandLine(GetParam().args);
    ASSERT_EQ(cl.action, Action::Run) << cl.text.toStdString();
    // QString treats null and empty as equal, so the "none" row does not tell an unset file from
    // an empty one.
    EXPECT_EQ(cl.openFile, GetParam().file);
}

// None of these files needs to exist, since parsing only carries the name along. A space inside
// the name survives because each argument is already a separate list entry.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, OpenTest,
    ::testing::Values(OpenCase{"none", Args({}), QString()},
                      OpenCase{"file", Args({"--open", "/tmp/run.csv"}), "/tmp/run.csv"},
                      OpenCase{"equals", Args({"--open=run.csv"}), "run.csv"},
                      OpenCase{"with_board", Args({"--board", "sim", "--open", "a b.csv"}),
                               "a b.csv"},
                      OpenCase{"last_wins", Args({"--open", "a.csv", "--open", "b.csv"}), "b.csv"}),
    ByName{});

// With --open as the last argument nothing is left to be its value, so the parser must refuse and
// not run with an empty file name.
TEST(CommandLineOpen, WithoutItsFileIsRefused) {
    const CommandLine cl = App::ParseCommandLine(Args({"--open"}));
    EXPECT_EQ(cl.action, Action::Refuse);
    // Only the start is compared, as the usage follows the problem.
    EXPECT_TRUE(cl.text.startsWith(QStringLiteral("nulbase: Missing value after '--open'.")))
        << cl.text.toStdString();
}

TEST(CommandLineOpen, IsInTheHelp) {
    const CommandLine cl = App::ParseCommandLine(Args({"--help"}));
    EXPECT_TRUE(cl.text.contains(QStringLiteral("--open <file>"))) << cl.text.toStdString();
}

TEST(CommandLineArguments, KeepTheirOrderAndBytes) {
    // The name is split before its final "e" because a hex escape takes every hex digit that
    // follows: "\x9fe" would be read as a single escape. The bytes are UTF-8, c3 bc for U+00FC and
    // c3 9f for U+00DF.
    const char* argv[] = {"nulbase", "-platform", "offscreen",
                          "gr\xc3\xbc\xc3\x9f"
                          "e",
                          ""};
    // The count must match the array, which has no null pointer at its end. The empty last
    // argument must come through as an entry of its own and not be dropped.
    const QStringList args = App::ArgumentsOf(5, argv);
    EXPECT_EQ(args, (QStringList{QStringLiteral("nulbase"), QStringLiteral("-platform"),
                                 QStringLiteral("offscreen"), QStringLiteral("gr\u00fc\u00dfe"),
                                 QString()}));
}

TEST(CommandLineArguments, BytesThatAreNoTextAreRefusedNotRun) {
    // The bytes ff and fe cannot occur in valid UTF-8.
    const char* argv[] = {"nulbase", "--\xff\xfe"};
    const CommandLine cl = App::ParseCommandLine(App::ArgumentsOf(2, argv));
    // Only the action is checked, leaving open how the undecodable bytes are shown in the message.
    EXPECT_EQ(cl.action, Action::Refuse);
}

}  // namespace

namespace {

// The window's test runs: the default file, another database, or none.
TEST(CommandLine, DbAndNoDbChooseWhereTheWindowsRunsGo) {
    // Three states are told apart by two members: neither set means the default file, a url means
    // another database, and `none` means nothing is stored.
    const CommandLine none = App::ParseCommandLine(Args({}));
    EXPECT_FALSE(none.database.none);
    EXPECT_FALSE(none.database.url);
    const CommandLine db = App::ParseCommandLine(Args({"--db", "sqlite:/srv/line.sqlite"}));
    ASSERT_EQ(db.action, Action::Run) << db.text.toStdString();
    // An ASSERT, since the next line dereferences the url.
    ASSERT_TRUE(db.database.url);
    // The "sqlite:" scheme is stripped and the rest is the path, so the leading slash of an
    // absolute path stays.
    EXPECT_EQ(db.database.url->path, "/srv/line.sqlite");
    EXPECT_TRUE(App::ParseCommandLine(Args({"--no-db"})).database.none);
}

}  // namespace
