// `nulbase results` and the storing of a finished run, on the default SQLite file in a data
// folder of the test's own.
#include "app/ResultsCommand.h"

#include "app/RecordDelivery.h"
#include "app/TestCommand.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QCommandLineParser>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "results/Spool.h"
#include "tests/results/ResultsFixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// What one call left behind. The two streams are kept apart because the tests check which of them
// a text went to: a refusal must leave out empty, and a query that finds no runs must report on
// err alone.
struct Ran {
    int status;
    std::string out, err;
};

// Runs the command inside the test process, so it sees the XDG_DATA_HOME that SetUp put in the
// environment. Callers pass only what follows the subcommand; the name is put in front here
// because RunResultsCommand is handed it as the first argument.
Ran Results(QStringList args) {
    args.prepend(QStringLiteral("results"));
    std::ostringstream out, err;
    const int status = App::RunResultsCommand(args, out, err);
    return {status, out.str(), err.str()};
}

// Each test has a fixture object of its own and therefore a new, empty data folder. That is what
// lets a test assert that the default file does not exist, or that a query finds nothing stored.
class ResultsCommandTest : public ::testing::Test {
  protected:
    // The member folder exists before SetUp runs, so its path can be used here. The last argument
    // 1 replaces an earlier value; without it the second test would still point at the first
    // test's folder.
    void SetUp() override { ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1); }
    // Stores a run as a finished test would. An empty choice means the default file. Warnings from
    // several calls add up in one string, so one check after the last call covers them all.
    void Store(const TestPlans::TestRecord& r, const App::DatabaseChoice& choice = {}) {
        std::ostringstream err;
        App::StoreFinishedRecord(r, choice, err);
        warnings += err.str();
    }
    std::string DefaultFile() const { return data.Path() + "/nulbase/results.sqlite"; }

    ResultsTest::TempFolder data;
    std::string warnings;
};

TEST_F(ResultsCommandTest, RefusesBadOptionsSayingWhatItTakes) {
    struct Case {
        const char* name;
        QStringList args;
        const char* message;
    };
    // Long enough that a message echoing the value whole would break the 400-byte limit checked
    // below.
    const QString huge(100000, QLatin1Char('7'));
    // Every row must be refused with status 2. The dates cover different failures: 2026-02-30 has
    // the right shape but no such day exists, the 20-digit year does not fit a 64-bit integer, and
    // 0001-01-01 is a real day outside the accepted years.
    const Case cases[] = {
        {"unknown option", {"--colour"}, "unknown option 'colour'"},
        {"stray word", {"everything"}, "unexpected argument 'everything'"},
        {"sync and more", {"sync", "now"}, "unexpected argument 'now'"},
        {"bad outcome", {"--outcome", "maybe"}, "--outcome takes PASS, FAIL or ERROR"},
        {"bad date", {"--since", "2026-02-30"}, "--since: '2026-02-30' is not a day"},
        {"date overflow", {"--until", "99999999999999999999-01-01"}, "--until:"},
        {"date underflow", {"--since", "0001-01-01"}, "outside the years"},
        {"huge date", {"--since", huge}, "too long"},
        {"huge serial", {"--serial", huge}, "--serial is longer than 1000 characters"},
        {"huge plan", {"--plan", huge}, "--plan is longer than 1000"},
        {"huge station", {"--station", huge}, "--station is longer than 1000"},
        {"huge url", {"--db", "sqlite:" + huge}, "longer than 4096"},
        {"password", {"--db", "postgresql://t:s3cret@db/r"}, "holds a password"},
        {"not a url", {"--db", "results.sqlite"}, "use sqlite:PATH"},
        {"summary as csv", {"--summary", "--csv", "-"}, "do not go together"},
        {"empty csv", {"--csv", ""}, "--csv needs a file name"},
        {"sync filtered", {"sync", "--serial", "SN1"}, "--serial does not go with it"},
        {"value missing", {"--serial"}, "Missing value after '--serial'"},
    };
    for (const Case& k : cases) {
        const Ran r = Results(k.args);
        EXPECT_EQ(r.status, 2) << k.name;
        EXPECT_THAT(r.err, HasSubstr(k.message)) << k.name;
        // Checked on each row, although only the password row carries the text: the refusal must
        // say that the URL holds a password without repeating it.
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("s3cret"))) << k.name;
        EXPECT_LT(r.err.size(), 400u) << k.name;
        EXPECT_TRUE(r.out.empty()) << k.name;
    }
    // None of the refused calls may have created the database on its way to the error.
    EXPECT_FALSE(std::filesystem::exists(DefaultFile()));
}

