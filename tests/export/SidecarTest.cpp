// The sidecar read back with a JSON reader: every setting of the acquisition, the actual rate
// and the time the block ended.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "export/CsvExport.h"
#include "export/Sidecar.h"
#include "tests/export/ExportFixture.h"

namespace {

using namespace ExportTest;
using namespace std::chrono;

// Reads the exported sidecar as JSON rather than comparing its text, so only field values matter
// here. One test covers the name derived from the CSV path, one exports a small block into a
// temporary folder and looks up each setting through ReadJson, and the last parses text built in
// memory for values that cannot be known. ReadJson reports a parse error as a failure and then
// returns an empty object, so the caller's lookups fail in turn instead of stopping the run.
QJsonObject ReadJson(const std::string& path) {
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadAll(path)), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.object();
}

TEST(Sidecar, NameBesideTheCsv) {
    // Only a lower-case ".csv" with a name in front of it is replaced; any other path gets ".json"
    // appended. "/d/.csv" has no name before the ending and "/d.csv/x" has the ending in its
    // folder, so both keep all they had.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/d/run.csv", "/d/run.json"}, {"run.csv", "run.json"},
        {"/d/run", "/d/run.json"},     {"/d/run.CSV", "/d/run.CSV.json"},
        {"/d/.csv", "/d/.csv.json"},   {"/d.csv/x", "/d.csv/x.json"},
    };
    for (const auto& [csv, json] : cases) {
        EXPECT_EQ(DataExport::SidecarPath(csv), json) << csv;
    }
}

TEST(Sidecar, HoldsTheSettingsOfTheBlock) {
    TempFolder dir;
    DataExport::AcquisitionDescription d;
    // Channel 0 is listed twice on purpose: its second pair of columns must come out as ch0_V_2
    // and ch0_counts_2.
    d.entries = {{0, 0, -1.0f, 0}, {3, 2, 4.0f, 6}, {0, 3, -8.0f, 3}};
    d.requestedRate = 30000.0f;
    d.ratePeriodTics = 333;  // 1 / 30000 s rounded to 100 ns tics
    d.samplesPerChannel = 2;
    d.transfer = "interrupt";
    d.externalTrigger = true;
    d.triggerPolarity = 1;
    d.externalClock = false;
    d.zeroCorrection = true;
    d.deviceNumber = 0;
    d.blockEnded = sys_days{2026y / 12 / 22} + 5h + 30min + 7s + 123ms;
    d.programVersion = "0.1";
    Block block(3, 2);
    const auto result = DataExport::ExportBlockCsv(dir / "settings.csv", d, block.View());
    // The sidecar is read from disk next, so a failed export has to end the test here with its own
    // message.
    ASSERT_EQ(result.outcome, DataExport::ExportOutcome::Written) << result.message;
    EXPECT_EQ(result.sidecarPath, dir / "settings.json");

    const QJsonObject o = ReadJson(dir / "settings.json");
    EXPECT_EQ(o["program"].toString(), "nulbase");
    EXPECT_EQ(o["program_version"].toString(), "0.1");
    EXPECT_EQ(o["csv_file"].toString(), "settings.csv");
    EXPECT_EQ(o["requested_rate_Hz"].toDouble(), 30000.0);
    // The rate comes from the whole tics, 1e7 / 333 or about 30030.03 Hz, not from the 30000 asked
    // for. The exact comparison holds only if the number is written with enough digits to read
    // back as the same double.
    EXPECT_EQ(o["actual_rate_Hz"].toDouble(), 1e7 / 333);
    EXPECT_EQ(o["rate_period_tics"].toInt(), 333);
    EXPECT_EQ(o["scan_period_s"].toDouble(), 3.33e-5);
    EXPECT_EQ(o["samples_per_channel"].toInt(), 2);
    EXPECT_EQ(o["transfer"].toString(), "interrupt");
    EXPECT_EQ(o["start"].toString(), "external digital trigger");
    EXPECT_EQ(o["trigger_edge"].toString(), "falling");
    EXPECT_EQ(o["clock"].toString(), "internal");
    EXPECT_EQ(o["zero_correction"].toBool(), true);
    EXPECT_EQ(o["analog_trigger_requested"].toBool(), false);
    EXPECT_EQ(o["block_ended_utc"].toString(), "2026-12-22T05:30:07.123Z");

    struct Entry {
        const char* volts;
        const char* counts;
        int channel;
        int mode;
        const char* modeName;
        double gain;
        int code;
        double low;
        double high;
    };
    // A negative gain gives a range on both sides of zero and a positive one a range from zero up:
    // -8 gives 10 / 8 = 1.25 V either way, 4 gives 0 to 2.5 V.
    const Entry expected[] = {
        {"ch0_V", "ch0_counts", 0, 0, "single-ended", -1, 0, -10, 10},
        {"ch3_V", "ch3_counts", 3, 2, "differential", 4, 6, 0, 2.5},
        {"ch0_V_2", "ch0_counts_2", 0, 3, "pseudo-differential", -8, 3, -1.25, 1.25},
    };
    const QJsonArray entries = o["entries"].toArray();
    ASSERT_EQ(entries.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject e = entries[i].toObject();
        const Entry& x = expected[i];
        EXPECT_EQ(e["volts_column"].toString(), x.volts);
        EXPECT_EQ(e["counts_column"].toString(), x.counts);
        EXPECT_EQ(e["channel"].toInt(), x.channel);
        EXPECT_EQ(e["input_mode"].toInt(), x.mode);
        EXPECT_EQ(e["input_mode_name"].toString(), x.modeName);
        EXPECT_EQ(e["gain"].toDouble(), x.gain);
        EXPECT_EQ(e["gain_code"].toInt(), x.code);
        EXPECT_EQ(e["range_low_V"].toDouble(), x.low);
        EXPECT_EQ(e["range_high_V"].toDouble(), x.high);
    }
}

TEST(Sidecar, UnknownValuesAreNullAndTextIsEscaped) {
    DataExport::AcquisitionDescription d;
    // Mode 5 has no name of its own and a gain code of -1 stands for none, so the code and the
    // range limits read null and the mode is named by its number.
    d.entries = {{1, 5, 3.0f, -1}};
    d.requestedRate = 1000.0f;
    d.externalClock = true;
    d.programVersion = "0.1 \"test\"\\\n";
    const QJsonDocument doc = QJsonDocument::fromJson(
        QByteArray::fromStdString(DataExport::SidecarText("/x/\"odd\".csv", d, nullptr)));
    ASSERT_TRUE(doc.isObject());
    const QJsonObject o = doc.object();
    EXPECT_EQ(o["program_version"].toString(), "0.1 \"test\"\\\n");
    EXPECT_EQ(o["csv_file"].toString(), "\"odd\".csv");
    EXPECT_TRUE(o["actual_rate_Hz"].isNull());
    EXPECT_TRUE(o["rate_period_tics"].isNull());
    // With the actual rate unknown, the time column still needs a rate and takes the requested
    // one.
    EXPECT_EQ(o["time_column_rate_Hz"].toDouble(), 1000.0);
    EXPECT_EQ(o["clock"].toString(), "external pacer");
    const QJsonObject e = o["entries"].toArray()[0].toObject();
    EXPECT_TRUE(e["gain_code"].isNull());
    EXPECT_TRUE(e["range_low_V"].isNull());
    EXPECT_EQ(e["input_mode_name"].toString(), "mode 5");
}

}  // namespace
