// The JSON test record and JUnit XML: every field a reader needs, outside text that cannot break
// either format, and files written whole or not at all.
#include <gtest/gtest.h>

#include <QXmlStreamReader>
#include <nlohmann/json.hpp>

#include "plans/RecordFiles.h"
#include "tests/plans/PlansFixture.h"

namespace {

using TestPlans::Outcome;

// Holds a measurement of each outcome, plus a step refused before it measured anything. Nothing in
// it comes from the clock or from chance, so two calls give equal records and the tests can
// compare texts made from separate calls.
TestPlans::TestRecord Sample() {
    TestPlans::TestRecord r;
    r.runId = "0f8fad5b-d9cb-469f-a165-70867728950e";
    r.planName = "bench <\"&'>";
    r.planFile = "/plans/bench.toml";
    // A SHA-256 digest written in hex has 64 characters.
    r.planSha256 = std::string(64, 'a');
    r.serial = "SN-1\x01\xff";  // a control character and a byte that is no UTF-8
    r.board = "sim";
    r.device = 3;
    r.boardModel = "TRX-5520";
    r.hostName = "line";
    r.programVersion = "0.1";
    r.start = std::chrono::system_clock::time_point(std::chrono::seconds(1798000000));
    // The extra half second makes the end time show whether milliseconds survive the formatting.
    r.end = r.start + std::chrono::milliseconds(1500);
    r.outcome = Outcome::Fail;
    TestPlans::StepRecord s;
    s.name = "take";
    s.kind = "acquire";
    s.outcome = Outcome::Fail;
    s.start = r.start;
    s.end = r.end;
    s.measurements.push_back({"pass", 1.5, "V", 1.0, 2.0, Outcome::Pass, ""});
    // An absent lower limit makes the limit one-sided, which the texts word as "at most 2 V". The
    // "error" entry below lacks the upper limit instead, and the value too.
    s.measurements.push_back(
        {"fail", 2.5, "V", std::nullopt, 2.0, Outcome::Fail, "2.5 V is outside at most 2 V"});
    s.measurements.push_back(
        {"error", std::nullopt, "dB", 80.0, std::nullopt, Outcome::Error, "no tone"});
    r.steps.push_back(s);
    // This step has a reason of its own and no measurements, so a writer that only walks the
    // measurements would lose it.
    TestPlans::StepRecord refused;
    refused.name = "out";
    refused.kind = "analog_output";
    refused.outcome = Outcome::Error;
    refused.reason = "the board refused";
    r.steps.push_back(refused);
    return r;
}

TEST(RecordJsonTest, HoldsTheRunAndEveryMeasurement) {
    const nlohmann::json j = nlohmann::json::parse(TestPlans::RecordJsonText(Sample()));
    EXPECT_EQ(j["plan_name"], "bench <\"&'>");
    EXPECT_EQ(j["plan_sha256"], std::string(64, 'a'));
    EXPECT_EQ(j["device"], 3);
    EXPECT_EQ(j["board_model"], "TRX-5520");
    EXPECT_EQ(j["outcome"], "FAIL");
    // 1798000000 s after the epoch.
    EXPECT_EQ(j["start_utc"], "2026-12-23T04:26:40.000Z");
    // 1.5 s after the start: 04:26:40.000 becomes 04:26:41.500.
    EXPECT_EQ(j["end_utc"], "2026-12-23T04:26:41.500Z");
    const auto& m = j["steps"][0]["measurements"];
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0]["value"], 1.5);
    EXPECT_EQ(m[0]["lower_limit"], 1.0);
    EXPECT_EQ(m[0]["outcome"], "PASS");
    // A limit that was not set is written as null, not as 0, which would read as a real limit. The
    // same holds for the missing value below.
    EXPECT_TRUE(m[1]["lower_limit"].is_null());
    EXPECT_EQ(m[1]["reason"], "2.5 V is outside at most 2 V");
    EXPECT_TRUE(m[2]["value"].is_null());
    EXPECT_EQ(m[2]["outcome"], "ERROR");
    // The byte that is no UTF-8 is replaced, so the record is still JSON.
    EXPECT_EQ(j["serial"], "SN-1\x01\xEF\xBF\xBD");
}

