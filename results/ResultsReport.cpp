/*
 * Formats query results as text, without touching the database: a line per run, CSV rows, and a
 * summary with an aligned table per plan. Text meant for reading has its control characters
 * escaped, so a stored name cannot break a line or a table, while CSV fields keep their content
 * and are quoted instead. Numbers differ in the same way: rounded for reading, exact in the CSV.
 */
#include "results/ResultsReport.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <vector>

#include "results/Connection.h"

namespace TestResults {

namespace {
// Bytes from 0x80 up pass unchanged, which keeps UTF-8 text whole. The test needs the unsigned
// value: where char is signed, those bytes are negative and would count as below 0x20.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    return out;
}

std::string OrDash(const std::string& text) {
    return text.empty() ? "-" : Escaped(text);
}

// "2026-12-24T13:05:09.123456Z" to "2026-12-24 13:05:09Z".
std::string ShortTime(const std::string& utc) {
    // 19 is the length of the date and time down to the second, and position 10 holds the T. The
    // fraction is cut off, not rounded. A shorter text comes back as it is.
    if (utc.size() < 19) {
        return utc;
    }
    std::string t = utc.substr(0, 19) + "Z";
    t[10] = ' ';
    return t;
}

// Quotes a field only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// 5" pipe, long becomes "5"" pipe, long".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    return out + "\"";
}

// A missing value becomes an empty field, so that it can't be taken for a measured 0.
std::string CsvNumber(const std::optional<double>& v) {
    return v ? DoubleText(*v) : std::string();
}

// Characters, not bytes, so that a serial or name in UTF-8 keeps the columns straight.
std::size_t Utf8Width(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        // Continuation bytes have the form 10xxxxxx; counting all the others counts each character
        // once. A micro sign followed by A is three bytes but has width 2.
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// Pads by bytes, which is enough for the ASCII outcome words; 5 is the length of ERROR. A longer
// text is left whole.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}
}  // namespace

std::string ReportNumber(std::optional<double> v) {
    if (!v) {
        return "-";
    }
    char buf[40];
    // 0.123456789 gives 0.123457 and 1234567 gives 1.23457e+06. to_chars ignores the locale, so
    // the decimal sign is always a point. Six digits with sign and exponent fit well within the
    // buffer, so the error code needs no check.
    const auto r = std::to_chars(buf, buf + sizeof buf, *v, std::chars_format::general, 6);
    return std::string(buf, r.ptr);
}

std::string RunLine(const RunRow& r) {
    return ShortTime(r.startUtc) + "  " + Padded(r.outcome, 5) + "  " + OrDash(r.serial) + "  " +
           OrDash(r.planName) + "  " + OrDash(r.hostName) + "  " + OrDash(r.board) + " " +
           std::to_string(r.device) + "  " + Escaped(r.runId);
}

// These 20 names must match the order in MeasurementCsvRow: 14 from its loop and 6 from its last
// statement.
std::string MeasurementCsvHeader() {
    return "run_id,start_utc,end_utc,serial,model,plan,station,program_version,board,device,"
           "run_outcome,run_reason,step,measurement,value,unit,lower_limit,upper_limit,"
           "outcome,reason\n";
}

std::string MeasurementCsvRow(const MeasurementRow& m) {
    const RunRow& r = m.run;
    // The row for a run without measurements leaves these fields empty but keeps every comma, so
    // the columns still line up.
    const bool has = m.stepIndex >= 0;
    std::string line;
    for (const std::string& field :
         {r.runId, r.startUtc, r.endUtc, r.serial, r.model, r.planName, r.hostName,
          r.programVersion, r.board, std::to_string(r.device), r.outcome, r.reason,
          has ? m.stepName : std::string(), has ? m.name : std::string()}) {
        line += CsvField(field);
        line += ',';
    }
    line += CsvNumber(m.value) + ',' + CsvField(m.unit) + ',' + CsvNumber(m.lowerLimit) + ',' +
            CsvNumber(m.upperLimit) + ',' + CsvField(m.outcome) + ',' + CsvField(m.reason) + '\n';
    return line;
}

std::string SummaryText(const Summary& s) {
    if (s.plans.empty()) {
        return "No runs.\n";
    }
    std::string out;
    for (const PlanSummary& p : s.plans) {
        // One first pass among two units shows as 50 %; with no units there is no yield and a dash
        // is shown.
        const auto fpy = p.FirstPassYield();
        out += "Plan " + Escaped(p.planName) + ": " + std::to_string(p.runs) + " runs, " +
               std::to_string(p.passes) + " passed, " + std::to_string(p.failures) + " failed, " +
               std::to_string(p.errors) + " errors; first-pass yield " +
               (fpy ? ReportNumber(*fpy * 100.0) + " %" : std::string("-")) + " (" +
               std::to_string(p.firstPasses) + " of " + std::to_string(p.units) + " units)\n";
        // A table per plan, each column as wide as its widest cell.
        std::vector<std::vector<std::string>> rows = {{"step / measurement", "unit", "count",
                                                       "mean", "sd", "min", "max", "lower", "upper",
                                                       "Cpk"}};
        // Takes this plan's measurements in the order they come, so the table keeps the order
        // Summarise gave them.
        for (const MeasurementSummary& m : s.measurements) {
            if (m.planName == p.planName) {
                rows.push_back({Escaped(m.stepName) + " / " + Escaped(m.name), OrDash(m.unit),
                                std::to_string(m.count), ReportNumber(m.mean), ReportNumber(m.sd),
                                ReportNumber(m.min), ReportNumber(m.max),
                                ReportNumber(m.lowerLimit), ReportNumber(m.upperLimit),
                                ReportNumber(m.Cpk())});
            }
        }
        // Only the heading is there: the plan's own line stands without a table.
        if (rows.size() == 1) {
            continue;
        }
        // The widths must be complete before the first line is written. Each is then at least as
        // large as any cell of its column, so the unsigned subtraction for pad below can't wrap
        // round.
        std::vector<std::size_t> width(rows[0].size(), 0);
        for (const auto& row : rows) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                width[c] = std::max(width[c], Utf8Width(row[c]));
            }
        }
        for (const auto& row : rows) {
            std::string line = " ";
            for (std::size_t c = 0; c < row.size(); ++c) {
                const std::size_t pad = width[c] - Utf8Width(row[c]);
                // Names to the left, numbers to the right.
                line += ' ';
                // Columns 0 and 1, the names and the unit, get their padding after the text; the
                // numbers from column 2 on get it before.
                if (c >= 2) {
                    line.append(pad, ' ');
                }
                line += row[c];
                if (c < 2 && c + 1 < row.size()) {
                    line.append(pad, ' ');
                }
                line += c + 1 < row.size() ? " " : "";
            }
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            out += line + "\n";
        }
    }
    return out;
}

}  // namespace TestResults
