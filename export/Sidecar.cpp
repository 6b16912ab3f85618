#include "export/Sidecar.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "export/CsvFormat.h"

namespace DataExport {

namespace {
std::string JsonString(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (u < 0x20) {
                    char esc[8];
                    std::snprintf(esc, sizeof esc, "\\u%04x", u);
                    out += esc;
                } else {
                    out += ch;  // UTF-8 passes through as it is
                }
        }
    }
    return out + "\"";
}

// JSON has no NaN or infinity.
std::string JsonNumber(double v) {
    return std::isfinite(v) ? CsvDoubleText(v) : "null";
}

std::string JsonNumber(float v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

std::string JsonBool(bool b) {
    return b ? "true" : "false";
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Field(std::string& out, const std::string& indent, const std::string& name,
           const std::string& value, bool last = false) {
    out += indent + JsonString(name) + ": " + value + (last ? "\n" : ",\n");
}
}  // namespace

std::string SidecarPath(const std::string& csvPath) {
    constexpr std::string_view kCsv = ".csv";
    const std::string base = BaseName(csvPath);
    if (base.size() > kCsv.size() && csvPath.ends_with(kCsv)) {
        return csvPath.substr(0, csvPath.size() - kCsv.size()) + ".json";
    }
    return csvPath + ".json";
}

std::string SidecarText(const std::string& csvPath, const AcquisitionDescription& d,
                        const RecordingState* recording) {
    const std::string in1 = "  ";
    const std::string in2 = "    ";
    const std::string in3 = "      ";
    std::string out = "{\n";
    Field(out, in1, "program", JsonString("nulbase"));
    Field(out, in1, "program_version", JsonString(d.programVersion));
    Field(out, in1, "csv_file", JsonString(BaseName(csvPath)));
    Field(out, in1, "kind", JsonString(recording != nullptr ? "recording" : "block"));

    const std::vector<EntryColumns> names = ColumnNames(d.entries);
    out += in1 + "\"entries\": [";
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const ListEntry& e = d.entries[i];
        out += i == 0 ? "\n" : ",\n";
        out += in2 + "{\n";
        Field(out, in3, "volts_column", JsonString(names[i].volts));
        Field(out, in3, "counts_column", JsonString(names[i].counts));
        Field(out, in3, "channel", std::to_string(e.channel));
        Field(out, in3, "input_mode", std::to_string(e.inputMode));
        Field(out, in3, "input_mode_name", JsonString(InputModeName(e.inputMode)));
        Field(out, in3, "gain", JsonNumber(e.gain));
        Field(out, in3, "gain_code", e.gainCode < 0 ? "null" : std::to_string(e.gainCode));
        const auto range = InputRangeOfGain(e.gain);
        Field(out, in3, "range_low_V", range ? JsonNumber(range->low) : "null");
        Field(out, in3, "range_high_V", range ? JsonNumber(range->high) : "null", true);
        out += in2 + "}";
    }
    out += d.entries.empty() ? "],\n" : "\n" + in1 + "],\n";

    Field(out, in1, "device", std::to_string(d.deviceNumber));
    Field(out, in1, "transfer", JsonString(d.transfer));
    Field(out, in1, "requested_rate_Hz", JsonNumber(d.requestedRate));
    const auto actual = ActualRate(d.ratePeriodTics);
    Field(out, in1, "actual_rate_Hz", actual ? JsonNumber(*actual) : "null");
    Field(out, in1, "rate_period_tics",
          d.ratePeriodTics > 0 ? std::to_string(d.ratePeriodTics) : "null");
    Field(out, in1, "scan_period_s", actual ? JsonNumber(d.ratePeriodTics / TimeBaseHz) : "null");
    Field(out, in1, "time_column_rate_Hz", JsonNumber(TimeColumnRate(d)));
    Field(out, in1, "samples_per_channel", std::to_string(d.samplesPerChannel));
    Field(out, in1, "start",
          JsonString(d.externalTrigger ? "external digital trigger" : "on command"));
    if (d.externalTrigger) {
        Field(out, in1, "trigger_edge", JsonString(d.triggerPolarity == 0 ? "rising" : "falling"));
    }
    Field(out, in1, "analog_trigger_requested", JsonBool(d.analogTriggerRequested));
    Field(out, in1, "clock", JsonString(d.externalClock ? "external pacer" : "internal"));
    if (d.externalClock) {
        Field(out, in1, "time_column_note",
              JsonString("the external clock paces the board; time_s counts at the rate the "
                         "request holds"));
    }
    Field(out, in1, "zero_correction", JsonBool(d.zeroCorrection));
    const bool hasRecording = recording != nullptr;
    Field(out, in1, "block_ended_utc", JsonString(IsoUtcText(d.blockEnded)), !hasRecording);
    if (hasRecording) {
        const RecordingState& r = *recording;
        out += in1 + "\"recording\": {\n";
        Field(out, in2, "state", JsonString(r.active ? "recording" : "stopped"));
        Field(out, in2, "started_utc", JsonString(IsoUtcText(r.started)));
        Field(out, in2, "blocks", std::to_string(r.blocks));
        Field(out, in2, "blocks_recorded", std::to_string(r.blocksRecorded));
        Field(out, in2, "samples_per_channel_recorded", std::to_string(r.samplesRecorded));
        Field(out, in2, "lost_blocks_total", std::to_string(r.lostTotal));
        out += in2 + "\"lost_blocks\": [";
        for (std::size_t i = 0; i < r.lost.size(); ++i) {
            const LostBlock& lost = r.lost[i];
            out += i == 0 ? "\n" : ",\n";
            out += in3 + "{\"block\": " + std::to_string(lost.block) +
                   ", \"samples_per_channel\": " + std::to_string(lost.samplesPerChannel) +
                   ", \"reason\": " + JsonString(lost.reason) + "}";
        }
        out += r.lost.empty() ? "],\n" : "\n" + in2 + "],\n";
        Field(out, in2, "stop_reason", JsonString(r.stopReason), true);
        out += in1 + "}\n";
    }
    out += "}\n";
    return out;
}

}  // namespace DataExport