TEST(JUnitXmlTest, OneTestCasePerMeasurementThatAnyReaderParses) {
    const std::string xml = TestPlans::JUnitXmlText(Sample());
    // Goes through a real XML reader, so the quotes, ampersand and angle brackets in the plan name
    // are compared after unescaping. Any valid way of escaping them passes.
    QXmlStreamReader reader(QByteArray::fromStdString(xml));
    int cases = 0;
    int failures = 0;
    int errors = 0;
    QStringList classnames;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            continue;
        }
        if (reader.name() == QLatin1String("testsuite")) {
            // Three measurements plus the refused step, which counts as one case of its own
            // because it has no measurements. The two errors are the measurement without a value
            // and that refused step.
            EXPECT_EQ(reader.attributes().value("tests").toString(), "4");
            EXPECT_EQ(reader.attributes().value("failures").toString(), "1");
            EXPECT_EQ(reader.attributes().value("errors").toString(), "2");
            EXPECT_EQ(reader.attributes().value("name").toString(), "bench <\"&'>");
        } else if (reader.name() == QLatin1String("testcase")) {
            ++cases;
            classnames << reader.attributes().value("classname").toString();
        } else if (reader.name() == QLatin1String("failure")) {
            ++failures;
            // The message is built from the value and its limits; it is not the measurement's own
            // reason, which reads "2.5 V is outside at most 2 V".
            EXPECT_EQ(reader.attributes().value("message").toString(),
                      "value 2.5 V, limits at most 2 V");
        } else if (reader.name() == QLatin1String("error")) {
            ++errors;
        }
    }
    // atEnd() also becomes true on a parse error, so the loop above ends quietly on broken XML.
    // This check tells the two apart.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Counted from the elements themselves, so the totals in the testsuite attributes and the
    // cases really written must agree.
    EXPECT_EQ(cases, 4);
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(errors, 2);
    // The class name is the plan name, a dot and the step name, which groups the measurements by
    // step. The refused step comes last.
    EXPECT_EQ(classnames.first(), "bench <\"&'>.take");
    EXPECT_EQ(classnames.last(), "bench <\"&'>.out");
    // The serial's control character and the byte that is no UTF-8 are replaced.
    const QString x = QString::fromStdString(xml);
    // XML 1.0 cannot hold U+0001 even as a character reference, so it becomes a question mark
    // here, while JSON can escape it and keeps it. The bad byte becomes U+FFFD in both.
    EXPECT_TRUE(x.contains(QStringLiteral("value=\"SN-1?\uFFFD\"")));
}

TEST(RecordFilesTest, WrittenWholeOrNotAtAll) {
    PlansTest::TempFolder dir;
    std::string reason;
    ASSERT_TRUE(TestPlans::WriteRecordJson(dir / "r.json", Sample(), reason)) << reason;
    ASSERT_TRUE(TestPlans::WriteJUnitXml(dir / "r.xml", Sample(), reason)) << reason;
    // The file must equal the generated text byte for byte, so nothing is cut off, added or
    // translated on the way to disk.
    EXPECT_EQ(PlansTest::ReadAll(dir / "r.json"), TestPlans::RecordJsonText(Sample()));
    EXPECT_EQ(PlansTest::ReadAll(dir / "r.xml"), TestPlans::JUnitXmlText(Sample()));

    // The parent folder does not exist, so the write has to fail, and the reason must name the
    // full path.
    EXPECT_FALSE(TestPlans::WriteJUnitXml(dir / "missing/r.xml", Sample(), reason));
    EXPECT_NE(reason.find("the JUnit file \"" + (dir / "missing/r.xml") + "\" was not written"),
              std::string::npos)
        << reason;
    // A failed write must not create the missing folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(MeasurementLineTest, SaysValueLimitsAndTheWord) {
    // The initialisers are name, value, unit, lower limit, upper limit, outcome and reason. With
    // an empty reason the line ends at the outcome word, with no colon after it.
    EXPECT_EQ(
        TestPlans::MeasurementLine({"ENOB", 13.43, "bits", 13.3, std::nullopt, Outcome::Pass, ""}),
        "ENOB: 13.43 bits (limits at least 13.3 bits) PASS");
    EXPECT_EQ(TestPlans::MeasurementLine(
                  {"SNR", std::nullopt, "dB", 80.0, std::nullopt, Outcome::Error, "no tone"}),
              "SNR: no value (limits at least 80 dB) ERROR: no tone");
    // The same measurement as above without the outcome word: the reason follows a comma here, not
    // "ERROR:".
    EXPECT_EQ(TestPlans::MeasurementText(
                  {"SNR", std::nullopt, "dB", 80.0, std::nullopt, Outcome::Error, "no tone"}),
              "SNR: no value (limits at least 80 dB), no tone");
}

}  // namespace
