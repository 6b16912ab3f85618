// The parsers of outside text (database URLs, dates, spool files), the data folder, the
// report texts and the capability figure; no database needed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "results/DatabaseUrl.h"
#include "results/Queries.h"
#include "results/ResultsReport.h"
#include "results/RunStore.h"
#include "results/Spool.h"
#include "results/TimeText.h"
#include "tests/results/ResultsFixture.h"

namespace ResultsTest {
namespace {

using namespace TestResults;
using ::testing::HasSubstr;
using ::testing::Not;

// An accepted URL yields its engine and, for SQLite only, a path. For PostgreSQL the path stays
// empty and the whole URI is kept.
TEST(DatabaseUrlTest, AcceptsSqliteFilesAndPostgresUris) {
    struct Case {
        const char* text;
        Engine engine;
        const char* path;
    };
    const Case cases[] = {
        {"sqlite:/var/lib/nulbase/results.sqlite", Engine::Sqlite,
         "/var/lib/nulbase/results.sqlite"},
        {"sqlite:relative.sqlite", Engine::Sqlite, "relative.sqlite"},
        // A path, never an SQLite URI with options.
        {"sqlite:file:x.db?mode=memory", Engine::Sqlite, "file:x.db?mode=memory"},
        {"postgresql://tester@db.example:5433/results", Engine::Postgres, ""},
        {"postgresql:///results?host=/run/postgresql", Engine::Postgres, ""},
        {"postgres://db/results?service=line&sslmode=require", Engine::Postgres, ""},
        {"postgresql://a:5432,b:5433/results", Engine::Postgres, ""},
    };
    for (const Case& k : cases) {
        const UrlParse p = ParseDatabaseUrl(k.text);
        // This has to be an ASSERT: the lines after it dereference p.url, which is empty when the
        // text was refused.
        ASSERT_TRUE(p.url) << k.text << ": " << p.problem;
        EXPECT_EQ(p.url->engine, k.engine) << k.text;
        EXPECT_EQ(p.url->path, k.path) << k.text;
        // None of these texts holds a password, so the form shown to users must equal the input
        // exactly.
        EXPECT_EQ(p.url->Shown(), k.text);
    }
}

TEST(DatabaseUrlTest, RefusesWhatItCannotUseAndNeverRepeatsAPassword) {
    // The text is a std::string here, because one case contains a NUL byte and two are built by
    // repetition.
    struct Case {
        std::string text;
        const char* problem;
    };
    // The case with both a password and a bad port must be refused for the password, so that no
    // message about the port can quote the URI. The port cases sit just outside the valid range of
    // 1 to 65535, or are not numbers at all. In a list of hosts, one bad port spoils the whole
    // URI.
    const Case cases[] = {
        {"", "use sqlite:PATH or a PostgreSQL URI"},
        {"sqlite:", "needs a file name"},
        {"mysql://db/results", "use sqlite:PATH"},
        {"/home/tester/results.sqlite", "use sqlite:PATH"},
        {"postgresql://tester:s3cret@db/results", "holds a password"},
        {"postgresql://db/results?password=s3cret", "holds a password"},
        {"postgresql://db/results?sslmode=require&password=s3cret", "holds a password"},
        {"postgresql://tester:s3cret@db:notaport/results", "holds a password"},
        {"postgresql://db:99999999999999999999/results", "cannot be read"},
        {"postgresql://db:0/results", "cannot be read"},
        {"postgresql://db:65536/results", "cannot be read"},
        {"postgresql://db:-1/results", "cannot be read"},
        {"postgresql://a:5432,b:x/results", "cannot be read"},
        {"postgresql://db/results?nonsense=1", "cannot be read"},
        {"postgresql://db/%zz", "cannot be read"},
        {"sqlite:" + std::string(5000, 'a'), "longer than 4096"},
        {"postgresql://db/" + std::string(100000, 'x'), "longer than 4096"},
        {std::string("sqlite:a\0b", 10), "NUL"},
    };
    for (const Case& k : cases) {
        const UrlParse p = ParseDatabaseUrl(k.text);
        // Failure messages show only the first 80 characters, since one of the inputs is over
        // 100,000 long.
        EXPECT_FALSE(p.url) << k.text.substr(0, 80);
        EXPECT_THAT(p.problem, HasSubstr(k.problem)) << k.text.substr(0, 80);
        EXPECT_THAT(p.problem, Not(HasSubstr("s3cret")));
        // A problem text must stay short however long the input was, so it can go into a log or
        // onto a terminal as it is.
        EXPECT_LT(p.problem.size(), 300u);
    }
}

TEST(DataFolderTest, FollowsXdgDataHomeThenHome) {
    // The arguments are the values of XDG_DATA_HOME and HOME, in that order, and null means unset.
    // Passing them in lets the test run without changing the environment.
    EXPECT_EQ(DataFolder("/data", "/home/t"), "/data/nulbase");
    EXPECT_EQ(DataFolder(nullptr, "/home/t"), "/home/t/.local/share/nulbase");
    // A relative XDG_DATA_HOME is ignored, as the base directory rules say.
    EXPECT_EQ(DataFolder("relative", "/home/t"), "/home/t/.local/share/nulbase");
    // An empty variable counts as unset. Taken literally, it would give "/nulbase" at the root of
    // the file system.
    EXPECT_EQ(DataFolder("", "/home/t"), "/home/t/.local/share/nulbase");
    // With neither variable usable there is no folder to name, and the result is empty instead of
    // a guess.
    EXPECT_FALSE(DataFolder(nullptr, nullptr));
    EXPECT_FALSE(DataFolder("", ""));
    EXPECT_EQ(DefaultDatabase("/data/nulbase").Shown(), "sqlite:/data/nulbase/results.sqlite");
    EXPECT_EQ(SpoolFolder("/data/nulbase"), "/data/nulbase/spool");
}

TEST(DateTest, TakesDatesAndTimesInUtc) {
    // A text stands for a half-open range: first is included, after is not. Its length is the
    // precision that was written, so a date covers a day, "13:05" the minute up to 13:06:00, and
    // "13:05:09" a single second.
    struct Case {
        const char* text;
        const char* first;
        const char* after;
    };
    // Several cases make the end carry over: 31 December into the next year, 29 February of a leap
    // year into March, and 23:59:59 into the next day. The last two check both ends of the
    // accepted years.
    const Case cases[] = {
        {"2026-12-24", "2026-12-24T00:00:00.000000Z", "2026-12-25T00:00:00.000000Z"},
        {"2026-12-31", "2026-12-31T00:00:00.000000Z", "2027-01-01T00:00:00.000000Z"},
        {"2028-02-29", "2028-02-29T00:00:00.000000Z", "2028-03-01T00:00:00.000000Z"},
        {"2026-12-24T13:05", "2026-12-24T13:05:00.000000Z", "2026-12-24T13:06:00.000000Z"},
        {"2026-12-24 13:05:09", "2026-12-24T13:05:09.000000Z", "2026-12-24T13:05:10.000000Z"},
        {"2026-12-24T23:59:59Z", "2026-12-24T23:59:59.000000Z", "2026-12-25T00:00:00.000000Z"},
        {"1900-01-01", "1900-01-01T00:00:00.000000Z", "1900-01-02T00:00:00.000000Z"},
        {"2200-12-31", "2200-12-31T00:00:00.000000Z", "2201-01-01T00:00:00.000000Z"},
    };
    for (const Case& k : cases) {
        const DateParse p = ParseDate(k.text);
        ASSERT_TRUE(p.range) << k.text << ": " << p.problem;
        // Both ends are compared as UTC text, so a mistake shows up as a readable time.
        EXPECT_EQ(UtcText(p.range->first), k.first) << k.text;
        EXPECT_EQ(UtcText(p.range->after), k.after) << k.text;
    }
}

TEST(DateTest, RefusesWhatIsNotADateOrOutOfRange) {
    // Among the less obvious cases, 2027 is not a leap year, fractions of a second and offsets
    // such as +01:00 are not taken, and neither hour 24 nor second 60 exists here. The years 1677
    // and 9999 matter because a 64-bit count of nanoseconds reaches only from 1677 to 2262, so
    // converting such dates could overflow.
    const std::string cases[] = {
        "",
        "yesterday",
        "24.12.2026",
        "2026-1-24",
        "2026-12-24T13",
        "2026-12-24T13:05:09.5",
        "2026-12-24T13:05+01:00",
        "2027-02-29",
        "2026-13-01",
        "2026-00-10",
        "2026-12-32",
        "2026-12-24T24:00",
        "2026-12-24T23:60",
        "2026-12-24T23:59:60",
        "0000-01-01",
        "1677-09-21",
        "9999-12-31",
        "+2026-12-24",
        "-2026-12-24",
        "2026-12-24\n",
        std::string(100000, '9'),
        "99999999999999999999-01-01",
    };
    for (const std::string& text : cases) {
        const DateParse p = ParseDate(text);
        EXPECT_FALSE(p.range) << text.substr(0, 40);
        // A refusal must always give a reason, even for an empty text.
        EXPECT_FALSE(p.problem.empty());
        EXPECT_LT(p.problem.size(), 200u);
    }
}

TEST(TimeTextTest, WritesFixedWidthUtcAndReadsItBack) {
    const auto t = At(24, 9, 5) + std::chrono::microseconds(123456);
    // The fraction is always written with six digits. That fixed width makes the texts sort in the
    // order of their times.
    EXPECT_EQ(UtcText(t), "2026-12-24T09:05:00.123456Z");
    EXPECT_EQ(FromUtcText(UtcText(t)), t);
    // A default time point is the start of the Unix epoch.
    EXPECT_EQ(UtcText({}), "1970-01-01T00:00:00.000000Z");
    // The reader takes only the exact form the writer produces, so a time without its fraction is
    // refused.
    EXPECT_FALSE(FromUtcText("2026-12-24T09:05:00Z"));
    // The shape is right, but 30 February does not exist. It must be refused and not rolled over
    // into March.
    EXPECT_FALSE(FromUtcText("2026-02-30T09:05:00.000000Z"));
}

TEST(SpoolTextTest, KeepsEveryFieldAndEveryDigit) {
    TestRecord r = SampleRecord("run-1", "SN'; \"x\"", Outcome::Fail);
    r.reason = "über \"quoted\"";
    r.start += std::chrono::microseconds(7);
    // The sum is 0.30000000000000004 and not 0.3. It needs 17 significant digits, so a writer with
    // fewer would change the value.
    r.steps[0].measurements[0].value = 0.1 + 0.2;
    // JSON has no number for infinity, so the spool text needs a form of its own for it, one that
    // also keeps the sign and differs from a missing value.
    r.steps[0].measurements[1].value = -std::numeric_limits<double>::infinity();
    r.steps[0].measurements[2].value.reset();
    r.steps[0].measurements[2].outcome = Outcome::Error;
    r.steps[1].measurements[0].lowerLimit.reset();
    // The database URL travels with the record, so a spooled run can later be sent to the database
    // it was meant for.
    const auto url = Parsed("postgresql://tester@db/results");
    const SpoolRead back = ReadSpoolText(SpoolText(url, r));
    // The checks below dereference the record, so the test has to stop here if reading failed.
    ASSERT_TRUE(back.record) << back.problem;
    EXPECT_EQ(back.url->Shown(), url.Shown());
    const TestRecord& b = *back.record;
    EXPECT_EQ(b.serial, r.serial);
    EXPECT_EQ(b.reason, r.reason);
    EXPECT_EQ(b.start, r.start);
    EXPECT_EQ(b.outcome, Outcome::Fail);
    EXPECT_EQ(b.steps.size(), 2u);
    EXPECT_EQ(b.steps[0].measurements[0].value, 0.1 + 0.2);
    EXPECT_EQ(b.steps[0].measurements[1].value, -std::numeric_limits<double>::infinity());
    // The missing value has to come back as missing, not as 0, which would look like a real
    // measurement.
    EXPECT_FALSE(b.steps[0].measurements[2].value);
    EXPECT_EQ(b.steps[0].measurements[2].outcome, Outcome::Error);
    EXPECT_FALSE(b.steps[1].measurements[0].lowerLimit);
    EXPECT_EQ(b.steps[1].end, r.steps[1].end);
}

TEST(SpoolTextTest, RefusesFilesThatAreNotSpooledRuns) {
    // The cases fail at successive depths: no JSON, cut JSON, the wrong type, a foreign format, an
    // unknown version, an unusable database URL, and a record with a number as its run id. The
    // last one opens 100,000 nested arrays, which could exhaust the stack of a recursive parser
    // that has no depth limit.
    const std::string cases[] = {
        "",
        "{",
        "[]",
        R"({"format": "something else"})",
        R"({"format": "nulbase spooled run", "format_version": 99})",
        R"({"format": "nulbase spooled run", "format_version": 1, "database": "mysql://x",
            "record": {}})",
        R"({"format": "nulbase spooled run", "format_version": 1, "database": "sqlite:/x",
            "record": {"run_id": 5}})",
        std::string(100000, '['),
    };
    for (const std::string& text : cases) {
        const SpoolRead r = ReadSpoolText(text);
        EXPECT_FALSE(r.record) << text.substr(0, 60);
        // Reading reports the reason in the result and does not throw, so one bad file need not
        // stop the work on others.
        EXPECT_FALSE(r.problem.empty());
    }
}