TEST_F(ResultsCommandTest, AStoredRunIsListedFoundAndWrittenAsCsv) {
    TestPlans::TestRecord a = ResultsTest::SampleRecord("run-a", "SN1", TestPlans::Outcome::Fail);
    TestPlans::TestRecord b =
        ResultsTest::SampleRecord("run-b", "SN'2;\"", TestPlans::Outcome::Pass);
    // Moves run-b to 07:00 on the 25th, after run-a at 09:00 on the 24th, so the order of the
    // listing and the date filters have something to tell apart.
    b.start = ResultsTest::At(25, 7);
    Store(a);
    Store(b);
    EXPECT_TRUE(warnings.empty()) << warnings;
    // Asserted, not expected: without the file every query below would fail for the same reason
    // and bury the cause.
    ASSERT_TRUE(std::filesystem::exists(DefaultFile()));

    Ran r = Results({});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole text is compared, so column order, spacing and the later run coming first are all
    // fixed here. A change to the listing's layout has to change this string too.
    EXPECT_EQ(r.out,
              "2026-12-25 07:00:00Z  PASS   SN'2;\"  self-test  station-1  sim 0  run-b\n"
              "2026-12-24 09:00:00Z  FAIL   SN1  self-test  station-1  sim 0  run-a\n");

    // The serial holds a single quote, a semicolon and a double quote, characters that would end
    // or split an SQL string if pasted into a query. It must match as plain data and find run-b
    // alone.
    r = Results({"--serial", "SN'2;\""});
    EXPECT_THAT(r.out, HasSubstr("run-b"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("run-a")));

    // The outcome is accepted in lower case. Run-a started at 09:00 on the 24th and is still
    // found, so a bare day given to --until reaches past that day's midnight.
    r = Results({"--outcome", "fail", "--until", "2026-12-24"});
    EXPECT_THAT(r.out, HasSubstr("run-a"));
    // One second after run-b started, so neither run qualifies. An empty result is not an error:
    // the status stays 0 and the notice goes to err, leaving out empty for whatever reads it.
    r = Results({"--since", "2026-12-25T07:00:01"});
    EXPECT_TRUE(r.out.empty());
    EXPECT_THAT(r.err, HasSubstr("no runs"));
    EXPECT_EQ(r.status, 0);

    r = Results({"--csv", "-", "--serial", "SN'2;\""});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith("run_id,start_utc,"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 7);  // header and six measurements
    EXPECT_THAT(r.out, HasSubstr("run-b,2026-12-25T07:00:00.000000Z,"));
    // The CSV quoting rule on the same serial: the field is wrapped in double quotes and the one
    // inside is doubled, so SN'2;" becomes "SN'2;""".
    EXPECT_THAT(r.out, HasSubstr(",\"SN'2;\"\"\",TRX-5520,"));

    const std::string file = data.Path() + "/runs.csv";
    r = Results({"--csv", QString::fromStdString(file)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // One header and six measurements for each of the two runs: 1 + 2 * 6 = 13.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);

    r = Results({"--summary"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The two runs have different serials and so count as two units. One of them passed on its
    // first run, which gives 1 of 2, or 50 %.
    EXPECT_THAT(r.out, HasSubstr("Plan self-test: 2 runs, 1 passed, 1 failed, 0 errors; "
                                 "first-pass yield 50 % (1 of 2 units)"));
    EXPECT_THAT(r.out, HasSubstr("step 1 / m2"));
}

// The parent folders do not exist, so opening the file fails. The options themselves were valid,
// hence status 1 and the system's own reason, where a refused option gives 2.
TEST_F(ResultsCommandTest, ACsvFileThatCannotBeWrittenSaysWhy) {
    Store(ResultsTest::SampleRecord("run-a", "SN1"));
    const Ran r = Results({"--csv", QString::fromStdString(data.Path() + "/no/such/folder.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("No such file or directory"));
}

TEST_F(ResultsCommandTest, NoDbStoresNothing) {
    App::DatabaseChoice none;
    none.none = true;
    Store(ResultsTest::SampleRecord("run-a", "SN1"), none);
    EXPECT_TRUE(warnings.empty());
    // Looks for the folder, not just the file: with no database chosen, neither a database nor a
    // spool may appear under it.
    EXPECT_FALSE(std::filesystem::exists(data.Path() + "/nulbase"));
}

// Follows one run from a failed store, through a sync that also fails, to one that succeeds. The
// database counts as unreachable because its folder does not exist until the mkdir below.
TEST_F(ResultsCommandTest, AnUnreachableDatabaseWarnsSpoolsAndSyncSendsIt) {
    App::DatabaseChoice away;
    const std::string folder = data.Path() + "/later";
    away.url = ResultsTest::Parsed("sqlite:" + folder + "/results.sqlite");
    Store(ResultsTest::SampleRecord("run-a", "SN1"), away);
    EXPECT_THAT(warnings, HasSubstr("nulbase: warning: the run was not stored"));
    EXPECT_THAT(warnings, HasSubstr("sqlite:" + folder + "/results.sqlite"));
    EXPECT_EQ(TestResults::SpoolFiles(data.Path() + "/nulbase/spool").size(), 1u);

    // The folder is still missing, so the run must stay in the spool and the status must say that
    // not everything was sent.
    Ran r = Results({"sync"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("1 still waiting"));

    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    // No --db is given, so the destination has to come from what was spooled with the run.
    r = Results({"sync"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("Sent 1 spooled run(s); 0 still waiting"));
    // The run went to the database it was first meant for, so the query has to name that one
    // instead of the default file.
    r = Results({"--db", QString::fromStdString("sqlite:" + folder + "/results.sqlite")});
    EXPECT_THAT(r.out, HasSubstr("run-a"));
}

// A query must not create the database it fails to find; otherwise the next one would report no
// runs instead of nothing stored.
TEST_F(ResultsCommandTest, QueriesOnADatabaseNotYetMadeSaySo) {
    const Ran r = Results({});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("nothing has been stored yet"));
    EXPECT_FALSE(std::filesystem::exists(DefaultFile()));
}

TEST(DatabaseOptionsTest, DbAndNoDbChooseTheDatabase) {
    struct Case {
        const char* name;
        QStringList args;
        bool ok;
        bool none;
        const char* url;
    };
    const Case cases[] = {
        {"default", {}, true, false, ""},
        {"sqlite", {"--db", "sqlite:/tmp/x.sqlite"}, true, false, "sqlite:/tmp/x.sqlite"},
        {"postgres", {"--db=postgresql:///r"}, true, false, "postgresql:///r"},
        {"none", {"--no-db"}, true, true, ""},
        {"both", {"--no-db", "--db", "sqlite:/x"}, false, false, ""},
        {"password", {"--db", "postgres://a:b@c/d"}, false, false, ""},
    };
    for (const Case& k : cases) {
        // A new parser for each row, so no option set by one row is still set in the next.
        QCommandLineParser parser;
        App::AddDatabaseOptions(parser);
        QStringList args = k.args;
        // QCommandLineParser takes the first entry as the program's name and skips it; without
        // this one the first real option would be lost.
        args.prepend(QStringLiteral("test"));
        ASSERT_TRUE(parser.parse(args)) << k.name;
        QString problem;
        // The rows marked not ok pass the parser, since their syntax is fine. It is this step that
        // refuses both options together, or a password in the URL.
        const auto choice = App::DatabaseChoiceFrom(parser, problem);
        ASSERT_EQ(choice.has_value(), k.ok) << k.name << ": " << problem.toStdString();
        if (choice) {
            EXPECT_EQ(choice->none, k.none) << k.name;
            // A missing URL is compared as an empty string, so the default row and the --no-db row
            // share the same url value and differ only in none.
            EXPECT_EQ(choice->url ? choice->url->Shown() : std::string(), k.url) << k.name;
        } else {
            EXPECT_FALSE(problem.isEmpty());
        }
    }
}

TEST(TestCommandDatabaseTest, NulbaseTestTakesDbAndNoDb) {
    auto parse = [](QStringList args) {
        args.prepend(QStringLiteral("nulbase"));
        return App::ParseTestCommand(args);
    };
    // A user name without a password is accepted, and the query part of the URL must come through
    // unchanged.
    const App::TestOptions db =
        parse({"--self-test", "--db", "postgresql://station@db/results?sslmode=require"});
    ASSERT_EQ(db.action, App::ParseAction::Run) << db.text.toStdString();
    ASSERT_TRUE(db.destinations.database.url);
    EXPECT_EQ(db.destinations.database.url->Shown(),
              "postgresql://station@db/results?sslmode=require");
    EXPECT_TRUE(parse({"--self-test", "--no-db"}).destinations.database.none);
    // With neither option, both fields stay unset, which is how the default file is asked for.
    const App::TestOptions fallback = parse({"--self-test"});
    EXPECT_FALSE(fallback.destinations.database.none);
    EXPECT_FALSE(fallback.destinations.database.url);
    for (const QStringList& bad : {QStringList{"--self-test", "--db", "sqlite:"},
                                   {"--self-test", "--no-db", "--db", "sqlite:/x"},
                                   {"--self-test", "--db", "postgresql://a:s3cret@b/c"}}) {
        const App::TestOptions o = parse(bad);
        EXPECT_EQ(o.action, App::ParseAction::Refuse);
        EXPECT_FALSE(o.text.contains(QStringLiteral("s3cret")));
    }
}

TEST_F(ResultsCommandTest, TheFinishedRecordGoesToTheDatabaseBesideItsFiles) {
    App::RecordDestinations to;
    to.jsonPath = data.Path() + "/record.json";
    std::ostringstream err;
    EXPECT_TRUE(App::DeliverRecord(ResultsTest::SampleRecord("run-a", "SN1"), to, err));
    EXPECT_TRUE(std::filesystem::exists(to.jsonPath));
    // The destinations named only a JSON path, so the run must also have reached the default
    // database, where this query looks.
    EXPECT_THAT(Results({}).out, HasSubstr("run-a"));

    // A database away does not make the delivery fail: the run is spooled, with a warning.
    to.database.url = ResultsTest::Parsed("sqlite:" + data.Path() + "/away/results.sqlite");
    EXPECT_TRUE(App::DeliverRecord(ResultsTest::SampleRecord("run-b", "SN1"), to, err));
    EXPECT_THAT(err.str(), HasSubstr("warning: the run was not stored"));
}

}  // namespace
