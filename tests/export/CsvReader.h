#pragma once
// A small RFC 4180 reader for the tests: quoted fields, doubled quotes, CR LF or LF; it
// refuses what the RFC refuses, so a writer that breaks the format fails the tests.

#include <optional>
#include <string>
#include <vector>

namespace ExportTest {

using CsvTable = std::vector<std::vector<std::string>>;

inline std::optional<CsvTable> ReadCsv(const std::string& text) {
    CsvTable rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool fieldStarted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            if (ch == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
            continue;
        }
        if (ch == '"') {
            if (fieldStarted) {
                return std::nullopt;  // a quote inside an unquoted field
            }
            quoted = true;
            fieldStarted = true;
        } else if (ch == ',') {
            row.push_back(field);
            field.clear();
            fieldStarted = false;
        } else if (ch == '\n' || (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            if (ch == '\r') {
                ++i;
            }
            row.push_back(field);
            rows.push_back(row);
            row.clear();
            field.clear();
            fieldStarted = false;
        } else {
            field += ch;
            fieldStarted = true;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    if (fieldStarted || !row.empty()) {
        row.push_back(field);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace ExportTest
