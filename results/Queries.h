#pragma once
// What a test engineer asks of the results: runs by serial, plan, period, outcome and station;
// their measurements; per plan the yield and per measurement the spread against its limits.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "results/Connection.h"
#include "results/TimeText.h"

namespace TestResults {

struct RunFilter {
    std::optional<std::string> serial;
    std::optional<std::string> plan;
    std::optional<TimePoint> since;      // runs that started at or after
    std::optional<TimePoint> until;      // runs that started before
    std::optional<std::string> outcome;  // "PASS", "FAIL" or "ERROR"
    std::optional<std::string> station;  // host name
    std::optional<std::int64_t> limit;   // the newest this many
};

struct RunRow {
    std::string runId;
    std::string planName;
    std::string serial;  // empty: none recorded
    std::string model;
    std::string hostName;
    std::string programVersion;
    std::string board;
    std::int64_t device = 0;
    std::string startUtc;
    std::string endUtc;
    std::string outcome;
    std::string reason;
};

// Newest first.
std::vector<RunRow> ListRuns(Connection& c, const RunFilter& filter);

struct MeasurementRow {
    RunRow run;
    std::int64_t stepIndex = -1;  // -1: a run without measurements
    std::string stepName;
    std::string name;
    std::optional<double> value;
    std::string unit;
    std::optional<double> lowerLimit;
    std::optional<double> upperLimit;
    std::string outcome;
    std::string reason;
};

// Every measurement of the runs, newest run first, in the run's own order; a run with none
// gives one row with stepIndex -1, so that no run is missing.
void ForEachMeasurement(Connection& c, const RunFilter& filter,
                        const std::function<void(const MeasurementRow&)>& row);

struct PlanSummary {
    std::string planName;
    std::int64_t runs = 0;
    std::int64_t passes = 0;
    std::int64_t failures = 0;
    std::int64_t errors = 0;
    // Units (serials; a run without one counts as a unit of its own) whose first run of the
    // plan among those selected passed, of all units.
    std::int64_t units = 0;
    std::int64_t firstPasses = 0;
    std::optional<double> FirstPassYield() const {
        return units > 0 ? std::optional<double>(double(firstPasses) / double(units))
                         : std::nullopt;
    }
};

struct MeasurementSummary {
    std::string planName;
    std::string stepName;
    std::string name;
    std::string unit;
    std::optional<double> lowerLimit;
    std::optional<double> upperLimit;
    std::int64_t count = 0;  // values measured (an error's missing value is not counted)
    std::optional<double> mean, sd, min, max;  // sd: the sample's, n - 1
    std::optional<double> Cpk() const;
};

struct Summary {
    std::vector<PlanSummary> plans;
    std::vector<MeasurementSummary> measurements;
};

Summary Summarise(Connection& c, const RunFilter& filter);

// Process capability against the limits: the distance of the mean to the nearer limit in
// units of 3 standard deviations; one-sided with one limit; none without limits, with fewer
// than two values or no spread.
std::optional<double> Cpk(std::optional<double> mean, std::optional<double> sd,
                          std::optional<double> lower, std::optional<double> upper);

// One measurement of one serial over time, oldest first (the history's plot).
struct SeriesPoint {
    std::string startUtc;
    std::optional<double> value;
    std::optional<double> lowerLimit;
    std::optional<double> upperLimit;
    std::string outcome;
    std::string unit;
};
std::vector<SeriesPoint> MeasurementSeries(Connection& c, const std::string& serial,
                                           const std::string& stepName, const std::string& name);

// The measurements a serial's runs hold, as (step, measurement) pairs, in the plans' order.
std::vector<std::pair<std::string, std::string>> MeasurementNames(Connection& c,
                                                                  const std::string& serial);

}  // namespace TestResults
