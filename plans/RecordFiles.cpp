/*
 * Turns a finished TestRecord into text: an indented JSON document, a JUnit XML report and
 * one-line accounts of single measurements. The record is only read. Each file's text is built
 * whole in memory and then handed to WriteWhole, which passes it to the export's replacing writer
 * and words a failure. JSON strings stay raw until Dump, which replaces bytes that are not UTF-8,
 * while XML text goes through Xml piece by piece because the tags around it must stay unescaped.
 * The JUnit details and the one-line accounts share ValueText and LimitsText for their wording.
 */
#include "plans/RecordFiles.h"

#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "export/AcquisitionDescription.h"
#include "export/OutputFile.h"
#include "plans/Limits.h"

namespace TestPlans {

namespace {

using Json = nlohmann::ordered_json;

// An absent value and a non-finite one both become null, so a reader of the JSON cannot tell them
// apart by the number alone.
Json Number(const std::optional<double>& v) {
    // JSON has no NaN or infinity.
    return v && std::isfinite(*v) ? Json(*v) : Json(nullptr);
}

// Outside text (names, reasons, the board's own texts) may hold bytes that are not UTF-8;
// the record replaces them rather than refuse to be written.
Json Text(const std::string& s) {
    // Nothing is checked or replaced here: the bytes are stored raw, and the replacing happens in
    // Dump. Serialising this Json with a plain dump() would throw on the first bad byte.
    return Json(s);
}

std::string Dump(const Json& j, int indent) {
    return j.dump(indent, ' ', false, Json::error_handler_t::replace);
}

// Runs from a to b, and is negative when the system clock was set back in between; SecondsText
// deals with that.
double Seconds(std::chrono::system_clock::time_point a, std::chrono::system_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The length of the UTF-8 sequence at `i`, or 0 when the bytes there are no UTF-8.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned code = 0;
    if (b < 0x80) {
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        // The lead byte gives the length, its own payload bits and the smallest code that needs
        // this length. C0 and C1 are left out above because they could only begin overlong forms,
        // and lead bytes past F4 would exceed U+10FFFF.
        n = 2, min = 0x80, code = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, min = 0x800, code = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, min = 0x10000, code = b & 0x07u;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is refused before its missing bytes are read.
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC,
        // the euro sign.
        code = (code << 6) | (c & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // Catches what the byte patterns alone let through: E0 80 80 decodes to 0, below the 0x800
    // minimum for three bytes; ED A0 80 is the surrogate D800; F4 90 80 80 is 0x110000.
    return code < min || code > 0x10FFFF || surrogate ? 0 : n;
}

// XML 1.0 has no place for most control characters, not even escaped, nor for bytes that are
// no UTF-8: they become "?" and U+FFFD.
std::string Xml(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = Utf8Length(s, i);
        if (n == 0) {
            // Only one byte is skipped, so that a good character right after a bad byte is kept. A
            // euro sign cut to E2 82 at the end of the text gives two U+FFFD.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // Longer sequences are copied whole, so the switch below sees only ASCII.
        if (n > 1) {
            out.append(s, i, n);
            i += n;
            continue;
        }
        const char c = s[i++];
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            // Line breaks and tabs are written as character references because an XML parser turns
            // literal ones inside an attribute into spaces, and reasons are written into message
            // attributes.
            case '\n':
                out += "&#10;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += u < 0x20 || u == 0x7f ? '?' : c;
        }
    }
    return out;
}

std::string SecondsText(double s) {
    char text[32];
    // A negative span is written as 0.000, so a clock set back during the run does not put a
    // negative time in the report.
    std::snprintf(text, sizeof text, "%.3f", s < 0.0 ? 0.0 : s);
    return text;
}

// On success reason is left as it was; on failure it is replaced by a sentence naming the kind of
// file, the path and the writer's own cause.
bool WriteWhole(const std::string& path, const std::string& text, const char* what,
                std::string& reason) {
    std::string why;
    if (DataExport::WriteFileReplacing(path, text, why)) {
        return true;
    }
    reason = std::string("the ") + what + " \"" + path + "\" was not written: " + why;
    return false;
}

std::string ValueText(const MeasurementRecord& m) {
    if (!m.value) {
        // The unit is dropped along with the value, so the text never shows a unit standing alone.
        return "no value";
    }
    return NumberText(*m.value) + (m.unit.empty() ? "" : " " + m.unit);
}

// "name: value unit (limits lower to upper unit)", what both accounts start with.
std::string MeasurementHead(const MeasurementRecord& m) {
    return m.name + ": " + ValueText(m) + " (limits " +
           LimitsText(m.lowerLimit, m.upperLimit, m.unit) + ")";
}

// A measurement that did not pass and has no value says why.
bool ShowsReason(const MeasurementRecord& m) {
    // When there is a value, the value and limits in the head already explain the outcome, so the
    // reason is left out.
    return m.outcome != Outcome::Pass && !m.reason.empty() && !m.value;
}
}  // namespace

std::string RecordJsonText(const TestRecord& r) {
    // ordered_json keeps keys in the order they are first assigned, so the order of these
    // statements is the order in the file.
    Json j;
    j["program"] = "nulbase";
    j["program_version"] = Text(r.programVersion);
    j["run_id"] = Text(r.runId);
    j["plan_name"] = Text(r.planName);
    j["plan_file"] = Text(r.planFile);
    j["plan_sha256"] = Text(r.planSha256);
    j["serial"] = Text(r.serial);
    j["board"] = Text(r.board);
    j["device"] = r.device;
    j["board_model"] = Text(r.boardModel);
    j["host_name"] = Text(r.hostName);
    j["start_utc"] = DataExport::IsoUtcText(r.start);
    j["end_utc"] = DataExport::IsoUtcText(r.end);
    j["outcome"] = OutcomeWord(r.outcome);
    j["reason"] = Text(r.reason);
    Json steps = Json::array();
    for (const StepRecord& s : r.steps) {
        Json step;
        step["name"] = Text(s.name);
        step["kind"] = Text(s.kind);
        step["outcome"] = OutcomeWord(s.outcome);
        step["reason"] = Text(s.reason);
        step["start_utc"] = DataExport::IsoUtcText(s.start);
        step["end_utc"] = DataExport::IsoUtcText(s.end);
        Json measurements = Json::array();
        for (const MeasurementRecord& m : s.measurements) {
            Json mj;
            mj["name"] = Text(m.name);
            // A missing value or limit still writes its key, with null, so every measurement
            // object has the same set of keys.
            mj["value"] = Number(m.value);
            mj["unit"] = Text(m.unit);
            mj["lower_limit"] = Number(m.lowerLimit);
            mj["upper_limit"] = Number(m.upperLimit);
            mj["outcome"] = OutcomeWord(m.outcome);
            mj["reason"] = Text(m.reason);
            measurements.push_back(std::move(mj));
        }
        step["measurements"] = std::move(measurements);
        steps.push_back(std::move(step));
    }
    j["steps"] = std::move(steps);
    return Dump(j, 2) + "\n";
}

std::string JUnitXmlText(const TestRecord& r) {
    int tests = 0;
    int failures = 0;
    int errors = 0;
    // The cases are collected first because the opening tags, which come before them in the file,
    // carry the totals counted here.
    std::string cases;
    const std::string suite = r.planName.empty() ? "plan" : r.planName;
    for (const StepRecord& s : r.steps) {
        // Plan "Amp" with step "Noise" gives "Amp.Noise". An unnamed plan uses "plan" both here
        // and as the suite name.
        const std::string classname = Xml(suite + "." + s.name);
        // Each measurement of a step carries the whole step's time. Three measurements in a 2 s
        // step show 2.000 each, so the case times can add up to more than the suite's time.
        const std::string time = SecondsText(Seconds(s.start, s.end));
        // A passing step without measurements adds no test case. When this branch runs, the loop
        // below has nothing to do, so a step is never counted twice.
        if (s.measurements.empty() && s.outcome != Outcome::Pass) {
            // A step that failed with nothing to measure still shows in the report.
            ++tests;
            ++errors;
            cases += "    <testcase classname=\"" + classname + "\" name=\"" + Xml(s.name) +
                     "\" time=\"" + time + "\">\n      <error message=\"" + Xml(s.reason) +
                     "\" type=\"ERROR\"/>\n    </testcase>\n";
        }
        for (const MeasurementRecord& m : s.measurements) {
            ++tests;
            cases += "    <testcase classname=\"" + classname + "\" name=\"" + Xml(m.name) +
                     "\" time=\"" + time + "\">\n";
            const std::string detail = "value " + ValueText(m) + ", limits " +
                                       LimitsText(m.lowerLimit, m.upperLimit, m.unit);
            // A failure puts value and limits in the message and the reason in the body. An error
            // swaps them, since its reason is the main news and it may have no value.
            if (m.outcome == Outcome::Fail) {
                ++failures;
                cases += "      <failure message=\"" + Xml(detail) + "\" type=\"FAIL\">" +
                         Xml(m.reason) + "</failure>\n";
            } else if (m.outcome == Outcome::Error) {
                ++errors;
                cases += "      <error message=\"" + Xml(m.reason) + "\" type=\"ERROR\">" +
                         Xml(detail) + "</error>\n";
            } else {
                cases += "      <system-out>" + Xml(detail) + "</system-out>\n";
            }
            cases += "    </testcase>\n";
        }
    }
    // The report holds a single suite, so the same totals serve both the outer and the inner
    // element.
    const std::string counts = " tests=\"" + std::to_string(tests) + "\" failures=\"" +
                               std::to_string(failures) + "\" errors=\"" + std::to_string(errors) +
                               "\" time=\"" + SecondsText(Seconds(r.start, r.end)) + "\"";
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<testsuites name=\"" + Xml(suite) + "\"" + counts + ">\n";
    std::string stamp = DataExport::IsoUtcText(r.start);
    out += "  <testsuite name=\"" + Xml(suite) + "\"" + counts + " timestamp=\"" + Xml(stamp) +
           "\" hostname=\"" + Xml(r.hostName) + "\">\n";
    out += "    <properties>\n";
    const std::pair<const char*, std::string> properties[] = {{"run_id", r.runId},
                                                              {"serial", r.serial},
                                                              {"board", r.board},
                                                              {"device", std::to_string(r.device)},
                                                              {"board_model", r.boardModel},
                                                              {"plan_file", r.planFile},
                                                              {"plan_sha256", r.planSha256},
                                                              {"program_version", r.programVersion},
                                                              {"outcome", OutcomeWord(r.outcome)},
                                                              {"reason", r.reason}};
    // The names are literals that need no escaping; the values come from the record and do. Empty
    // values are still written, so the set of properties is the same in every report.
    for (const auto& [name, value] : properties) {
        out +=
            "      <property name=\"" + std::string(name) + "\" value=\"" + Xml(value) + "\"/>\n";
    }
    out += "    </properties>\n" + cases + "  </testsuite>\n</testsuites>\n";
    return out;
}

bool WriteRecordJson(const std::string& path, const TestRecord& record, std::string& reason) {
    return WriteWhole(path, RecordJsonText(record), "test record", reason);
}

bool WriteJUnitXml(const std::string& path, const TestRecord& record, std::string& reason) {
    return WriteWhole(path, JUnitXmlText(record), "JUnit file", reason);
}

std::string MeasurementText(const MeasurementRecord& m) {
    std::string text = MeasurementHead(m);
    if (ShowsReason(m)) {
        text += ", " + m.reason;
    }
    return text;
}

// Differs from MeasurementText in adding the outcome word, and in putting the reason after a colon
// instead of a comma.
std::string MeasurementLine(const MeasurementRecord& m) {
    std::string line = MeasurementHead(m) + " " + OutcomeWord(m.outcome);
    if (ShowsReason(m)) {
        line += ": " + m.reason;
    }
    return line;
}

}  // namespace TestPlans
