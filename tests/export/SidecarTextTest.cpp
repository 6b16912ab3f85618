// The sidecar's text itself: the layout and number forms every earlier sidecar had, the fields
// that name the CSV and the recording's whole blocks and block starts, read back with a JSON
// reader of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <nlohmann/json.hpp>

#include "export/Sidecar.h"

namespace {

using namespace DataExport;
using namespace std::chrono;

// The text a block's sidecar had before its writer moved onto a JSON library, byte for byte:
// singles in their own shortest form (333.3, 3.3), doubles as the CSV writes them (1e+05),
// control characters as \uXXXX.
TEST(SidecarText, KeepsItsLayoutAndNumberForms) {
    AcquisitionDescription d;
    // Four different cases: a range around zero, a range from zero up, a repeated channel that
    // needs the _2 suffix, and a gain without a code, whose range is null. 3.3f also guards the
    // number form: widened to a double it would print as 3.29999995 and more digits.
    d.entries = {{0, 0, -1.0f, 0}, {3, 2, 4.0f, 6}, {0, 3, -8.0f, 3}, {15, 5, 3.3f, -1}};
    d.requestedRate = 333.3f;
    // Both derived numbers follow from these tics: 1e7 / 30003 = 333.300003333 Hz and 30003 x 100
    // ns = 0.0030003 s. The requested 333.3 stays a separate field beside them.
    d.ratePeriodTics = 30003;
    d.samplesPerChannel = 5000;
    d.transfer = "interrupt";
    d.externalTrigger = true;
    d.triggerPolarity = 1;
    d.zeroCorrection = true;
    d.deviceNumber = -2;
    d.blockEnded = sys_days{2026y / 12 / 22} + 5h + 30min + 7s + 123ms;
    // The quote, backslash, newline and control byte 1 must be escaped, while the two bytes of the
    // UTF-8 é pass through as they are.
    d.programVersion = "0.1 \"q\"\\\n\x01\xc3\xa9";
    // The comparison covers key order, two-space indentation and the newline after the last brace.
    // Without a recording state the kind is "block" and no "recording" object follows; without a
    // CSV identity there are no csv_bytes and csv_crc32 fields either.
    EXPECT_EQ(SidecarText("/x/a\tb.csv", d, nullptr), R"({
  "program": "nulbase",
  "program_version": "0.1 \"q\"\\\n\u0001é",
  "csv_file": "a\tb.csv",
  "kind": "block",
  "entries": [
    {
      "volts_column": "ch0_V",
      "counts_column": "ch0_counts",
      "channel": 0,
      "input_mode": 0,
      "input_mode_name": "single-ended",
      "gain": -1,
      "gain_code": 0,
      "range_low_V": -10,
      "range_high_V": 10
    },
    {
      "volts_column": "ch3_V",
      "counts_column": "ch3_counts",
      "channel": 3,
      "input_mode": 2,
      "input_mode_name": "differential",
      "gain": 4,
      "gain_code": 6,
      "range_low_V": 0,
      "range_high_V": 2.5
    },
    {
      "volts_column": "ch0_V_2",
      "counts_column": "ch0_counts_2",
      "channel": 0,
      "input_mode": 3,
      "input_mode_name": "pseudo-differential",
      "gain": -8,
      "gain_code": 3,
      "range_low_V": -1.25,
      "range_high_V": 1.25
    },
    {
      "volts_column": "ch15_V",
      "counts_column": "ch15_counts",
      "channel": 15,
      "input_mode": 5,
      "input_mode_name": "mode 5",
      "gain": 3.3,
      "gain_code": null,
      "range_low_V": null,
      "range_high_V": null
    }
  ],
  "device": -2,
  "transfer": "interrupt",
  "requested_rate_Hz": 333.3,
  "actual_rate_Hz": 333.300003333,
  "rate_period_tics": 30003,
  "scan_period_s": 0.0030003,
  "time_column_rate_Hz": 333.300003333,
  "samples_per_channel": 5000,
  "start": "external digital trigger",
  "trigger_edge": "falling",
  "analog_trigger_requested": false,
  "clock": "internal",
  "zero_correction": true,
  "block_ended_utc": "2026-12-22T05:30:07.123Z"
}
)");
}

