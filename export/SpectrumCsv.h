#pragma once
// A spectrum as CSV: one row per bin, its frequency and its level, written whole or not at all
// through OutputFile.

#include <cstddef>
#include <span>
#include <string>

#include "export/OutputFile.h"

namespace DataExport {

// "frequency_Hz,level_dBFS\n", then bin k as k * binHz (shortest round-trip) and its level to
// 0.0001 dB, LF line ends, whatever the locale.
std::string SpectrumCsvText(double binHz, std::span<const double> dbfs);

// Writes the CSV of bins 0 .. dbfs.size() - 1 to `path`; false with the reason when it could
// not, the target then as it was.
bool WriteSpectrumCsv(const std::string& path, double binHz, std::span<const double> dbfs,
                      std::string& reason, OutputOptions options = {});

}  // namespace DataExport
