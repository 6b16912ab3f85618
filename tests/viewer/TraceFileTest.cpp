// Reading back what Export and Record to CSV wrote, written here by export/ itself: entries,
// rate, blocks with their real start times, a lost block, files cut short, JSON that is
// missing or belongs elsewhere, files that are not such CSVs, rows that do not read, and a
// large recording read in bounded memory.
#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "export/BlockRecorder.h"
#include "export/CsvExport.h"
#include "export/Sidecar.h"
#include "library/ChannelStatistics.h"
#include "tests/export/ExportFixture.h"
#include "viewer/Palette.h"
#include "viewer/TraceFile.h"

using namespace TraceViewer;
using ExportTest::Description;
using ExportTest::ReadAll;
using ExportTest::TempFolder;
using ExportTest::WriteAll;

namespace {

// Makes the case's name field the suffix of the test's name. GoogleTest requires these names to be
// unique within a suite and to hold just letters, digits and underscores.
struct ByName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& c) const {
        return c.param.name;
    }
};

// A fixed start time keeps the recordings independent of the clock of the machine running the
// tests.
const auto kStart = std::chrono::system_clock::time_point(std::chrono::seconds(1800000000));

// True when at least one note contains the part, so the tests pin the telling words and not the
// whole wording.
bool Contains(const std::vector<std::string>& notes, const std::string& part) {
    return std::any_of(notes.begin(), notes.end(),
                       [&](const std::string& n) { return n.find(part) != std::string::npos; });
}

// Joins the notes with a line end after each, for failure messages and for searches across all of
// them.
std::string AllNotes(const FileIndex& index) {
    std::string all;
    for (const std::string& n : index.notes) {
        all += n + "\n";
    }
    return all;
}

// A ramp of counts per entry on the +/-10 V range: volts = counts x 10 / 32768.
ExportTest::Block Ramp(std::int32_t channels, std::int32_t samples, std::int32_t first = 0) {
    ExportTest::Block b(channels, samples);
    for (std::int32_t s = 0; s < samples; ++s) {
        for (std::int32_t c = 0; c < channels; ++c) {
            // Counts wrap at 65536 and are shifted into -32768 to 32767. For first 8, sample 0,
            // channel 1: 8 x 37 + 1000 = 1296, so counts are -31472 and volts -9.6044921875.
            // Passing first = k * 4 makes block k of a recording continue the ramp, so a block
            // read from the wrong place shows in its values.
            const std::int32_t counts = ((first + s) * 37 + c * 1000) % 65536 - 32768;
            b.C(c, s) = counts;
            // The product is a small whole number and 32768 a power of two, so the volts are exact
            // in a double and can be compared with EXPECT_EQ.
            b.V(c, s) = counts * 10.0 / 32768.0;
        }
    }
    return b;
}

// Parses the JSON beside the CSV, lets the caller change it in memory and writes it back; the CSV
// is left alone. The file must hold valid JSON, as parse throws otherwise. Text that a parsed
// value cannot hold has to be written by hand, as JsonNumbersBeyondADouble does.
void EditSidecar(const std::string& csv, const std::function<void(nlohmann::json&)>& edit) {
    const std::string path = DataExport::SidecarPath(csv);
    nlohmann::json j = nlohmann::json::parse(ReadAll(path));
    edit(j);
    WriteAll(path, j.dump(2));
}

// CRC-32 as eight lowercase hex digits with leading zeros, the form the cases below put in
// csv_crc32.
std::string Crc32Hex(const std::string& bytes) {
    const auto crc =
        ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    char text[16];
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(crc));
    return text;
}

// Gives each test its own folder with a freshly exported two-channel block and its JSON, so a test
// may edit or remove either file. The order of the members matters: csv is built from dir, so dir
// has to be declared first. The sizes given to Description and Ramp have to agree.
struct ExportedBlock : ::testing::Test {
    TempFolder dir;
    std::string csv = dir / "block.csv";
    DataExport::AcquisitionDescription d = Description({0, 3}, 100, 5);  // 10^7 / 100 tics
    ExportTest::Block block = Ramp(2, 5);

    void SetUp() override {
        // Channel 3 with input mode 2 and gain -2 gives the tests distinctive values to look for.
        // JsonNumbersBeyondADouble searches the JSON text for this gain, so changing it here means
        // changing it there.
        d.entries[1] = {3, 2, -2.0f, 1};
        const auto r = DataExport::ExportBlockCsv(csv, d, block.View());
        // A fatal failure in SetUp keeps GoogleTest from running the test's body, so no test works
        // on a file that was not written.
        ASSERT_EQ(r.outcome, DataExport::ExportOutcome::Written) << r.message;
    }
};