TEST(UnstorableTest, NamesWhatNoDatabaseWouldTake) {
    struct Case {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, which lets each case
        // carry its own change to the record.
        void (*change)(TestRecord&);
        const char* problem;
    };
    const Case cases[] = {
        {"no run id", [](TestRecord& r) { r.runId.clear(); }, "no run id"},
        {"long run id", [](TestRecord& r) { r.runId = std::string(201, 'a'); }, "longer"},
        {"NUL in serial", [](TestRecord& r) { r.serial = std::string("a\0b", 3); }, "NUL"},
        {"Latin-1 serial", [](TestRecord& r) { r.serial = "\xfc"; }, "not UTF-8"},
        {"overlong slash", [](TestRecord& r) { r.planName = "\xc0\xaf"; }, "not UTF-8"},
        {"surrogate", [](TestRecord& r) { r.hostName = "\xed\xa0\x80"; }, "not UTF-8"},
        {"cut sequence", [](TestRecord& r) { r.reason = "ab\xe2\x82"; }, "not UTF-8"},
        {"bad measurement", [](TestRecord& r) { r.steps[1].measurements[2].unit = "\xff"; },
         "measurement"},
    };
    for (const Case& k : cases) {
        // Each case starts from a fresh, storable record, so the change it makes is the only thing
        // wrong with it.
        TestRecord r = SampleRecord("run-1", "SN1");
        k.change(r);
        // The result is the problem found, and an empty optional means that the record can be
        // stored.
        const auto problem = Unstorable(r);
        ASSERT_TRUE(problem) << k.name;
        EXPECT_THAT(*problem, HasSubstr(k.problem)) << k.name;
    }
    // Well-formed UTF-8 sequences of three, four and two bytes must pass, so the check cannot
    // simply refuse everything outside ASCII.
    TestRecord fine = SampleRecord("run-1", "SN \xe2\x82\xac \xf0\x9f\x94\xa7 \xc3\xbc");
    EXPECT_FALSE(Unstorable(fine));
}