// With the external clock the board's rate is not known: null, and a note says why; a time
// that never happened is null too, never 1970.
TEST(SidecarText, UnknownRateAndTimeAreNull) {
    AcquisitionDescription e;
    e.requestedRate = 100000.0f;
    e.ratePeriodTics = 0;
    e.externalClock = true;
    e.transfer = "DMA";
    e.programVersion = "0.1";
    // Fields come and go with the settings: a start on command has no trigger_edge, and the
    // external clock adds a note beside the null rate and another beside the time column's rate.
    // An empty entry list is written as [] on one line, and the block end that was never set
    // becomes null.
    EXPECT_EQ(SidecarText("r", e, nullptr), R"({
  "program": "nulbase",
  "program_version": "0.1",
  "csv_file": "r",
  "kind": "block",
  "entries": [],
  "device": 0,
  "transfer": "DMA",
  "requested_rate_Hz": 1e+05,
  "actual_rate_Hz": null,
  "actual_rate_note": "the external pacer clock paces the board, so its rate is not known here; time_s counts at the rate the request holds",
  "rate_period_tics": null,
  "scan_period_s": null,
  "time_column_rate_Hz": 1e+05,
  "samples_per_channel": 0,
  "start": "on command",
  "analog_trigger_requested": false,
  "clock": "external pacer",
  "time_column_note": "the external clock paces the board; time_s counts at the rate the request holds",
  "zero_correction": false,
  "block_ended_utc": null
}
)");
}

// Shared by the tests below, whose expected texts repeat these values, so a change here must be
// made there too. Gain -2 gives -5 to 5 V, and 100 tics give 1e7 / 100 = 100000 Hz, written 1e+05,
// with a scan period of 1e-05 s. It returns a fresh description each time, which lets a test alter
// its own copy.
AcquisitionDescription Recorded() {
    AcquisitionDescription e;
    e.requestedRate = 100000.0f;
    e.transfer = "DMA";
    e.programVersion = "0.1";
    e.entries = {{1, 0, -2.0f, 1}};
    e.ratePeriodTics = 100;
    e.samplesPerChannel = 2;
    e.blockEnded = sys_days{2026y / 12 / 22} + 1h + 2s;
    return e;
}

TEST(SidecarText, RecordingListsWholeBlocksAndBlockStarts) {
    RecordingState r;
    r.active = false;
    r.started = sys_days{2026y / 12 / 22} + 1h;
    // The counts agree with each other: of blocks 0, 1 and 2, block 1 is lost, so two are recorded
    // with 2 samples per channel each, 4 in all. Only blocks 0 and 2 therefore have a start below.
    r.blocks = 3;
    r.blocksRecorded = 2;
    r.samplesRecorded = 4;
    r.lost = {{1, 2, "data overrun"}};
    r.lostTotal = 1;
    r.stopReason = "stopped by the operator";
    r.wholeBlocks = 2;
    r.wholeCsvBytes = 123;
    r.blockStarts = {{0, 0.0, BlockClock::Host}, {2, 2.0000125, BlockClock::Board}};
    // Passing the state changes the kind to "recording" and adds the nested object after the
    // block's own fields. Inside it, each lost block and each block start takes a single line,
    // unlike the entries above, which are spread over several.
    EXPECT_EQ(SidecarText("/d/rec.csv", Recorded(), &r), R"({
  "program": "nulbase",
  "program_version": "0.1",
  "csv_file": "rec.csv",
  "kind": "recording",
  "entries": [
    {
      "volts_column": "ch1_V",
      "counts_column": "ch1_counts",
      "channel": 1,
      "input_mode": 0,
      "input_mode_name": "single-ended",
      "gain": -2,
      "gain_code": 1,
      "range_low_V": -5,
      "range_high_V": 5
    }
  ],
  "device": 0,
  "transfer": "DMA",
  "requested_rate_Hz": 1e+05,
  "actual_rate_Hz": 1e+05,
  "rate_period_tics": 100,
  "scan_period_s": 1e-05,
  "time_column_rate_Hz": 1e+05,
  "samples_per_channel": 2,
  "start": "on command",
  "analog_trigger_requested": false,
  "clock": "internal",
  "zero_correction": false,
  "block_ended_utc": "2026-12-22T01:00:02.000Z",
  "recording": {
    "state": "stopped",
    "started_utc": "2026-12-22T01:00:00.000Z",
    "blocks": 3,
    "blocks_recorded": 2,
    "samples_per_channel_recorded": 4,
    "lost_blocks_total": 1,
    "lost_blocks": [
      {"block": 1, "samples_per_channel": 2, "reason": "data overrun"}
    ],
    "stop_reason": "stopped by the operator",
    "whole_blocks": 2,
    "whole_csv_bytes": 123,
    "block_starts": [
      {"block": 0, "start_s": 0, "clock": "host"},
      {"block": 2, "start_s": 2.0000125, "clock": "board"}
    ]
  }
}
)");
}

