// Settings files: the JSON beside an export read back into the request it describes; what the
// reader does not know is ignored, what it needs and finds wrong is refused by name.
#include <gtest/gtest.h>

#include "export/Sidecar.h"
#include "plans/SettingsFile.h"
#include "tests/plans/PlansFixture.h"

namespace {

// Picks values that differ from what the reader fills in for an absent field, such as "interrupt"
// and an external clock, so a field lost on the way does not pass by luck.
DataExport::AcquisitionDescription Description() {
    DataExport::AcquisitionDescription d;
    d.entries = {{3, 0, -1.0f, 0}, {5, 3, 2.0f, 5}};
    d.requestedRate = 2500.0f;
    // The period that belongs to the rate above: 10^7 / 2500 = 4000.
    d.ratePeriodTics = 4000;
    d.samplesPerChannel = 1234;
    d.deviceNumber = 2;
    d.transfer = "interrupt";
    d.externalTrigger = true;
    d.triggerPolarity = 1;
    d.externalClock = true;
    d.zeroCorrection = true;
    d.programVersion = "0.1";
    return d;
}

TEST(SettingsFileTest, TheSidecarOfAnExportGivesItsRequestBack) {
    const std::string text = DataExport::SidecarText("x.csv", Description(), nullptr);
    const TestPlans::SettingsRead read = TestPlans::ParseSettingsText(text, "x.json");
    // ASSERT, because the next line dereferences the request; the reader's own error text is
    // printed when there is none.
    ASSERT_TRUE(read.request.has_value()) << read.error;
    const VantrelLibrary::AcquisitionRequest& r = *read.request;
    // The two entries are turned from rows into columns: {3, 0, -1} and {5, 3, 2} become channels
    // 3 and 5, modes 0 and 3, gains -1 and 2. The three lists must keep the same order, since an
    // index ties them together.
    EXPECT_EQ(r.ChannelList, (std::vector<std::int16_t>{3, 5}));
    EXPECT_EQ(r.InputModeList, (std::vector<std::int16_t>{0, 3}));
    EXPECT_EQ(r.GainList, (std::vector<float>{-1.0f, 2.0f}));
    EXPECT_EQ(r.Frequency, 2500.0f);
    EXPECT_EQ(r.Samples, 1234);
    EXPECT_EQ(r.DeviceNumber, 2);
    // The word "interrupt" comes back as 1. A text that names no transfer gives 2, as a later test
    // shows.
    EXPECT_EQ(r.TransferChoice, 1);
    EXPECT_TRUE(r.ExternalTrigger);
    EXPECT_EQ(r.TriggerPolarity, 1);
    EXPECT_TRUE(r.ExternalClock);
    EXPECT_TRUE(r.ZeroCorrection);
}

TEST(SettingsFileTest, WrittenAndReadBack) {
    PlansTest::TempFolder dir;
    std::string reason;
    ASSERT_TRUE(TestPlans::WriteSettingsFile(dir / "s.json", Description(), reason)) << reason;
    const TestPlans::SettingsRead read = TestPlans::ReadSettingsFile(dir / "s.json");
    ASSERT_TRUE(read.request.has_value()) << read.error;
    // One field is enough to show that the file was written and read; the mapping of the fields is
    // checked on the text above.
    EXPECT_EQ(read.request->Samples, 1234);
}

TEST(SettingsFileTest, FieldsItDoesNotKnowAreIgnored) {
    // The unknown fields sit both inside an entry and at the top level, and include an object and
    // a nested list, so the reader must skip whole structures as well as plain values.
    const TestPlans::SettingsRead read = TestPlans::ParseSettingsText(
        R"({"entries": [{"channel": 1, "gain": -2, "colour": "red"}], "requested_rate_Hz": 1000,
            "samples_per_channel": 10, "csv_crc32": "0badf00d", "recording": {"blocks": 3},
            "future": [1, 2, {"x": null}]})",
        "s.json");
    ASSERT_TRUE(read.request.has_value()) << read.error;
    EXPECT_EQ(read.request->GainList, std::vector<float>{-2.0f});
    // The text has no transfer and no clock field, so these are the values the reader fills in by
    // itself.
    EXPECT_EQ(read.request->TransferChoice, 2);
    EXPECT_FALSE(read.request->ExternalClock);
}

struct BadSettings {
    const char* name;
    std::string text;
    // A part of the error text, enough to show that the right field or cause is named.
    const char* says;
};
void PrintTo(const BadSettings& c, std::ostream* os) {
    *os << c.name;
}

class BadSettingsTest : public testing::TestWithParam<BadSettings> {};

TEST_P(BadSettingsTest, IsRefusedNamingTheField) {
    const TestPlans::SettingsRead read = TestPlans::ParseSettingsText(GetParam().text, "s.json");
    EXPECT_FALSE(read.request.has_value());
    // The error must begin with this sentence, so a user learns which file was refused before the
    // detail.
    EXPECT_EQ(read.error.rfind("The settings file \"s.json\" was not used: ", 0), 0u) << read.error;
    EXPECT_NE(read.error.find(GetParam().says), std::string::npos) << read.error;
    // Keeps the error from echoing the input: the unknown transfer in the table is 100000
    // characters long and must not be quoted in full.
    EXPECT_LT(read.error.size(), 300u);
}