TEST(CpkTest, MeasuresTheMeanToTheNearerLimitInThreeSigmas) {
    struct Case {
        // The figure is the smaller distance from the mean to a limit, divided by three standard
        // deviations. For mean 8, deviation 1 and limits 0 and 10, the distances are 8 and 2,
        // which gives 2 / 3. With a lower limit of 2 alone it is 6 / 3 = 2.
        std::optional<double> mean, sd, lower, upper, cpk;
    };
    // A spread that is zero or unknown, or a lack of both limits, gives no figure at all. Zero
    // would mean a division by zero.
    const Case cases[] = {
        {5.0, 1.0, 0.0, 10.0, 5.0 / 3.0},
        {8.0, 1.0, 0.0, 10.0, 2.0 / 3.0},
        {8.0, 1.0, std::nullopt, 10.0, 2.0 / 3.0},
        {8.0, 1.0, 2.0, std::nullopt, 2.0},
        {12.0, 1.0, 0.0, 10.0, -2.0 / 3.0},  // outside: negative
        {5.0, 0.0, 0.0, 10.0, std::nullopt},
        {5.0, std::nullopt, 0.0, 10.0, std::nullopt},
        {5.0, 1.0, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& k : cases) {
        const auto cpk = Cpk(k.mean, k.sd, k.lower, k.upper);
        // Presence is compared first, so the dereferences below happen only when both sides hold a
        // value.
        ASSERT_EQ(cpk.has_value(), k.cpk.has_value());
        if (cpk) {
            EXPECT_DOUBLE_EQ(*cpk, *k.cpk);
        }
    }
}

TEST(ReportTest, OneLinePerRunAndCsvFieldsQuoted) {
    RunRow r;
    r.runId = "id-1";
    r.planName = "self-test";
    // A line break in a serial would split the run over two lines, so the report writes it as a
    // backslash and an n.
    r.serial = "SN\n1";
    r.hostName = "station-1";
    r.board = "sim";
    r.startUtc = "2026-12-24T09:05:00.123456Z";
    r.outcome = "PASS";
    // The line drops the microseconds and pads the outcome so that the columns after it line up.
    // The 0 after "sim" is the device number, which the test leaves at its default.
    EXPECT_EQ(RunLine(r), "2026-12-24 09:05:00Z  PASS   SN\\n1  self-test  station-1  sim 0  id-1");
    MeasurementRow m;
    m.run = r;
    // The CSV field contains both a comma and quotes. It must therefore be put in quotes, with
    // each inner quote doubled, or a reader would split it in two.
    m.run.serial = "SN \"7\", rev B";
    m.stepIndex = 0;
    m.stepName = "dc";
    m.name = "offset";
    m.value = 0.1;
    m.unit = "V";
    m.upperLimit = 1e-5;
    m.outcome = "PASS";
    const std::string row = MeasurementCsvRow(m);
    EXPECT_THAT(row, HasSubstr(",\"SN \"\"7\"\", rev B\","));
    // The lower limit was never set, so its field is empty, between the unit and 1e-05. The reason
    // is empty too, which is why the row ends with a comma before the line break.
    EXPECT_THAT(row, HasSubstr(",dc,offset,0.1,V,,1e-05,PASS,\n"));
    // As many fields as the header names.
    const std::string header = MeasurementCsvHeader();
    // 19 commas separate 20 column names. Adding or removing a column means changing this number
    // along with the header and the row.
    EXPECT_EQ(std::count(header.begin(), header.end(), ','), 19);
}

}  // namespace
}  // namespace ResultsTest
