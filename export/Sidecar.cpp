/*
 * Turns the description of an acquisition, and of a recording when there is one, into indented
 * JSON text. SidecarText fills an ordered document, so keys come out in the order they are set;
 * Write and WriteItems then call each other down the tree, with Scalar making the text of keys and
 * leaf values. Recording leaves an empty list under block_starts, and on reaching that key
 * WriteItems calls WriteBlockStarts, which works from the RecordingState passed down beside the
 * document. That call updates the state's mutable text cache through a const reference, so two
 * threads must not write the same state at once.
 */
#include "export/Sidecar.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "export/CsvFormat.h"

namespace DataExport {

namespace {
using Json = nlohmann::ordered_json;

// The document is nlohmann's; its text keeps this file's own layout and number forms, so a
// sidecar reads the same as it always has: two-space indents, the lists of lost blocks and
// block starts one entry per line, every double in its shortest round-trip form as in the CSV.
constexpr const char* kOneLineItems[] = {"lost_blocks", "block_starts", "blocks_not_recorded"};

// JSON has no NaN or infinity.
Json Number(double v) {
    return std::isfinite(v) ? Json(v) : Json(nullptr);
}

// A single as its own shortest text reads, kept as the double of that text: "3.3", not the
// single's 3.2999999523162842.
Json Number(float v) {
    if (!std::isfinite(v)) {
        return nullptr;
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    double d = 0.0;
    std::from_chars(text, end, d);
    return d;
}

// Only a forward slash separates folders: "data/run.csv" gives "run.csv", and a path ending in a
// slash gives an empty name.
std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A time that never happened (nothing set) is no time at all.
Json UtcTime(std::chrono::system_clock::time_point t) {
    if (t == std::chrono::system_clock::time_point{}) {
        return nullptr;
    }
    return IsoUtcText(t);
}

// Doubles bypass nlohmann's own number form so that they match the CSV; strings, integers,
// booleans and null go through dump, which also adds quotes and escapes.
std::string Scalar(const Json& v) {
    if (v.is_number_float()) {
        return CsvDoubleText(v.get<double>());
    }
    // Bytes that are not UTF-8 (a file name can hold them) become U+FFFD: the file stays JSON.
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The list of block starts, which can hold millions of entries, is made into text from the
// recording's own list (and its cache), not through the document.
constexpr const char* kBlockStarts = "block_starts";

// Built by hand in the one-line shape WriteItems gives the entries of lost_blocks. Nothing needs
// escaping, since the values are numbers, null or one of two fixed words.
std::string BlockStartText(const BlockStart& b) {
    std::string t = "{\"block\": " + std::to_string(b.block) + ", \"start_s\": ";
    t += std::isfinite(b.startSeconds) ? CsvDoubleText(b.startSeconds) : "null";
    t += b.clock == BlockClock::Board ? ", \"clock\": \"board\"}" : ", \"clock\": \"host\"}";
    return t;
}

// Formats only the starts added since the last call, then copies the whole cached text to out:
// with 3 starts in text and 5 in the list, just indexes 3 and 4 are formatted. The cache holds the
// indent too, so a state must be written at the same depth each time. Only counts are compared, so
// an entry already in text must not change.
void WriteBlockStarts(std::string& out, const RecordingState& r, int depth) {
    const std::string indent(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    // A list shorter than the cache was emptied or replaced, so its text starts over.
    if (r.blockStartsInText > r.blockStarts.size()) {
        r.blockStartsText.clear();
        r.blockStartsInText = 0;
    }
    for (std::size_t i = r.blockStartsInText; i < r.blockStarts.size(); ++i) {
        // The separator goes before each entry, so the cached text never ends in a comma and a
        // later call can simply extend it.
        r.blockStartsText += (i == 0 ? "\n" : ",\n") + indent + BlockStartText(r.blockStarts[i]);
    }
    r.blockStartsInText = r.blockStarts.size();
    if (r.blockStarts.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    out += r.blockStartsText;
    out += "\n" + std::string(static_cast<std::size_t>(2 * depth), ' ') + "]";
}

void Write(std::string& out, const Json& v, int depth, bool oneLine, const RecordingState* r);

// With oneLine, v and everything below it stay on one line; with itemsOneLine, v is broken over
// lines but each item stays whole on its own. r is handed on only to the value under "recording",
// so a list of starts is looked for nowhere deeper.
void WriteItems(std::string& out, const Json& v, int depth, bool oneLine, bool itemsOneLine,
                const RecordingState* r) {
    const bool object = v.is_object();
    out += object ? '{' : '[';
    // Returns before any line break is added, so an empty list reads [] on the line of its key.
    if (v.empty()) {
        out += object ? '}' : ']';
        return;
    }
    const std::string indent(static_cast<std::size_t>(2 * (depth + 1)), ' ');
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        out += first ? "" : ",";
        out += oneLine ? (first ? "" : " ") : "\n" + indent;
        first = false;
        bool childOneLine = oneLine || itemsOneLine;
        bool grandchildOneLine = false;
        if (object) {
            out += Scalar(it.key()) + ": ";
            if (r != nullptr && it.key() == kBlockStarts) {
                WriteBlockStarts(out, *r, depth + 1);
                continue;
            }
            for (const char* name : kOneLineItems) {
                grandchildOneLine = grandchildOneLine || it.key() == name;
            }
        }
        // The list is broken over lines here, but not its items: lost_blocks is written at depth
        // 2, so each entry is indented six spaces and the closing bracket four.
        if (grandchildOneLine && it->is_array()) {
            WriteItems(out, *it, depth + 1, false, true, nullptr);
        } else {
            // The object test must come first: nlohmann throws when key() is called on an array's
            // iterator.
            Write(out, *it, depth + 1, childOneLine,
                  object && it.key() == "recording" ? r : nullptr);
        }
    }
    if (!oneLine) {
        out += "\n" + std::string(static_cast<std::size_t>(2 * depth), ' ');
    }
    out += object ? '}' : ']';
}

void Write(std::string& out, const Json& v, int depth, bool oneLine, const RecordingState* r) {
    if (v.is_object() || v.is_array()) {
        WriteItems(out, v, depth, oneLine, false, r);
    } else {
        out += Scalar(v);
    }
}

// names is read with the index of d.entries, so ColumnNames must give one pair per entry in the
// same order. A gain without a known input range gets null for both limits, and a negative gain
// code is written as null.
Json Entries(const AcquisitionDescription& d) {
    Json entries = Json::array();
    const std::vector<EntryColumns> names = ColumnNames(d.entries);
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const ListEntry& e = d.entries[i];
        const auto range = InputRangeOfGain(e.gain);
        Json entry = Json::object();
        entry["volts_column"] = names[i].volts;
        entry["counts_column"] = names[i].counts;
        entry["channel"] = e.channel;
        entry["input_mode"] = e.inputMode;
        entry["input_mode_name"] = InputModeName(e.inputMode);
        entry["gain"] = Number(e.gain);
        entry["gain_code"] = e.gainCode < 0 ? Json(nullptr) : Json(e.gainCode);
        entry["range_low_V"] = range ? Number(range->low) : Json(nullptr);
        entry["range_high_V"] = range ? Number(range->high) : Json(nullptr);
        entries.push_back(std::move(entry));
    }
    return entries;
}

Json Blocks(const std::vector<LostBlock>& blocks) {
    Json list = Json::array();
    for (const LostBlock& b : blocks) {
        // Each inner pair starts with a string, so nlohmann makes an object of the list rather
        // than an array of arrays.
        list.push_back({{"block", b.block},
                        {"samples_per_channel", b.samplesPerChannel},
                        {"reason", b.reason}});
    }
    return list;
}

// lost_blocks can hold fewer entries than lost_blocks_total says, because r.lost is bounded. The
// empty block_starts must still be set, or WriteItems would not meet the key and the starts would
// be left out.
Json Recording(const RecordingState& r) {
    Json o = Json::object();
    o["state"] = r.active ? "recording" : "stopped";
    o["started_utc"] = UtcTime(r.started);
    o["blocks"] = r.blocks;
    o["blocks_recorded"] = r.blocksRecorded;
    o["samples_per_channel_recorded"] = r.samplesRecorded;
    o["lost_blocks_total"] = r.lostTotal;
    o["lost_blocks"] = Blocks(r.lost);
    o["stop_reason"] = r.stopReason;
    o["whole_blocks"] = r.wholeBlocks;
    o["whole_csv_bytes"] = r.wholeCsvBytes;
    // Left out when empty, unlike lost_blocks, which is then written as [].
    if (!r.notRecorded.empty()) {
        o["blocks_not_recorded"] = Blocks(r.notRecorded);
    }
    // Written from the recording's own list: see WriteBlockStarts.
    o[kBlockStarts] = Json::array();
    return o;
}
}  // namespace

std::string SidecarPath(const std::string& csvPath) {
    constexpr std::string_view kCsv = ".csv";
    const std::string base = BaseName(csvPath);
    // The size test keeps a file named just ".csv" from losing its whole name: it becomes
    // ".csv.json". The match is case-sensitive, so "run.CSV" gives "run.CSV.json".
    if (base.size() > kCsv.size() && csvPath.ends_with(kCsv)) {
        return csvPath.substr(0, csvPath.size() - kCsv.size()) + ".json";
    }
    return csvPath + ".json";
}

std::string Crc32Text(std::uint32_t crc) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text(8, '0');
    // Fills from the right, four bits at a time: 0xabcd puts d, c, b, a at indexes 7 to 4, and the
    // rest become zeros.
    for (int i = 7; i >= 0; --i, crc >>= 4) {
        text[static_cast<std::size_t>(i)] = kHex[crc & 0xF];
    }
    return text;
}

// A non-null recording sets kind and adds the recording object. Unknown numbers stay in the
// document as null, while the notes, trigger_edge and the CSV's length and checksum appear only
// when they apply.
std::string SidecarText(const std::string& csvPath, const AcquisitionDescription& d,
                        const RecordingState* recording, const std::optional<CsvIdentity>& csv) {
    Json o = Json::object();
    o["program"] = "nulbase";
    o["program_version"] = d.programVersion;
    o["csv_file"] = BaseName(csvPath);
    o["kind"] = recording != nullptr ? "recording" : "block";
    o["entries"] = Entries(d);
    o["device"] = d.deviceNumber;
    o["transfer"] = d.transfer;
    o["requested_rate_Hz"] = Number(d.requestedRate);
    const auto period = ActualRate(d.ratePeriodTics);
    // Paced from outside, the board runs at whatever rate the clock gives.
    o["actual_rate_Hz"] = period && !d.externalClock ? Number(*period) : Json(nullptr);
    if (d.externalClock) {
        o["actual_rate_note"] = ExternalClockRateNote;
    }
    o["rate_period_tics"] = d.ratePeriodTics > 0 ? Json(d.ratePeriodTics) : Json(nullptr);
    // Still a number under an external clock, where actual_rate_Hz is null: it is worked out from
    // the description's tics, not measured.
    o["scan_period_s"] = period ? Number(d.ratePeriodTics / TimeBaseHz) : Json(nullptr);
    o["time_column_rate_Hz"] = Number(TimeColumnRate(d));
    o["samples_per_channel"] = d.samplesPerChannel;
    o["start"] = d.externalTrigger ? "external digital trigger" : "on command";
    if (d.externalTrigger) {
        o["trigger_edge"] = d.triggerPolarity == 0 ? "rising" : "falling";
    }
    o["analog_trigger_requested"] = d.analogTriggerRequested;
    o["clock"] = d.externalClock ? "external pacer" : "internal";
    if (d.externalClock) {
        o["time_column_note"] =
            "the external clock paces the board; time_s counts at the rate the request holds";
    }
    o["zero_correction"] = d.zeroCorrection;
    o["block_ended_utc"] = UtcTime(d.blockEnded);
    if (csv) {
        o["csv_bytes"] = csv->bytes;
        o["csv_crc32"] = Crc32Text(csv->crc32);
    }
    if (recording != nullptr) {
        o["recording"] = Recording(*recording);
    }
    std::string out;
    Write(out, o, 0, false, recording);
    return out + "\n";
}

}  // namespace DataExport