// The plain round trip: with an untouched CSV and JSON everything is known, nothing is cut short
// and there is no note at all.
TEST_F(ExportedBlock, ReadsBackEntriesRateAndEverySample) {
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    const FileIndex& index = f.Index();
    EXPECT_EQ(index.sidecar, SidecarUse::Read) << AllNotes(index);
    EXPECT_FALSE(index.recording);
    EXPECT_EQ(index.rate, 100000.0);
    EXPECT_TRUE(index.rateKnown);
    ASSERT_EQ(index.entries.size(), 2u);
    // The described flag tells that the entry's settings came from the JSON; the CSV's header
    // gives no more than the channel.
    EXPECT_TRUE(index.entries[1].described);
    EXPECT_EQ(index.entries[1].entry.channel, 3);
    EXPECT_EQ(index.entries[1].entry.inputMode, 2);
    EXPECT_EQ(index.entries[1].entry.gain, -2.0f);
    ASSERT_EQ(index.blocks.size(), 1u);
    EXPECT_EQ(index.blocks[0].rows, 5);
    EXPECT_FALSE(index.blocks[0].cutShort);
    EXPECT_TRUE(index.notes.empty()) << AllNotes(index);

    const BlockRead r = f.ReadBlock(0);
    ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.message;
    EXPECT_TRUE(r.message.empty()) << r.message;
    const ViewerBlock& b = r.block;
    ASSERT_EQ(b.samples, 5);
    for (std::int32_t c = 0; c < 2; ++c) {
        for (std::int32_t s = 0; s < 5; ++s) {
            // Exact equality, so the text in the CSV has to carry enough digits to give back the
            // same double.
            EXPECT_EQ(b.volts(c, s), block.V(c, s)) << c << " " << s;
        }
    }
    // Sample times are the sample number over the rate, exactly.
    EXPECT_EQ(b.SampleTime(3), 3.0 / 100000.0);
    // The statistics are the library's over the same samples.
    VantrelLibrary::VoltsArray all(2, 5);
    // Copies the flat arrays as they are, which relies on both containers keeping channels and
    // samples in the same order.
    std::copy(block.volts.begin(), block.volts.end(), all.Data().begin());
    EXPECT_EQ(b.stats, VantrelLibrary::AllChannelStatistics(all, 5));
}

// Without the JSON the channel numbers come from the header and the rate from the time column. The
// rate has the right value but counts as not known, and the input mode and gain stay undescribed.
TEST_F(ExportedBlock, WithoutItsJsonIsReadFromTheCsvAloneAndSaysSo) {
    std::filesystem::remove(DataExport::SidecarPath(csv));
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    const FileIndex& index = f.Index();
    EXPECT_EQ(index.sidecar, SidecarUse::Missing);
    EXPECT_TRUE(Contains(index.notes, "There is no settings file")) << AllNotes(index);
    ASSERT_EQ(index.entries.size(), 2u);
    EXPECT_FALSE(index.entries[1].described);
    EXPECT_EQ(index.entries[1].entry.channel, 3);
    // From the time column, on the board's time base: 10^7 / 100 tics.
    EXPECT_EQ(index.rate, 100000.0);
    EXPECT_FALSE(index.rateKnown);
    EXPECT_EQ(f.ReadBlock(0).block.volts(0, 4), block.V(0, 4));
}

