#pragma once
// The texts `nulbase results` writes: one line per run, the CSV of measurements, the summary.

#include <optional>
#include <string>

#include "results/Queries.h"

namespace TestResults {

// "2026-12-24 13:05:09Z  FAIL   SN1234  self-test  station-3  sim 0  <run id>"; control
// characters in the texts are shown escaped so that each run stays one line.
std::string RunLine(const RunRow& run);

// The CSV's header line and one row per measurement (RFC 4180 quoting, LF line ends, doubles
// in their shortest round-trip form).
std::string MeasurementCsvHeader();
std::string MeasurementCsvRow(const MeasurementRow& row);

std::string SummaryText(const Summary& summary);

// A number as the reports show it: six significant digits; "-" for none.
std::string ReportNumber(std::optional<double> v);

}  // namespace TestResults
