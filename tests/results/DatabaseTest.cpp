// Schema, migrations, store and queries on the engine this executable is built for (the same
// file is built once for SQLite and once for PostgreSQL).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "results/Queries.h"
#include "results/RunStore.h"
#include "results/Schema.h"
#include "tests/results/ResultsFixture.h"

namespace ResultsTest {
namespace {

using namespace TestResults;
using ::testing::HasSubstr;

// A second schema step, as a later nulbase would add one.
std::vector<Migration> WithSecondVersion() {
    // Migrations() is copied, so the other tests still see the unchanged list. The added step
    // takes the last version plus one, which continues the numbering without a gap. back() needs a
    // list that is not empty.
    std::vector<Migration> m = Migrations();
    m.push_back({m.back().version + 1, {"ALTER TABLE runs ADD COLUMN operator_name TEXT"}});
    return m;
}

// GoogleTest builds a new fixture object for each TEST_F, so every test starts with an empty
// database of its own and drops it at the end. That is why ids such as "run-1" can be used again
// from test to test, and why the counts below can be exact.
class DatabaseTest : public ::testing::Test {
  protected:
    // For SQLite this only settles the file's path, and the file appears at the first Open(). For
    // PostgreSQL the database is created here, but it has no tables until Open() brings it to the
    // current schema.
    FreshDatabase db{kEngine};
};

TEST_F(DatabaseTest, AFreshDatabaseGetsTheWholeSchema) {
    const auto c = db.Open();
    EXPECT_EQ(SchemaVersion(*c), Migrations().back().version);
    for (const char* table : {"units", "stations", "runs", "steps", "measurements"}) {
        EXPECT_TRUE(c->HasTable(table)) << table;
    }
    // Opening again finds it current and changes nothing.
    const auto again = db.Open();
    // schema_version holds one row per applied migration. If the second open applied a step again,
    // the count would exceed the length of the list.
    EXPECT_EQ(Count(*again, "SELECT COUNT(*) FROM schema_version"),
              static_cast<std::int64_t>(Migrations().size()));
}

TEST_F(DatabaseTest, AnOlderSchemaIsMigratedAtOpenKeepingItsRuns) {
    {
        // The inner block destroys this connection before the database is opened again with the
        // longer list, so the migration runs on stored data and not beside an open session.
        const auto c = db.Open();
        StoreRun(*c, SampleRecord("run-1", "SN1"));
    }
    const auto c = OpenDatabase(db.Url(), true, "0.2", WithSecondVersion());
    EXPECT_EQ(SchemaVersion(*c), Migrations().back().version + 1);
    // The new column has no default, so the run stored before the migration reads NULL there. The
    // query would throw if the column had not been added.
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs WHERE operator_name IS NULL"), 1);
    // SampleRecord makes 2 steps of 3 measurements unless told otherwise, hence 6.
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM measurements"), 6);
}

TEST_F(DatabaseTest, AMigrationThatFailsChangesNothing) {
    // This brings the database to the current version and closes it at once, since the returned
    // connection is not kept. Only the broken step is then left to apply.
    db.Open();
    std::vector<Migration> broken = Migrations();
    // The first statement is valid and the second is not, so there is a finished change to undo.
    // With the bad statement alone, the test could not tell a rollback from a step that never
    // began.
    broken.push_back(
        {broken.back().version + 1, {"CREATE TABLE half_done (x INTEGER)", "THIS IS NOT SQL"}});
    EXPECT_THROW(OpenDatabase(db.Url(), true, "0.2", broken), DatabaseError);
    const auto c = db.Open();
    // Both the version and the table are checked: a version raised without its changes, or a table
    // left behind without its version, would each block or confuse the next migration.
    EXPECT_EQ(SchemaVersion(*c), Migrations().back().version);
    EXPECT_FALSE(c->HasTable("half_done"));
}

TEST_F(DatabaseTest, ANewerSchemaIsRefusedNamingBothVersionsAndLeftAsItIs) {
    {
        const auto c = OpenDatabase(db.Url(), true, "0.2", WithSecondVersion());
        StoreRun(*c, SampleRecord("run-1", "SN1"));
    }
    // The refusal has to name the version found and the highest one this program knows. With a
    // last migration of version 1, the texts looked for would be "schema version 2" and "up to 1".
    const int newer = Migrations().back().version + 1;
    try {
        db.Open();
        // FAIL() ends the test here. Without it, an open that wrongly succeeded would skip the
        // handler, and the message checks with it, unnoticed.
        FAIL() << "a database of a newer schema was opened";
    } catch (const DatabaseError& e) {
        EXPECT_THAT(e.what(), HasSubstr("schema version " + std::to_string(newer)));
        EXPECT_THAT(e.what(), HasSubstr("up to " + std::to_string(newer - 1)));
        EXPECT_THAT(e.what(), HasSubstr(db.Url().Shown()));
    }
    // Only the longer list can open this database now. Finding the same version and the one run
    // shows that the refused open neither downgraded nor emptied it.
    const auto c = OpenDatabase(db.Url(), true, "0.2", WithSecondVersion());
    EXPECT_EQ(SchemaVersion(*c), newer);
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs"), 1);
}

TEST_F(DatabaseTest, ARunComesBackAsItWasStored) {
    TestRecord r = SampleRecord("2f0c1d7e-0000-4000-8000-00000000abcd", "SN1234", Outcome::Fail);
    r.reason = "";
    r.device = 3;
    // This is a reference into r, so the edits below change the record itself and have to come
    // before StoreRun. It covers the second step, whose three measurements come back as rows 3 to
    // 5.
    auto& m = r.steps[1].measurements;
    m[0].value = 0.1;
    m[1].value = 5e-324;  // the least double: every digit must come back
    m[1].lowerLimit.reset();
    m[2].value.reset();  // could not be made
    m[2].outcome = Outcome::Error;
    m[2].reason = "the block had no samples";
    // Infinity is a limit that is present, unlike the lower limit reset above, which is absent.
    // The two must stay distinct in the database.
    m[2].upperLimit = std::numeric_limits<double>::infinity();
    const auto c = db.Open();
    EXPECT_EQ(StoreRun(*c, r), Stored::New);

    // An empty filter restricts nothing, so this lists every stored run.
    const auto runs = ListRuns(*c, {});
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].runId, r.runId);
    EXPECT_EQ(runs[0].serial, "SN1234");
    EXPECT_EQ(runs[0].model, "TRX-5520");
    EXPECT_EQ(runs[0].planName, "self-test");
    EXPECT_EQ(runs[0].hostName, "station-1");
    EXPECT_EQ(runs[0].device, 3);
    EXPECT_EQ(runs[0].outcome, "FAIL");
    EXPECT_EQ(runs[0].startUtc, "2026-12-24T09:00:00.000000Z");
    // SampleRecord starts at 09:00 on 24 December 2026 and ends 3 s later. The texts always carry
    // six decimals, so they all have the same width.
    EXPECT_EQ(runs[0].endUtc, "2026-12-24T09:00:03.000000Z");