TEST(SidecarText, ExportNamesItsCsvBySizeAndChecksum) {
    // The size and checksum come last, after block_ended_utc. The checksum is a JSON string, and
    // this value begins with a zero digit, which would vanish if the text were not padded.
    EXPECT_EQ(SidecarText("/d/blk.csv", Recorded(), nullptr, CsvIdentity{4096, 0x0badf00du}),
              R"({
  "program": "nulbase",
  "program_version": "0.1",
  "csv_file": "blk.csv",
  "kind": "block",
  "entries": [
    {
      "volts_column": "ch1_V",
      "counts_column": "ch1_counts",
      "channel": 1,
      "input_mode": 0,
      "input_mode_name": "single-ended",
      "gain": -2,
      "gain_code": 1,
      "range_low_V": -5,
      "range_high_V": 5
    }
  ],
  "device": 0,
  "transfer": "DMA",
  "requested_rate_Hz": 1e+05,
  "actual_rate_Hz": 1e+05,
  "rate_period_tics": 100,
  "scan_period_s": 1e-05,
  "time_column_rate_Hz": 1e+05,
  "samples_per_channel": 2,
  "start": "on command",
  "analog_trigger_requested": false,
  "clock": "internal",
  "zero_correction": false,
  "block_ended_utc": "2026-12-22T01:00:02.000Z",
  "csv_bytes": 4096,
  "csv_crc32": "0badf00d"
}
)");
    // Zero has to be padded to eight digits, and the largest value has to fill them without
    // turning into a negative number.
    const struct {
        std::uint32_t crc;
        const char* text;
    } cases[] = {{0, "00000000"}, {0xffffffffu, "ffffffff"}, {0x1234abcdu, "1234abcd"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Crc32Text(c.crc), c.text);
    }
}

// Whatever the text holds, the file stays JSON a reader takes: bytes that are not UTF-8 (a
// file name may hold them) become U+FFFD, control characters are escaped, and numbers JSON has
// no word for are null.
TEST(SidecarText, AnyTextGivesValidJson) {
    AcquisitionDescription d = Recorded();
    // The length is given because the text holds a zero byte, which would end a plain literal
    // early. Seven bytes take in everything up to the "1" and leave out the "m".
    d.programVersion = std::string("\xff\xfe\x00\x1b[31m", 7) + std::string(100000, 'v');
    d.entries[0].gain = std::numeric_limits<float>::infinity();
    RecordingState r;
    // A lone first byte of a two-byte character, with nothing after it, must also become one
    // U+FFFD.
    r.lost = {{0, 1, "\xc3"}};
    r.blockStarts = {{0, std::numeric_limits<double>::quiet_NaN(), BlockClock::Host}};
    // parse throws on malformed JSON, which fails the test before any lookup.
    const auto j = nlohmann::json::parse(SidecarText("/d/\x80.csv", d, &r));
    EXPECT_EQ(j["csv_file"], "\xef\xbf\xbd.csv");
    // The ten bytes are two replacement characters of three bytes each, then the zero byte, the
    // escape byte, "[" and "3".
    EXPECT_EQ(j["program_version"].get<std::string>().substr(0, 10),
              std::string("\xef\xbf\xbd\xef\xbf\xbd\x00\x1b[3", 10));
    // The two bad bytes grow to 6, the other 5 bytes of the prefix stay, and all 100000 letters
    // follow, so long text is not cut.
    EXPECT_EQ(j["program_version"].get<std::string>().size(), 6u + 5u + 100000u);
    EXPECT_TRUE(j["entries"][0]["gain"].is_null());
    EXPECT_TRUE(j["recording"]["block_starts"][0]["start_s"].is_null());
    EXPECT_EQ(j["recording"]["lost_blocks"][0]["reason"], "\xef\xbf\xbd");
}

}  // namespace
