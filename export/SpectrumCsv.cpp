/*
 * Formats spectrum levels as CSV rows, either into one string or in pieces through an OutputFile.
 * Both ways share the header and AppendRow, so the same bins give the same text. A failure to
 * open, write or commit hands the OutputFile's reason back to the caller.
 */
#include "export/SpectrumCsv.h"

#include <charconv>

#include "export/CsvFormat.h"

namespace DataExport {

namespace {

constexpr const char* kHeader = "frequency_Hz,level_dBFS\n";
// Rows gather to at least 65536 bytes before a write, so memory stays bounded however many bins
// there are.
constexpr std::size_t kChunk = 1 << 16;

void AppendRow(std::string& out, double hz, double dbfs) {
    out += CsvDoubleText(hz);
    out += ',';
    char buf[64];
    // The plot's levels are good to 0.0001 dB; more digits would claim what they do not have.
    const auto r = std::to_chars(buf, buf + sizeof buf, dbfs, std::chars_format::fixed, 4);
    out.append(buf, r.ptr);
    out += '\n';
}

}  // namespace

std::string SpectrumCsvText(double binHz, std::span<const double> dbfs) {
    std::string out = kHeader;
    for (std::size_t k = 0; k < dbfs.size(); ++k) {
        AppendRow(out, static_cast<double>(k) * binHz, dbfs[k]);
    }
    return out;
}

bool WriteSpectrumCsv(const std::string& path, double binHz, std::span<const double> dbfs,
                      std::string& reason, OutputOptions options) {
    OutputFile file(std::move(options));
    if (!file.OpenReplacing(path)) {
        reason = file.Reason();
        return false;
    }
    std::string chunk = kHeader;
    for (std::size_t k = 0; k < dbfs.size(); ++k) {
        AppendRow(chunk, static_cast<double>(k) * binHz, dbfs[k]);
        if (chunk.size() >= kChunk) {
            if (!file.Write(chunk)) {
                reason = file.Reason();
                file.Discard();
                return false;
            }
            chunk.clear();
        }
    }
    // With no bins the chunk still holds the header, which is written alone. Commit runs only when
    // no write has failed.
    if ((!chunk.empty() && !file.Write(chunk)) || !file.Commit()) {
        reason = file.Reason();
        file.Discard();
        return false;
    }
    return true;
}

}  // namespace DataExport