// One change to the JSON and what has to come of it. The edit also receives the CSV's bytes, for
// cases that state a size or a checksum. An empty note means that no note at all may appear, not
// that notes go unchecked.
struct SidecarCase {
    const char* name;
    std::function<void(nlohmann::json&, const std::string& csvBytes)> edit;
    SidecarUse use;
    const char* note;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SidecarCase; without it a failing case would be printed as raw bytes.
void PrintTo(const SidecarCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes its files from ExportedBlock and adds just the parameter, since that fixture already
// derives from Test.
struct SidecarTest : ExportedBlock, ::testing::WithParamInterface<SidecarCase> {};

// Opening has to succeed in every case: a JSON that is turned down costs the settings, not the
// samples.
TEST_P(SidecarTest, IsUsedOnlyWhenItBelongs) {
    const std::string bytes = ReadAll(csv);
    EditSidecar(csv, [&](nlohmann::json& j) { GetParam().edit(j, bytes); });
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    const FileIndex& index = f.Index();
    EXPECT_EQ(index.sidecar, GetParam().use) << AllNotes(index);
    if (*GetParam().note == '\0') {
        EXPECT_TRUE(index.notes.empty()) << AllNotes(index);
    } else {
        EXPECT_TRUE(Contains(index.notes, GetParam().note)) << AllNotes(index);
    }
    // A JSON that is turned down may not leave part of its settings behind, even if the fault was
    // found in a later field.
    EXPECT_EQ(index.entries[1].described, GetParam().use == SidecarUse::Read);
    // Whatever became of the JSON, the samples are read.
    EXPECT_EQ(f.ReadBlock(0).block.samples, 5);
}

INSTANTIATE_TEST_SUITE_P(Viewer, SidecarTest,
                         ::testing::Values(
                             SidecarCase{"size_and_checksum_agree",
                                         [](nlohmann::json& j, const std::string& b) {
                                             j["csv_bytes"] = b.size();
                                             j["csv_crc32"] = Crc32Hex(b);
                                         },
                                         SidecarUse::Read, ""},
                             SidecarCase{"longer_than_written",
                                         [](nlohmann::json& j, const std::string& b) {
                                             // The file is one byte longer than the JSON states,
                                             // which a file cut short can't be, so the JSON is
                                             // taken to belong to another CSV.
                                             j["csv_bytes"] = b.size() - 1;
                                         },
                                         SidecarUse::Disagrees, "does not belong to this CSV"},
                             SidecarCase{"shorter_than_written",
                                         [](nlohmann::json& j, const std::string& b) {
                                             // A file shorter than stated may be the same file
                                             // with its end missing, so the JSON is still used and
                                             // the notes speak of the cut.
                                             j["csv_bytes"] = b.size() + 9;
                                         },
                                         SidecarUse::Read, "cut short"},
                             SidecarCase{"another_checksum",
                                         [](nlohmann::json& j, const std::string& b) {
                                             // The size is set right so that the checksum alone
                                             // can be the reason. The value below has the form of
                                             // a checksum, unlike the next case, where the text is
                                             // no hex number and the JSON counts as unreadable
                                             // instead of disagreeing.
                                             j["csv_bytes"] = b.size();
                                             j["csv_crc32"] = "00000000";
                                         },
                                         SidecarUse::Disagrees, "checksum"},
                             SidecarCase{"a_checksum_that_is_no_checksum",
                                         [](nlohmann::json& j, const std::string&) {
                                             j["csv_crc32"] = "xyz";
                                         },
                                         SidecarUse::Unreadable, "csv_crc32"},
                             SidecarCase{"overflowing_size",
                                         [](nlohmann::json& j, const std::string&) {
                                             j["csv_bytes"] =
                                                 -1;  // read as no size, not as a huge one
                                         },
                                         SidecarUse::Read, ""},
                             SidecarCase{"another_rate",
                                         [](nlohmann::json& j, const std::string&) {
                                             // The time column steps at 100 kHz, twice the rate
                                             // stated here.
                                             j["time_column_rate_Hz"] = 50000.0;
                                         },
                                         SidecarUse::Disagrees, "rate"},
                             SidecarCase{"other_columns",
                                         [](nlohmann::json& j, const std::string&) {
                                             // The CSV's first column pair belongs to channel 0,
                                             // so the names no longer match the header.
                                             j["entries"][0]["volts_column"] = "ch9_V";
                                         },
                                         SidecarUse::Unreadable, "not the CSV's columns"},
                             SidecarCase{"fewer_entries",
                                         [](nlohmann::json& j, const std::string&) {
                                             // Leaves one entry for a CSV with two pairs of
                                             // columns.
                                             j["entries"].erase(1);
                                         },
                                         SidecarUse::Unreadable, "not the CSV's columns"},
                             SidecarCase{"a_channel_beyond_16_bits",
                                         [](nlohmann::json& j, const std::string&) {
                                             // This is 2^32 + 3. Cut down to 32 or 16 bits it
                                             // becomes 3, the right channel, so the range has to
                                             // be checked before narrowing.
                                             j["entries"][1]["channel"] = 4294967299LL;
                                         },
                                         SidecarUse::Unreadable, "no channel"},
                             SidecarCase{"a_gain_beyond_single",
                                         [](nlohmann::json& j, const std::string&) {
                                             // A finite double, but far above the largest float of
                                             // about 3.4e38.
                                             j["entries"][1]["gain"] = 1e300;
                                         },
                                         SidecarUse::Unreadable, "no channel"},
                             SidecarCase{"a_recordings_json",
                                         [](nlohmann::json& j, const std::string&) {
                                             // The CSV has no block column, so a JSON describing a
                                             // recording can't be its own.
                                             j["kind"] = "recording";
                                         },
                                         SidecarUse::Unreadable, "describes a recording"},
                             SidecarCase{"not_an_object",
                                         [](nlohmann::json& j, const std::string&) {
                                             j = nlohmann::json::array();
                                         },
                                         SidecarUse::Unreadable, "not a JSON object"},
                             SidecarCase{"external_clock",
                                         [](nlohmann::json& j, const std::string&) {
                                             // A missing actual rate is no reason to turn the JSON
                                             // down; the reason given in the note has to reach the
                                             // index's notes.
                                             j["actual_rate_Hz"] = nullptr;
                                             j["time_column_note"] =
                                                 "the external clock paces the board";
                                         },
                                         SidecarUse::Read, "external clock"}),
                         ByName{});

// The texts are an unfinished object, two bytes that are no JSON, a number too large to hold, and
// 200000 open brackets, which must not use up the stack. The second needs its explicit length
// because it starts with a zero byte. In each case the rate still comes from the time column.
TEST_F(ExportedBlock, JsonThatIsNoJsonIsNotUsed) {
    for (const std::string& text :
         {std::string("{"), std::string("\x00\xff", 2), std::string("{\"kind\": 1e999999}"),
          std::string(200000, '[')}) {
        WriteAll(DataExport::SidecarPath(csv), text);
        TraceFile f;
        ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
        EXPECT_EQ(f.Index().sidecar, SidecarUse::Unreadable) << AllNotes(f.Index());
        EXPECT_EQ(f.Index().rate, 100000.0);
    }
}

// Numbers in the JSON's own text beyond a double: one too large is no gain (the entry is not
// described, so the JSON is not used); one too small for a double reads as a zero gain, which
// has no range, and the legend says so.
TEST_F(ExportedBlock, JsonNumbersBeyondADouble) {
    // The text is edited directly because a parsed value can't carry these numbers; an infinite
    // double would be written back as null.
    const std::string path = DataExport::SidecarPath(csv);
    const std::string text = ReadAll(path);
    const std::string gain = "\"gain\": -2";
    // Guards the replace below, which would throw if the gain were not found.
    ASSERT_NE(text.find(gain), std::string::npos);
    struct Case {
        const char* value;
        SidecarUse use;
    };
    for (const Case& c :
         {Case{"-2e999", SidecarUse::Unreadable}, Case{"-2e-999", SidecarUse::Read}}) {
        // Each case starts from the text as exported, not from the one the case before has edited.
        std::string edited = text;
        edited.replace(edited.find(gain), gain.size(), std::string("\"gain\": ") + c.value);
        WriteAll(path, edited);
        TraceFile f;
        ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
        EXPECT_EQ(f.Index().sidecar, c.use) << c.value << "\n" << AllNotes(f.Index());
        if (c.use == SidecarUse::Read) {
            // The value underflows to negative zero, which compares equal to 0.0f.
            EXPECT_EQ(f.Index().entries[1].entry.gain, 0.0f);
            EXPECT_NE(LegendText(f.ReadBlock(0).block, 1).find("(no range)"), std::string::npos);
        }
    }
}

// --- recordings -------------------------------------------------------------------------------

struct Recording : ::testing::Test {
    TempFolder dir;
    std::string csv = dir / "run.csv";
    // 4 samples per block at 10 kHz (1000 tics); block 1 is lost.
    DataExport::AcquisitionDescription d = Description({0, 1}, 1000, 4);

    // Writes a recording of four-sample blocks and marks block number lost as lost; -1 loses none.
    // An ASSERT in here ends this function and not the test that called it, so the caller goes on
    // with whatever was written.
    void Record(int blocks, int lost) {
        DataExport::BlockRecorder r;
        ASSERT_TRUE(r.Start(csv, d, kStart)) << r.Message();
        for (int k = 0; k < blocks; ++k) {
            if (k == lost) {
                // The loop's k still moves on, so the next block keeps its own number and start
                // time and the gap shows in both.
                ASSERT_TRUE(r.MarkLost(4, "data overrun"));
                continue;
            }
            // Timed on the board's clock, so the viewer can number the samples.
            const DataExport::BlockTime start{k * 4 / 10000.0, DataExport::BlockClock::Board};
            // Block k starts at sample k * 4 and its ramp does too: block 2 starts at 0.0008 s
            // with the values of samples 8 to 11.
            ASSERT_TRUE(r.Append(d, Ramp(2, 4, k * 4).View(), start)) << r.Message();
        }
        ASSERT_TRUE(r.Stop("stopped by the operator"));
    }
};

// Tells a block's number from its position. With block 1 lost, the positions 0, 1, 2 hold the
// numbers 0, 2, 3; ReadBlock takes a position and PositionOf turns a number into one, or into
// nothing for the lost block.
TEST_F(Recording, IsReadBlockByBlockWithItsRealStartsAndTheLostBlockNamed) {
    Record(4, 1);
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    const FileIndex& index = f.Index();
    EXPECT_EQ(index.sidecar, SidecarUse::Read) << AllNotes(index);
    EXPECT_TRUE(index.recording);
    EXPECT_EQ(index.rate, 10000.0);
    ASSERT_EQ(index.blocks.size(), 3u);
    EXPECT_EQ(index.blocks[0].number, 0);
    EXPECT_EQ(index.blocks[1].number, 2);
    EXPECT_EQ(index.blocks[2].number, 3);
    ASSERT_EQ(index.lost.size(), 1u);
    EXPECT_EQ(index.lost[0].block, 1);
    EXPECT_EQ(index.lost[0].reason, "data overrun");
    EXPECT_TRUE(Contains(index.notes, "lost 1 block")) << AllNotes(index);
    EXPECT_FALSE(f.PositionOf(1).has_value());
    EXPECT_EQ(f.PositionOf(3), 2u);

    // Block 2 ran after the lost block 1: its first sample is number 8, at 8 / 10000 s.
    const BlockRead r = f.ReadBlock(1);
    ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.message;
    EXPECT_EQ(r.block.number, 2);
    ASSERT_TRUE(r.block.firstSample.has_value());
    EXPECT_EQ(*r.block.firstSample, 8);
    EXPECT_EQ(r.block.StartTime(), 8.0 / 10000.0);
    // The expected time is the sample number 8 + 3 over the rate, in one division. Adding 3 / rate
    // to the start could round differently.
    EXPECT_EQ(r.block.SampleTime(3), 11.0 / 10000.0);
    // The ramp from sample 8 on is what the recorder was given for block 2, so a read from another
    // block's rows would differ here.
    ExportTest::Block expected = Ramp(2, 4, 8);
    for (std::int32_t s = 0; s < 4; ++s) {
        EXPECT_EQ(r.block.volts(1, s), expected.V(1, s));
    }
}

TEST_F(Recording, BlockStartsInTheJsonAreTheStartsUsed) {
    Record(3, -1);
    // As the recorder gives them: block k's first sample time; the host's clock for block 2.
    EditSidecar(csv, [](nlohmann::json& j) {
        // The start of 0.25 s differs from the 0.0008 s under which block 2 was recorded, so the
        // test shows that the JSON's start is the one used.
        j["recording"]["block_starts"] = {{{"block", 0}, {"start_s", 0.0}, {"clock", "board"}},
                                          {{"block", 1}, {"start_s", 0.0004}, {"clock", "board"}},
                                          {{"block", 2}, {"start_s", 0.25}, {"clock", "host"}}};
    });
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    ASSERT_EQ(f.Index().sidecar, SidecarUse::Read) << AllNotes(f.Index());
    // On the board's clock a start turns into a sample number: 0.0004 s x 10000 Hz = 4.
    EXPECT_EQ(f.ReadBlock(1).block.firstSample, 4);
    const ViewerBlock host = f.ReadBlock(2).block;
    // A start on the host's clock gives no sample number, so the times count from the start
    // itself: sample 2 is at 0.25 + 0.0002 s.
    EXPECT_FALSE(host.firstSample.has_value());
    EXPECT_EQ(host.SampleTime(2), 0.25 + 2.0 / 10000.0);
}

TEST_F(Recording, CutInsideARowLeavesThatRowOutAndSaysSo) {
    Record(3, -1);
    const auto size = std::filesystem::file_size(csv);
    // Takes off the line end and the tail of the last count, -31361. What is left still looks like
    // a number, so the missing line end has to give the cut away.
    std::filesystem::resize_file(csv, size - 5);
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    const FileIndex& index = f.Index();
    ASSERT_EQ(index.blocks.size(), 3u);
    // The row without its line end is left out whole, so no sample is taken from a shortened
    // number.
    EXPECT_EQ(index.blocks[2].rows, 3);
    EXPECT_TRUE(index.blocks[2].cutShort);
    EXPECT_TRUE(Contains(index.notes, "cut short")) << AllNotes(index);
    const BlockRead r = f.ReadBlock(2);
    EXPECT_EQ(r.block.samples, 3);
    EXPECT_NE(r.message.find("cut short"), std::string::npos) << r.message;
    // The blocks before it are whole.
    EXPECT_FALSE(index.blocks[1].cutShort);
    EXPECT_EQ(f.ReadBlock(1).block.samples, 4);
}

// Here the file ends in a whole row with its line end, so nothing in the last line shows the cut;
// it shows in the block having 3 rows where 4 are due.
TEST_F(Recording, CutAtALineEndIsKnownFromTheBlockLength) {
    Record(3, -1);
    std::string text = ReadAll(csv);
    // The search starts before the file's final line end and so finds the one closing the row
    // before; the + 1 keeps that one.
    text.erase(text.rfind('\n', text.size() - 2) + 1);  // the last row goes
    WriteAll(csv, text);
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    ASSERT_EQ(f.Index().blocks.size(), 3u);
    EXPECT_EQ(f.Index().blocks[2].rows, 3);
    EXPECT_TRUE(f.Index().blocks[2].cutShort) << AllNotes(f.Index());
    EXPECT_TRUE(Contains(f.Index().notes, "holds 3 of its rows")) << AllNotes(f.Index());
}

// Starting and stopping without a block gives a valid recording that opens with a note. Reading
// position 0 of the empty index is then refused, as there is nothing at that position.
TEST_F(Recording, WithNoBlockHoldsNoRows) {
    DataExport::BlockRecorder r;
    ASSERT_TRUE(r.Start(csv, d, kStart));
    ASSERT_TRUE(r.Stop("stopped"));
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read) << AllNotes(f.Index());
    EXPECT_TRUE(f.Index().blocks.empty());
    EXPECT_TRUE(Contains(f.Index().notes, "no rows"));
    EXPECT_EQ(f.ReadBlock(0).outcome, ReadOutcome::Refused);
}

// --- files that are not such CSVs, and rows that do not read ------------------------------

struct RefusedCase {
    // The text is the whole file. It is a std::string and not a character pointer because one case
    // holds zero bytes.
    const char* name;
    std::string text;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTest : public ::testing::TestWithParam<RefusedCase> {};

// Checks the same sentence for every case, so however a file fails, the user learns that it is not
// one of these CSVs.
TEST_P(RefusedTest, IsRefusedWithItsReason) {
    TempFolder dir;
    const std::string path = dir / "other.csv";
    WriteAll(path, GetParam().text);
    TraceFile f;
    const OpenResult r = f.Open(path);
    EXPECT_EQ(r.outcome, ReadOutcome::Refused);
    EXPECT_NE(r.message.find("is not a CSV written by Export or Record to CSV"), std::string::npos)
        << r.message;
}

// A header without its line end is refused even when it looks complete, as it can't be told from
// one cut short. The PNG case needs its length of 16 because the bytes contain zeros. The channel
// of twenty nines overflows 64 bits too, so parsing it has to fail cleanly, and the header of 3
// MiB of commas must not be taken in as a row of columns.
INSTANTIATE_TEST_SUITE_P(
    Viewer, RefusedTest,
    ::testing::Values(RefusedCase{"empty", ""}, RefusedCase{"prose", "Dear operator,\nhello\n"},
                      RefusedCase{"no_counts_column", "time_s,ch0_V\n0,1\n"},
                      RefusedCase{"header_cut_short", "time_s,ch0_V,ch0_co"},
                      RefusedCase{"whole_header_without_its_line_end", "time_s,ch0_V,ch0_counts"},
                      RefusedCase{"not_a_channel", "block,time_s,chX_V,chX_counts\n"},
                      RefusedCase{"channel_beyond_16_bits",
                                  "time_s,ch99999999999999999999_V,"
                                  "ch99999999999999999999_counts\n"},
                      RefusedCase{"columns_of_two_channels", "time_s,ch0_V,ch1_counts\n"},
                      RefusedCase{"a_spreadsheets_export", "Time;Voltage\n0;1\n"},
                      RefusedCase{"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
                      RefusedCase{"a_header_megabytes_long",
                                  "time_s" + std::string(3u << 20, ',') + "\n"}),
    ByName{});

// Both attempts use one TraceFile, so a refused Open has to leave it fit for the next. A folder
// exists and can be named, but it has to be turned away before any reading.
TEST(TraceFile, WhatIsNoFileIsRefusedWithTheSystemsReason) {
    TempFolder dir;
    TraceFile f;
    OpenResult r = f.Open(dir / "missing.csv");
    EXPECT_EQ(r.outcome, ReadOutcome::Refused);
    EXPECT_NE(r.message.find("No such file"), std::string::npos) << r.message;
    r = f.Open(dir.Path().string());
    EXPECT_EQ(r.outcome, ReadOutcome::Refused);
    EXPECT_NE(r.message.find("not a regular file"), std::string::npos) << r.message;
}

// The two row counts separate what Open finds from what ReadBlock finds, since the two look at a
// row with different care.
struct DamagedCase {
    const char* name;
    std::string row;       // the third row of a one-entry block of five
    std::int32_t indexed;  // rows the index holds
    std::int32_t read;     // rows the block read holds
    const char* note;      // in the index's notes or the read's message
};
void PrintTo(const DamagedCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedTest : public ::testing::TestWithParam<DamagedCase> {};

// Exports a good block of five rows, swaps the third for the case's row, and expects the two rows
// before it to be kept whatever is wrong with it.
TEST_P(DamagedTest, IsReadUpToTheRowThatDoesNotRead) {
    TempFolder dir;
    const std::string csv = dir / "damaged.csv";
    const auto d = Description({0}, 100, 5);
    ASSERT_EQ(DataExport::ExportBlockCsv(csv, d, Ramp(1, 5).View()).outcome,
              DataExport::ExportOutcome::Written);
    std::string text = ReadAll(csv);
    std::size_t at = 0;
    for (int line = 0; line < 3; ++line) {
        at = text.find('\n', at) + 1;
    }
    const std::size_t end = text.find('\n', at);
    // The line end stays outside the replaced part, so even the empty row remains a line of its
    // own.
    text.replace(at, end - at, GetParam().row);
    WriteAll(csv, text);

    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    ASSERT_EQ(f.Index().blocks.size(), 1u);
    EXPECT_EQ(f.Index().blocks[0].rows, GetParam().indexed) << AllNotes(f.Index());
    const BlockRead r = f.ReadBlock(0);
    ASSERT_EQ(r.outcome, ReadOutcome::Read);
    EXPECT_EQ(r.block.samples, GetParam().read);
    // Joined because the complaint is in the index's notes when Open stops at the row, and in the
    // read's message when ReadBlock does.
    const std::string said = AllNotes(f.Index()) + r.message;
    EXPECT_NE(said.find(GetParam().note), std::string::npos) << said;
}

// The first four rows have the right number of fields and a good time, so the index counts all 5
// and the bad value shows when the block is read. The others have a wrong shape, a time that is
// not finite or too great a length; there the index itself ends after 2 rows.
INSTANTIATE_TEST_SUITE_P(
    Viewer, DamagedTest,
    ::testing::Values(
        DamagedCase{"overflowing_volts", "0.00002,1e999,5", 5, 2, "line 4 does not read"},
        DamagedCase{"underflowing_volts", "0.00002,1e-400,5", 5, 2, "line 4 does not read"},
        DamagedCase{"overflowing_counts", "0.00002,1.5,99999999999", 5, 2, "line 4 does not read"},
        DamagedCase{"words", "0.00002,one,two", 5, 2, "line 4 does not read"},
        DamagedCase{"an_infinite_time", "inf,1.5,5", 2, 2, "Line 4 is not a row"},
        DamagedCase{"a_field_too_many", "0.00002,1.5,5,6", 2, 2, "Line 4 is not a row"},
        DamagedCase{"a_field_too_few", "0.00002,1.5", 2, 2, "Line 4 is not a row"},
        DamagedCase{"an_empty_line", "", 2, 2, "Line 4 is not a row"},
        DamagedCase{"a_row_megabytes_long", "0.00002,1.5," + std::string(2u << 20, '5'), 2, 2,
                    "Line 4 is longer than any row"}),
    ByName{});

TEST(TraceFile, ABlockColumnThatRunsBackwardsEndsTheFileThere) {
    TempFolder dir;
    const std::string csv = dir / "back.csv";
    // The third row goes from block 1 back to block 0. Reading ends there, so the row of block 2
    // after it is not indexed either and two blocks remain.
    WriteAll(csv, "block,time_s,ch0_V,ch0_counts\n0,0,1,2\n1,0.1,1,2\n0,0.2,1,2\n2,0.3,1,2\n");
    TraceFile f;
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    EXPECT_EQ(f.Index().blocks.size(), 2u);
    EXPECT_TRUE(Contains(f.Index().notes, "belongs to block 0, after block 1"))
        << AllNotes(f.Index());
    // No JSON and one row per block: no rate can be read, and that is said.
    EXPECT_TRUE(Contains(f.Index().notes, "The rate is not known")) << AllNotes(f.Index());
}

// A progress callback that returns false stops the work, both in Open and in ReadBlock.
TEST(TraceFile, OpeningAndReadingCanBeCancelled) {
    TempFolder dir;
    const std::string csv = dir / "block.csv";
    ASSERT_EQ(
        DataExport::ExportBlockCsv(csv, Description({0}, 100, 1000), Ramp(1, 1000).View()).outcome,
        DataExport::ExportOutcome::Written);
    TraceFile f;
    int calls = 0;
    const OpenResult r = f.Open(csv, [&](std::uint64_t done, std::uint64_t total) {
        ++calls;
        EXPECT_LE(done, total);
        return false;
    });
    EXPECT_EQ(r.outcome, ReadOutcome::Cancelled);
    // The first false has to be the end of it: a second call would mean that reading went on.
    EXPECT_EQ(calls, 1);
    // The cancelled object is opened again on the same file, so a cancelled Open may not leave
    // anything behind that hinders the next.
    ASSERT_EQ(f.Open(csv).outcome, ReadOutcome::Read);
    EXPECT_EQ(f.ReadBlock(0, [](std::uint64_t, std::uint64_t) { return false; }).outcome,
              ReadOutcome::Cancelled);
}

// --- a large recording ------------------------------------------------------------------------

std::size_t HeapInUse() {
    // In glibc uordblks counts what is allocated from the arenas and hblkhd what is mapped
    // directly. Large buffers usually get a mapping of their own, so leaving out the second would
    // miss the very blocks this test is about.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// 16 entries, 24 blocks of 12,000 samples (over 100 MB of CSV): the index and one block are
// held, never the file. Heap in use is measured during every read, as the reads go.
TEST(TraceFile, ALargeRecordingIsReadInBoundedMemory) {
    TempFolder dir;
    const std::string csv = dir / "large.csv";
    std::vector<std::int16_t> channels(16);
    for (std::int16_t c = 0; c < 16; ++c) {
        channels[static_cast<std::size_t>(c)] = c;
    }
    // At 10 tics the rate is 1 MHz, so 12000 samples last 0.012 s, the step of the start times
    // below. These numbers have to change together.
    const auto d = Description(channels, 10, 12000);
    {
        // The recorder and the ramp live in a scope of their own, so their memory is released
        // before the heap is first measured.
        DataExport::BlockRecorder r;
        ASSERT_TRUE(r.Start(csv, d, kStart));
        // One block is written 24 times over; the test looks at sizes and sample numbers, not at
        // the values.
        const ExportTest::Block block = Ramp(16, 12000);
        for (int k = 0; k < 24; ++k) {
            const DataExport::BlockTime start{k * 0.012, DataExport::BlockClock::Board};
            ASSERT_TRUE(r.Append(d, block.View(), start)) << r.Message();
        }
        ASSERT_TRUE(r.Stop("done"));
    }
    const auto fileBytes = std::filesystem::file_size(csv);
    // Makes sure the file is large enough for the bounds at the end to mean something: a reader
    // holding all of it would be far above them.
    ASSERT_GT(fileBytes, 100u << 20);

    // Measured before the TraceFile exists, so the growth includes its index and its buffers.
    const std::size_t before = HeapInUse();
    std::size_t peak = 0;
    // Runs at each progress report and keeps the highest use seen, since memory taken and given
    // back within a read would not show afterwards. It returns true so that the read goes on.
    const auto watch = [&](std::uint64_t, std::uint64_t) {
        peak = std::max(peak, HeapInUse());
        return true;
    };
    TraceFile f;
    ASSERT_EQ(f.Open(csv, watch).outcome, ReadOutcome::Read);
    ASSERT_EQ(f.Index().blocks.size(), 24u);
    const BlockRead r = f.ReadBlock(17, watch);
    ASSERT_EQ(r.outcome, ReadOutcome::Read) << r.message;
    EXPECT_EQ(r.block.samples, 12000);
    // The start is 17 x 0.012 = 0.204 s, which is sample 204000 at 1 MHz. Such a product need not
    // be exact in a double, so the sample number has to be rounded and not cut off.
    EXPECT_EQ(r.block.firstSample, 17 * 12000);
    // Measures once more while the index and the block are both held, as the last progress report
    // may come before the block is complete.
    peak = std::max(peak, HeapInUse());
    // One block is 16 x 12,000 doubles (1.5 MB); the read buffer 4 MB.
    const std::size_t grown = peak > before ? peak - before : 0;
    // The 12 MiB leave room above the 5.5 MB of block and buffer, but not for a few more blocks of
    // the file's text.
    EXPECT_LT(grown, std::size_t{12} << 20) << "heap grew by " << grown << " bytes";
    // With a file over 100 MiB this limit is above 12.5 MiB, so the one before it is the tighter;
    // this one ties the growth to the file's size.
    EXPECT_LT(grown, fileBytes / 8);
}

}  // namespace
