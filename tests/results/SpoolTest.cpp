// The spool on SQLite: a database that cannot be reached keeps nothing back from the run;
// the record waits in the spool and goes at the next run or by a sync, stored once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "results/Queries.h"
#include "results/Spool.h"
#include "results/StoreOrSpool.h"
#include "tests/results/ResultsFixture.h"

namespace ResultsTest {
namespace {

using namespace TestResults;
using ::testing::HasSubstr;
using Result = StoreReport::Result;

// Stores runs through StoreOrSpool and SendSpool, then checks the report, the files left in the
// spool and the rows in the database. The data folder holds the spool and the default database,
// while elsewhere holds a database that cannot open until a test makes its folder. Making that
// folder halfway is how a test turns an unreachable database into a reachable one under the same
// URL.
class SpoolTest : public ::testing::Test {
  protected:
    TempFolder data;
    TempFolder elsewhere;
    // A database in a folder that is not there yet: it cannot be opened.
    DatabaseUrl away = Parsed("sqlite:" + elsewhere.Path() + "/not-yet/results.sqlite");
    // Built from data, so it must stay declared below it: members are initialised in declaration
    // order.
    std::string spool = SpoolFolder(data.Path());
};

TEST_F(SpoolTest, AnUnreachableDatabaseSpoolsTheRunAndTheNextRunSendsIt) {
    const StoreReport first = StoreOrSpool(SampleRecord("run-1", "SN1"), away, data.Path(), "0.1");
    EXPECT_EQ(first.result, Result::Spooled);
    ASSERT_EQ(first.warnings.size(), 1u);
    EXPECT_THAT(first.warnings[0], HasSubstr(away.Shown()));
    EXPECT_THAT(first.warnings[0], HasSubstr("nulbase results sync"));
    EXPECT_EQ(SpoolFiles(spool), std::vector<std::string>{spool + "/run-1.json"});

    // Only the folder was missing. With it in place the same URL opens, and storing run-2 also
    // sends the waiting run-1.
    ASSERT_EQ(::mkdir((elsewhere.Path() + "/not-yet").c_str(), 0777), 0);
    const StoreReport second = StoreOrSpool(SampleRecord("run-2", "SN1"), away, data.Path(), "0.1");
    EXPECT_EQ(second.result, Result::Stored);
    EXPECT_EQ(second.sentFromSpool, 1);
    EXPECT_TRUE(SpoolFiles(spool).empty());
    const auto c = OpenDatabase(away, false, "0.1");
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs"), 2);
    // Twelve rows for two sample runs, six each: run-1 came out of the spool with its
    // measurements, not just its run row.
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM measurements"), 12);
}

TEST_F(SpoolTest, ASyncSendsEachRunToItsOwnDatabaseAndARunSentTwiceIsStoredOnce) {
    const DatabaseUrl mine = DefaultDatabase(data.Path());
    StoreOrSpool(SampleRecord("run-1", "SN1"), away, data.Path(), "0.1");
    std::string reason;
    // The same run spooled again (a crash after storing, before its file went).
    StoreOrSpool(SampleRecord("run-2", "SN2"), mine, data.Path(), "0.1");
    // Run-2 is already stored, so this puts a leftover file beside run-1's: two files, bound for
    // two databases.
    ASSERT_TRUE(SpoolRun(spool, mine, SampleRecord("run-2", "SN2"), reason)) << reason;

    // Only the default database's runs when it alone is asked for.
    SyncReport report = SendSpool(data.Path(), mine, "0.1");
    EXPECT_EQ(report.sent, 0);
    // Run-2 is found in its database, so it counts as already there and its file goes. The one
    // file left is run-1's, which this call did not ask for.
    EXPECT_EQ(report.alreadyThere, 1);
    EXPECT_EQ(SpoolFiles(spool).size(), 1u);

    // Still away: the run waits, with the reason.
    report = SendSpool(data.Path(), std::nullopt, "0.1");
    EXPECT_EQ(report.waiting, 1);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_THAT(report.problems[0], HasSubstr(away.Shown()));

    ASSERT_EQ(::mkdir((elsewhere.Path() + "/not-yet").c_str(), 0777), 0);
    report = SendSpool(data.Path(), std::nullopt, "0.1");
    EXPECT_EQ(report.sent, 1);
    EXPECT_EQ(report.waiting, 0);
    EXPECT_TRUE(SpoolFiles(spool).empty());
    const auto c = OpenDatabase(mine, false, "0.1");
    // Still one row: run-2 was not doubled, and run-1 went to the other database.
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs"), 1);
}

TEST_F(SpoolTest, AFileThatIsNotASpooledRunIsLeftAndNamed) {
    // Nothing has been spooled in this test, so the folder has to be made by hand.
    ASSERT_TRUE(std::filesystem::create_directories(spool));
    { std::ofstream(spool + "/broken.json") << "{ not json"; }
    const SyncReport report = SendSpool(data.Path(), std::nullopt, "0.1");
    EXPECT_EQ(report.waiting, 1);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_THAT(report.problems[0], HasSubstr("broken.json"));
    EXPECT_TRUE(std::filesystem::exists(spool + "/broken.json"));
}

TEST_F(SpoolTest, ARunIdThatIsNotAPlainWordCannotReachOutsideTheSpool) {
    std::string reason;
    const auto path = SpoolRun(spool, away, SampleRecord("../../escape", "SN1"), reason);
    ASSERT_TRUE(path) << reason;
    // The id's slashes and dots must not act as a path: the file lies directly in the spool
    // folder.
    EXPECT_EQ(std::filesystem::path(*path).parent_path(), spool);
    EXPECT_FALSE(std::filesystem::exists(data.Path() + "/../escape.json"));
    const SpoolRead back = ReadSpoolText([&] {
        std::ifstream in(*path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(back.record);
    // The id comes back from the file's content, so the file name may differ from it without
    // losing anything.
    EXPECT_EQ(back.record->runId, "../../escape");
}

TEST_F(SpoolTest, ARecordNoDatabaseTakesIsNotSpooledButSaysWhy) {
    // The bytes FF and FE never occur in UTF-8, so waiting in the spool could not make this record
    // storable.
    TestRecord r = SampleRecord("run-1", "\xff\xfe");
    const StoreReport report = StoreOrSpool(r, away, data.Path(), "0.1");
    EXPECT_EQ(report.result, Result::Lost);
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_THAT(report.warnings[0], HasSubstr("not UTF-8"));
    EXPECT_TRUE(SpoolFiles(spool).empty());
}

TEST_F(SpoolTest, TheDefaultDatabaseMakesItsFolder) {
    // Two levels are missing here. An explicit URL into a missing folder spools the run, but the
    // default database creates the path.
    const std::string folder = data.Path() + "/deeper/nulbase";
    const StoreReport report =
        StoreOrSpool(SampleRecord("run-1", "SN1"), DefaultDatabase(folder), folder, "0.1");
    EXPECT_EQ(report.result, Result::Stored);
    EXPECT_TRUE(std::filesystem::exists(folder + "/results.sqlite"));
}

}  // namespace
}  // namespace ResultsTest