// The two other fields a request needs, both valid, so that in the cases using it the fault under
// test is the only one.
const std::string kRest = R"("requested_rate_Hz": 1000, "samples_per_channel": 10)";

// The numeric cases sit where a careless conversion would slip. 99999999999999999999 is beyond any
// 64-bit integer, 1e308 fits a double but not the float that holds the rate, and 1.5 samples would
// truncate to 1. The last case is a single byte over the size limit and holds only spaces, so it
// must be refused for its size before the parser can call it bad JSON.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSettingsTest,
    testing::Values(
        BadSettings{"NotJson", "{\"entries\": [", "it is not JSON"},
        BadSettings{"NotAnObject", "[1, 2]", "not a JSON object"},
        BadSettings{"NoEntries", "{" + kRest + "}", "field \"entries\" is missing"},
        BadSettings{"EmptyEntries", "{\"entries\": [], " + kRest + "}",
                    "field \"entries\" must be a list"},
        BadSettings{"GainTheBoardLacks",
                    "{\"entries\": [{\"channel\": 0, \"gain\": 3}], " + kRest + "}",
                    "field \"entries[0].gain\""},
        BadSettings{
            "ChannelOverflows",
            "{\"entries\": [{\"channel\": 99999999999999999999, \"gain\": -1}], " + kRest + "}",
            "field \"entries[0].channel\" must be a whole number from 0 to 32767"},
        BadSettings{"ChannelUnderflows",
                    "{\"entries\": [{\"channel\": -1, \"gain\": -1}], " + kRest + "}",
                    "field \"entries[0].channel\""},
        BadSettings{"ChannelAsText",
                    "{\"entries\": [{\"channel\": \"0\", \"gain\": -1}], " + kRest + "}",
                    "field \"entries[0].channel\""},
        BadSettings{
            "ModeOne",
            "{\"entries\": [{\"channel\": 0, \"gain\": -1, \"input_mode\": 1}], " + kRest + "}",
            "field \"entries[0].input_mode\""},
        BadSettings{
            "RateNegative",
            R"({"entries": [{"channel": 0, "gain": -1}], "requested_rate_Hz": -1, "samples_per_channel": 10})",
            "field \"requested_rate_Hz\""},
        BadSettings{
            "RateHuge",
            R"({"entries": [{"channel": 0, "gain": -1}], "requested_rate_Hz": 1e308, "samples_per_channel": 10})",
            "field \"requested_rate_Hz\""},
        BadSettings{
            "SamplesZero",
            R"({"entries": [{"channel": 0, "gain": -1}], "requested_rate_Hz": 10, "samples_per_channel": 0})",
            "field \"samples_per_channel\" must be a whole number from 1 to 16777216"},
        BadSettings{
            "SamplesFraction",
            R"({"entries": [{"channel": 0, "gain": -1}], "requested_rate_Hz": 10, "samples_per_channel": 1.5})",
            "field \"samples_per_channel\""},
        BadSettings{"UnknownTransfer",
                    "{\"entries\": [{\"channel\": 0, \"gain\": -1}], \"transfer\": \"" +
                        std::string(100000, 'x') + "\", " + kRest + "}",
                    "field \"transfer\" must be one of \"DMA\", \"interrupt\""},
        BadSettings{
            "ZeroCorrectionAsText",
            "{\"entries\": [{\"channel\": 0, \"gain\": -1}], \"zero_correction\": \"yes\", " +
                kRest + "}",
            "field \"zero_correction\" must be true or false"},
        BadSettings{"TooManyEntries",
                    "{\"entries\": [" +
                        [] {
                            std::string e;
                            // 257 entries is one more than the 256 allowed. Each is valid and the
                            // commas go only between them, so the count is the only thing wrong.
                            for (int i = 0; i < 257; ++i) {
                                e += (i ? "," : "") + std::string("{\"channel\": 0, \"gain\": -1}");
                            }
                            return e;
                        }() +
                        "], " + kRest + "}",
                    "1 to 256 entries"},
        BadSettings{"TooLarge", std::string(TestPlans::LargestSettingsBytes + 1, ' '),
                    "larger than"}),
    [](const testing::TestParamInfo<BadSettings>& c) { return std::string(c.param.name); });

TEST(SettingsFileTest, AMissingFileSaysSo) {
    const TestPlans::SettingsRead read = TestPlans::ReadSettingsFile("/nonexistent/s.json");
    // A file that cannot be opened gets its own sentence instead of the "was not used" wording,
    // which is for text that was read and refused.
    EXPECT_EQ(read.error, "The settings file \"/nonexistent/s.json\" does not open for reading.");
}

}  // namespace