    std::vector<MeasurementRow> rows;
    ForEachMeasurement(*c, {}, [&](const MeasurementRow& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 6u);
    // Rows come step by step and, within a step, in the order of the record. Step 0 fills rows 0
    // to 2, so row 3 is the first measurement of step 1.
    EXPECT_EQ(rows[3].stepName, "step 1");
    // The comparison is exact, without a tolerance, because a stored double must come back bit for
    // bit. An empty optional would not equal 0.1 either, so a lost value fails here too.
    EXPECT_EQ(rows[3].value, 0.1);
    EXPECT_EQ(rows[4].value, 5e-324);
    EXPECT_FALSE(rows[4].lowerLimit.has_value());
    EXPECT_FALSE(rows[5].value.has_value());
    EXPECT_EQ(rows[5].outcome, "ERROR");
    EXPECT_EQ(rows[5].reason, "the block had no samples");
    EXPECT_EQ(rows[5].upperLimit, std::numeric_limits<double>::infinity());
}

TEST_F(DatabaseTest, ARunWithoutMeasurementsStillHasItsRowAndNoSerialMakesNoUnit) {
    // One step and no measurements, as when a run stops before it has measured anything.
    TestRecord r = SampleRecord("run-empty", "", Outcome::Error, 1, 0);
    r.reason = "the board did not open";
    const auto c = db.Open();
    StoreRun(*c, r);
    std::vector<MeasurementRow> rows;
    ForEachMeasurement(*c, {}, [&](const MeasurementRow& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 1u);
    // The single row stands for the run itself, and a step index of -1 marks it as having no
    // measurement. Code that reads rows must check for it before using the step or measurement
    // fields.
    EXPECT_EQ(rows[0].stepIndex, -1);
    EXPECT_EQ(rows[0].run.reason, "the board did not open");
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM units"), 0);
}

TEST_F(DatabaseTest, ARunOfHundredsOfStepsComesBackWholeAndInOrder) {
    // More rows than one statement carries: 231 steps, the first 154 with a measurement each
    // and one with 250, as long plans have them.
    TestRecord r = SampleRecord("run-long", "SN1", Outcome::Pass, 231, 0);
    // Steps 0 to 153 get one measurement each, which become rows 0 to 153.
    for (int i = 0; i < 154; ++i) {
        r.steps[static_cast<std::size_t>(i)].measurements.push_back(
            {"m", 0.5 * i, "V", std::nullopt, std::nullopt, Outcome::Pass, ""});
    }
    // All 250 go to step 200 and become rows 154 to 403. The steps without measurements add no
    // rows, because the run has others to show for it.
    for (int k = 0; k < 250; ++k) {
        r.steps[200].measurements.push_back(
            {"k" + std::to_string(k), double(k), "V", 0.0, 1e3, Outcome::Pass, ""});
    }
    const auto c = db.Open();
    StoreRun(*c, r);
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM steps"), 231);
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM measurements"), 154 + 250);
    std::vector<MeasurementRow> rows;
    ForEachMeasurement(*c, {}, [&](const MeasurementRow& row) { rows.push_back(row); });
    ASSERT_EQ(rows.size(), 404u);
    EXPECT_EQ(rows[153].value, 0.5 * 153);
    // The order has to follow the numeric positions and not the names. Sorted as text, "step 200"
    // would come before "step 99", and the last row would be "k99" instead of "k249".
    EXPECT_EQ(rows[154].stepName, "step 200");
    EXPECT_EQ(rows[154].name, "k0");
    EXPECT_EQ(rows[403].name, "k249");
    EXPECT_EQ(rows[403].value, 249.0);
}

TEST_F(DatabaseTest, TheSameRunSentTwiceIsStoredOnce) {
    const auto c = db.Open();
    const TestRecord r = SampleRecord("run-1", "SN1");
    EXPECT_EQ(StoreRun(*c, r), Stored::New);
    // The run id decides that the run is already there. The second call reports it without an
    // exception, so a sender can repeat a run when it does not know whether the first attempt
    // arrived.
    EXPECT_EQ(StoreRun(*c, r), Stored::AlreadyThere);
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs"), 1);
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM measurements"), 6);
}

TEST_F(DatabaseTest, ARunIsStoredWhollyOrNotAtAll) {
    const auto c = db.Open();
    // A rule of this database that the run's last measurement breaks, after everything else
    // of the run has been written.
    c->Execute("CREATE UNIQUE INDEX test_one_name_per_run ON measurements (run_id, name)");
    // Both steps of the sample have measurements m0, m1 and m2, so the pair ("run-1", "m0") occurs
    // twice and the index rejects the second.
    EXPECT_THROW(StoreRun(*c, SampleRecord("run-1", "SN1")), DatabaseError);
    // units and stations are included because storing a run also creates the rows it refers to,
    // and those must be undone with it.
    for (const char* table : {"runs", "steps", "measurements", "units", "stations"}) {
        EXPECT_EQ(Count(*c, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    }
    // The connection is usable afterwards.
    EXPECT_EQ(StoreRun(*c, SampleRecord("run-2", "SN1", Outcome::Pass, 1, 3)), Stored::New);
}

TEST_F(DatabaseTest, ASerialFullOfQuotesAndSemicolonsIsStoredAndFoundAsItIs) {
    const std::string serial = "SN'; DROP TABLE runs; --\"x\";;'' OR '1'='1 \\ %_?$1";
    TestRecord r = SampleRecord("run-q", serial);
    r.planName = "plan'; DELETE FROM runs; --";
    r.hostName = "host\"; --";
    r.steps[0].measurements[0].reason = "it's \"bad\"; really";
    const auto c = db.Open();
    StoreRun(*c, r);
    StoreRun(*c, SampleRecord("run-other", "SN2"));
    RunFilter f;
    f.serial = serial;
    const auto runs = ListRuns(*c, f);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].serial, serial);
    EXPECT_EQ(runs[0].planName, r.planName);
    EXPECT_EQ(runs[0].hostName, r.hostName);
    // Clearing the filter drops the serial, so this lookup depends on the plan and station texts
    // alone.
    f = {};
    f.plan = r.planName;
    f.station = r.hostName;
    EXPECT_EQ(ListRuns(*c, f).size(), 1u);
    std::string reason;
    ForEachMeasurement(*c, f, [&](const MeasurementRow& m) {
        // Each step has an m0, so the name alone would also match the one in step 1, whose empty
        // reason would overwrite this one.
        if (m.stepIndex == 0 && m.name == "m0") {
            reason = m.reason;
        }
    });
    EXPECT_EQ(reason, "it's \"bad\"; really");
    // Both runs are still there, so none of the SQL inside the texts was carried out.
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs"), 2);
    // Something that merely looks like a pattern finds nothing.
    f = {};
    // As a LIKE pattern this would match both serials, since both begin with "SN". Filters compare
    // for equality, so it matches neither.
    f.serial = "SN%";
    EXPECT_TRUE(ListRuns(*c, f).empty());
}

TEST_F(DatabaseTest, FiltersSelectRunsNewestFirst) {
    const auto c = db.Open();
    struct Run {
        const char* id;
        const char* serial;
        const char* plan;
        const char* host;
        Outcome outcome;
        int day, hour;
    };
    // The ids are single letters and the start times rise from a to e. Joining the ids of a result
    // therefore shows in one short string which runs were chosen and in what order.
    const Run runs[] = {
        {"a", "SN1", "self-test", "station-1", Outcome::Fail, 20, 8},
        {"b", "SN1", "self-test", "station-2", Outcome::Pass, 21, 8},
        {"c", "SN2", "self-test", "station-1", Outcome::Pass, 22, 8},
        {"d", "SN2", "burn-in", "station-1", Outcome::Error, 23, 23},
        {"e", "SN3", "burn-in", "station-2", Outcome::Pass, 24, 0},
    };
    for (const Run& run : runs) {
        TestRecord r = SampleRecord(run.id, run.serial, run.outcome, 1, 1);
        r.planName = run.plan;
        r.hostName = run.host;
        // Without this, all runs would share the sample's start time, and neither the order nor
        // the date filters could be checked.
        r.start = At(run.day, run.hour);
        StoreRun(*c, r);
    }
    auto ids = [&](const RunFilter& f) {
        std::string out;
        for (const RunRow& r : ListRuns(*c, f)) {
            out += r.runId;
        }
        return out;
    };
    struct Case {
        const char* name;
        RunFilter filter;
        const char* expected;
    };
    auto since = [](int day) {
        RunFilter f;
        f.since = At(day, 0);
        return f;
    };
    auto until = [](int day) {
        RunFilter f;
        f.until = At(day, 0);
        return f;
    };
    RunFilter serial, plan, outcome, station, combined, limited;
    serial.serial = "SN1";
    plan.plan = "burn-in";
    outcome.outcome = "PASS";
    station.station = "station-2";
    // SN2 has run c with self-test and run d with burn-in. Only c meets both conditions, which
    // shows that filters are joined with AND.
    combined.serial = "SN2";
    combined.plan = "self-test";
    // The limit applies after sorting, so it keeps the newest runs, e and d, and not the first two
    // stored.
    limited.limit = 2;
    const Case cases[] = {
        {"all", {}, "edcba"},
        {"serial", serial, "ba"},
        {"plan", plan, "ed"},
        {"outcome", outcome, "ecb"},
        {"station", station, "eb"},
        {"serial and plan", combined, "c"},
        {"since a day (inclusive)", since(22), "edc"},
        {"until a day (exclusive)", until(23), "cba"},
        {"newest two", limited, "ed"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(ids(k.filter), k.expected) << k.name;
    }
}

TEST_F(DatabaseTest, TheSummaryCountsYieldAndSpreadAgainstLimits) {
    const auto c = db.Open();
    // SN-A fails then passes, SN-B passes, SN-C errs; one run without a serial passes.
    const std::pair<const char*, Outcome> runs[] = {{"SN-A", Outcome::Fail},
                                                    {"SN-A", Outcome::Pass},
                                                    {"SN-B", Outcome::Pass},
                                                    {"SN-C", Outcome::Error},
                                                    {"", Outcome::Pass}};
    // The mean is 3 and the squared deviations are 4, 1, 0, 1 and 4, in all 10. Divided by n - 1 =
    // 4 this gives a variance of 2.5, the sample variance.
    const double values[] = {1, 2, 3, 4, 5};
    for (int i = 0; i < 5; ++i) {
        TestRecord r =
            SampleRecord("run-" + std::to_string(i), runs[i].first, runs[i].second, 1, 1);
        // The runs start an hour apart, which makes SN-A's failure its first run. With equal
        // times, "first" would have no meaning for the yield.
        r.start = At(20, 8 + i);
        r.steps[0].name = "dc";
        r.steps[0].measurements[0].name = "offset";
        r.steps[0].measurements[0].value = values[i];
        r.steps[0].measurements[0].lowerLimit = 0.0;
        r.steps[0].measurements[0].upperLimit = 10.0;
        StoreRun(*c, r);
    }
    const Summary s = Summarise(*c, {});
    ASSERT_EQ(s.plans.size(), 1u);
    const PlanSummary& p = s.plans[0];
    EXPECT_EQ(p.runs, 5);
    EXPECT_EQ(p.passes, 3);
    EXPECT_EQ(p.failures, 1);
    EXPECT_EQ(p.errors, 1);
    // SN-A counts once for its two runs, and the run without a serial counts as a unit of its own:
    // SN-A, SN-B, SN-C and the unnamed one.
    EXPECT_EQ(p.units, 4);
    EXPECT_EQ(p.firstPasses, 2);  // SN-B and the unnamed unit
    ASSERT_EQ(s.measurements.size(), 1u);
    const MeasurementSummary& m = s.measurements[0];
    // Values from the failed and the errored run count as well; the outcome of a run does not
    // remove its measurements from the statistics.
    EXPECT_EQ(m.count, 5);
    EXPECT_DOUBLE_EQ(*m.mean, 3.0);
    EXPECT_DOUBLE_EQ(*m.sd, std::sqrt(2.5));
    EXPECT_EQ(*m.min, 1.0);
    EXPECT_EQ(*m.max, 5.0);
    // The nearer limit is 0, three means away: 3 / (3 sqrt(2.5)).
    EXPECT_NEAR(*m.Cpk(), 0.632455532, 1e-9);
}

TEST_F(DatabaseTest, TheSpreadKeepsItsDigitsFarFromZero) {
    const auto c = db.Open();
    // 1e9 + 1, 1e9 + 2, 1e9 + 3: a sum of squares would lose them.
    for (int i = 1; i <= 3; ++i) {
        TestRecord r = SampleRecord("run-" + std::to_string(i), "SN", Outcome::Pass, 1, 1);
        // These values are exact as doubles, but their squares lie near 1e18, where neighbouring
        // doubles are 128 apart. The squared deviations add up to only 2 and would vanish in the
        // rounding.
        r.steps[0].measurements[0].value = 1e9 + i;
        StoreRun(*c, r);
    }
    const Summary s = Summarise(*c, {});
    ASSERT_EQ(s.measurements.size(), 1u);
    // The deviations are -1, 0 and 1, so the variance is 2 / (3 - 1) = 1.
    EXPECT_DOUBLE_EQ(*s.measurements[0].sd, 1.0);
}

TEST_F(DatabaseTest, ASerialsHistoryGivesItsMeasurementOverTime) {
    const auto c = db.Open();
    for (int i = 0; i < 3; ++i) {
        TestRecord r = SampleRecord("run-" + std::to_string(i), "SN7", Outcome::Pass, 2, 2);
        r.start = At(20 + i, 8);
        // This is measurement m1 of "step 1", the one the series below asks for; it takes the
        // values 0, 10 and 20.
        r.steps[1].measurements[1].value = 10.0 * i;
        StoreRun(*c, r);
    }
    // This run has an m2 in each step, which SN7's runs lack. It would raise the number of names
    // to 6 if the serial were ignored.
    StoreRun(*c, SampleRecord("other", "SN8"));
    const auto names = MeasurementNames(*c, "SN7");
    // Three runs of 2 steps with 2 measurements give 12 rows but only 4 distinct pairs of step and
    // name.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], (std::pair<std::string, std::string>("step 0", "m0")));
    EXPECT_EQ(names[3], (std::pair<std::string, std::string>("step 1", "m1")));
    const auto series = MeasurementSeries(*c, "SN7", "step 1", "m1");
    ASSERT_EQ(series.size(), 3u);
    // The series runs from oldest to newest, the reverse of ListRuns, so it can be read as a
    // course over time.
    EXPECT_EQ(series[0].startUtc, "2026-12-20T08:00:00.000000Z");
    EXPECT_EQ(series[2].value, 20.0);
    EXPECT_EQ(series[2].lowerLimit, -1.0);
    EXPECT_EQ(series[2].upperLimit, 10.0);
}

#if !defined(NULBASE_TEST_ON_POSTGRES)
// (A PostgreSQL database is made by its administrator, never by nulbase.)
TEST_F(DatabaseTest, QueriesLeaveAMissingDatabaseAbsent) {
    // With create false, a missing file has to be an error. SQLite's plain open would create an
    // empty one, and a mistyped path would then look like a database without runs.
    EXPECT_THROW(db.Open(false), DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(db.Url().path));
}
#endif

}  // namespace
}  // namespace ResultsTest
