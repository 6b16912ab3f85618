/*
 * Builds parameterised SQL over runs, steps and measurements from a run filter or a serial, and
 * turns the rows into plain structs, newest first for listings and oldest first for a series. The
 * filter's clauses and their bound values are made together, so a statement's text and its
 * parameter list must be put together in the same order. Columns are read by position, which ties
 * each SELECT list to the row callback beside it. The summary lets the database count runs per
 * plan but works out mean and spread here, one row at a time.
 */
#include "results/Queries.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <unordered_map>

namespace TestResults {

namespace {
// The order is a contract with ReadRun, which reads by position, and with kRunColumnCount, from
// which ForEachMeasurement finds the first column after the run's. Adding a column means changing
// all three.
constexpr const char* kRunColumns =
    "r.run_id, r.plan_name, r.serial, r.model, r.host_name, r.program_version, r.board,"
    " r.device, r.start_utc, r.end_utc, r.outcome, r.reason";
constexpr int kRunColumnCount = 12;

// Serial and model are NULL for a run stored without a serial; the reader gets an empty string
// instead.
std::string OrEmpty(const Row& row, int column) {
    return row.IsNull(column) ? std::string() : row.TextAt(column);
}

RunRow ReadRun(const Row& row) {
    RunRow r;
    r.runId = row.TextAt(0);
    r.planName = row.TextAt(1);
    r.serial = OrEmpty(row, 2);
    r.model = OrEmpty(row, 3);
    r.hostName = row.TextAt(4);
    r.programVersion = row.TextAt(5);
    r.board = row.TextAt(6);
    r.device = row.IntAt(7);
    r.startUtc = row.TextAt(8);
    r.endUtc = row.TextAt(9);
    r.outcome = row.TextAt(10);
    r.reason = row.TextAt(11);
    return r;
}

// The WHERE clause of a filter on runs `r`, its values bound in order.
std::string Where(const RunFilter& f, std::vector<Value>& params) {
    // A condition that is true for every row lets each clause below begin with AND, and keeps the
    // statement valid when no filter is set.
    std::string where = " WHERE 1 = 1";
    // Adds a clause and its value in one step, so the nth question mark always meets the nth
    // parameter.
    auto add = [&](const char* clause, const std::string& text) {
        where += clause;
        params.emplace_back(std::in_place_type<std::string>, text);
    };
    if (f.serial) {
        add(" AND r.serial = ?", *f.serial);
    }
    if (f.plan) {
        add(" AND r.plan_name = ?", *f.plan);
    }
    // The period is half open: a run that starts exactly on a boundary belongs to the later of two
    // adjoining periods, never to both. The bounds go through UtcText, as the stored start times
    // do, so both sides of the comparison have the same form.
    if (f.since) {
        add(" AND r.start_utc >= ?", UtcText(*f.since));
    }
    if (f.until) {
        add(" AND r.start_utc < ?", UtcText(*f.until));
    }
    if (f.outcome) {
        add(" AND r.outcome = ?", *f.outcome);
    }
    if (f.station) {
        add(" AND r.host_name = ?", *f.station);
    }
    return where;
}

// Must be called after Where and its text appended last, because its value goes to the end of the
// parameters. Without a limit it adds neither text nor value.
std::string Limit(const RunFilter& f, std::vector<Value>& params) {
    if (!f.limit) {
        return {};
    }
    params.emplace_back(std::in_place_type<std::int64_t>, *f.limit);
    return " LIMIT ?";
}
}  // namespace

// The run id breaks ties between runs with the same start time, so the order, and with it the
// choice of runs under a limit, is the same on each call.
std::vector<RunRow> ListRuns(Connection& c, const RunFilter& filter) {
    std::vector<Value> params;
    std::string sql = std::string("SELECT ") + kRunColumns + " FROM runs r" +
                      Where(filter, params) + " ORDER BY r.start_utc DESC, r.run_id DESC";
    sql += Limit(filter, params);
    std::vector<RunRow> runs;
    c.Query(sql, params, [&](const Row& row) { runs.push_back(ReadRun(row)); });
    return runs;
}

// Streams the joined rows and calls back once per measurement, holding just the current run in
// memory. The limit sits inside the subquery, so it counts runs; on the outer statement it would
// count measurements and could cut a run short. The outer ORDER BY repeats the run order because a
// join need not keep that of its subquery.
void ForEachMeasurement(Connection& c, const RunFilter& filter,
                        const std::function<void(const MeasurementRow&)>& each) {
    std::vector<Value> params;
    // The runs first (newest, limited), then their measurements; a run without any keeps a
    // row of its own through the outer joins.
    std::string runs = std::string("SELECT ") + kRunColumns + " FROM runs r" +
                       Where(filter, params) + " ORDER BY r.start_utc DESC, r.run_id DESC";
    runs += Limit(filter, params);
    const std::string sql =
        "SELECT r.*, s.step_index, s.name, m.name, m.value, m.unit, m.lower_limit,"
        " m.upper_limit, m.outcome, m.reason FROM (" +
        runs +
        ") r LEFT JOIN steps s ON s.run_id = r.run_id"
        " LEFT JOIN measurements m ON m.run_id = s.run_id AND m.step_index = s.step_index"
        " ORDER BY r.start_utc DESC, r.run_id DESC, s.step_index, m.measurement_index";
    // Rows come run by run; a run whose rows held no measurement gives one empty row.
    std::optional<RunRow> pending;
    bool pendingHadMeasurement = false;
    // Closes the run in hand: if none of its rows held a measurement, it reports the run once with
    // stepIndex still at -1. It does nothing before the first row, when no run is pending.
    auto finishRun = [&] {
        if (pending && !pendingHadMeasurement) {
            MeasurementRow empty;
            empty.run = std::move(*pending);
            each(empty);
        }
        pending.reset();
    };
    c.Query(sql, params, [&](const Row& row) {
        constexpr int k = kRunColumnCount;
        // A new run id means the previous run is complete. This relies on each run's rows being
        // adjacent, which run_id in the ORDER BY ensures even when two runs started at the same
        // moment.
        if (!pending || pending->runId != row.TextAt(0)) {
            finishRun();
            pending = ReadRun(row);
            pendingHadMeasurement = false;
        }
        // Columns 0 to 11 are the run's, so k + 2 = 14 is the measurement's name, NULL where the
        // outer join found none. A run with an empty step 0 and two measurements in step 1 gives
        // three rows and two callbacks; a run with no steps gives one row, and finishRun reports
        // it.
        if (row.IsNull(k + 2)) {
            return;  // a step without measurements
        }
        pendingHadMeasurement = true;
        MeasurementRow m;
        // Copied, not moved: the run's later rows need it again, and so does the comparison of run
        // ids.
        m.run = *pending;
        m.stepIndex = row.IntAt(k);
        m.stepName = row.TextAt(k + 1);
        m.name = row.TextAt(k + 2);
        m.value = row.OptionalDouble(k + 3);
        m.unit = row.TextAt(k + 4);
        m.lowerLimit = row.OptionalDouble(k + 5);
        m.upperLimit = row.OptionalDouble(k + 6);
        m.outcome = row.TextAt(k + 7);
        m.reason = row.TextAt(k + 8);
        each(m);
    });
    // No further row comes to close the last run, so it is closed here; without this a last run
    // with no measurements would be missing.
    finishRun();
}

// With mean 5.0, sd 0.1 and limits 4.5 and 5.2, the upper side gives 0.2 / 0.3 = 0.67 and the
// lower 0.5 / 0.3 = 1.67, so the result is 0.67. A mean outside a limit gives a negative result.
// Writing the test as !(sd > 0) also turns away a NaN.
std::optional<double> Cpk(std::optional<double> mean, std::optional<double> sd,
                          std::optional<double> lower, std::optional<double> upper) {
    if (!mean || !sd || !(*sd > 0.0) || (!lower && !upper)) {
        return std::nullopt;
    }
    std::optional<double> cpk;
    if (upper) {
        cpk = (*upper - *mean) / (3.0 * *sd);
    }
    if (lower) {
        const double cpl = (*mean - *lower) / (3.0 * *sd);
        cpk = cpk ? std::min(*cpk, cpl) : cpl;
    }
    return cpk;
}

std::optional<double> MeasurementSummary::Cpk() const {
    // The namespace is needed: inside the member, plain Cpk would find the member itself and not
    // the free function.
    return TestResults::Cpk(mean, sd, lowerLimit, upperLimit);
}

Summary Summarise(Connection& c, const RunFilter& filter) {
    Summary out;
    {
        std::vector<Value> params;
        // The inner query numbers each unit's runs of a plan from the oldest, so nth = 1 marks one
        // row per unit. COALESCE puts the run id in place of a missing serial; otherwise all runs
        // without one would fall into a single unit. If serial A fails and then passes, and B
        // passes, the plan has 3 runs, 2 passes, 2 units and 1 first pass.
        const std::string sql =
            "SELECT plan_name, COUNT(*),"
            " SUM(CASE WHEN outcome = 'PASS' THEN 1 ELSE 0 END),"
            " SUM(CASE WHEN outcome = 'FAIL' THEN 1 ELSE 0 END),"
            " SUM(CASE WHEN outcome = 'ERROR' THEN 1 ELSE 0 END),"
            " SUM(CASE WHEN nth = 1 THEN 1 ELSE 0 END),"
            " SUM(CASE WHEN nth = 1 AND outcome = 'PASS' THEN 1 ELSE 0 END)"
            " FROM (SELECT r.plan_name, r.outcome, ROW_NUMBER() OVER (PARTITION BY r.plan_name,"
            " COALESCE(r.serial, r.run_id) ORDER BY r.start_utc, r.run_id) AS nth"
            " FROM runs r" +
            Where(filter, params) + ") x GROUP BY plan_name ORDER BY plan_name";
        c.Query(sql, params, [&](const Row& row) {
            PlanSummary p;
            p.planName = row.TextAt(0);
            p.runs = row.IntAt(1);
            p.passes = row.IntAt(2);
            p.failures = row.IntAt(3);
            p.errors = row.IntAt(4);
            p.units = row.IntAt(5);
            p.firstPasses = row.IntAt(6);
            out.plans.push_back(std::move(p));
        });
    }
    {
        // Each group's count, mean and spread in one pass over its values (Welford's update):
        // no sum of squares to lose the digits of values far from zero, and no second pass
        // or sort in the database.
        struct Group {
            MeasurementSummary summary;
            // The lowest step and measurement positions seen in any run, used only to sort the
            // groups at the end.
            std::int64_t firstStep = 0, firstMeasurement = 0;
            // The running mean and the sum of squared deviations from it; they become mean and sd
            // once all rows are in.
            double mean = 0.0, m2 = 0.0;
        };
        // Maps a group's key to its position in groups. A position stays right when the vector
        // grows, where a pointer would not.
        std::unordered_map<std::string, std::size_t> index;
        std::vector<Group> groups;
        std::vector<Value> params;
        const std::string sql =
            "SELECT r.plan_name, s.name, m.name, m.unit, m.lower_limit, m.upper_limit, m.value,"
            " s.step_index, m.measurement_index"
            " FROM runs r JOIN steps s ON s.run_id = r.run_id"
            " JOIN measurements m ON m.run_id = s.run_id AND m.step_index = s.step_index" +
            Where(filter, params);
        std::string key;
        c.Query(sql, params, [&](const Row& row) {
            // Plan, step, measurement, unit and both limits make the group, so a changed limit
            // starts a new one. The NUL after each part keeps "ab", "c" apart from "a", "bc";
            // StoreRun refuses texts that contain one.
            key.clear();
            for (int col = 0; col < 4; ++col) {
                key += row.TextAt(col);
                key += '\0';
            }
            for (int col = 4; col < 6; ++col) {
                // The limit's bits: two runs' limits group together only when equal.
                key += row.IsNull(col) ? std::string("-") : DoubleText(row.DoubleAt(col));
                key += '\0';
            }
            // The size before the insertion is the position the new group will take, so a new key
            // must be followed by exactly one push_back.
            auto [it, added] = index.try_emplace(key, groups.size());
            if (added) {
                Group g;
                g.summary.planName = row.TextAt(0);
                g.summary.stepName = row.TextAt(1);
                g.summary.name = row.TextAt(2);
                g.summary.unit = row.TextAt(3);
                g.summary.lowerLimit = row.OptionalDouble(4);
                g.summary.upperLimit = row.OptionalDouble(5);
                g.firstStep = row.IntAt(7);
                g.firstMeasurement = row.IntAt(8);
                groups.push_back(std::move(g));
            }
            Group& g = groups[it->second];
            g.firstStep = std::min(g.firstStep, row.IntAt(7));
            g.firstMeasurement = std::min(g.firstMeasurement, row.IntAt(8));
            // The group already exists by now, so a measurement that never gave a value still
            // appears in the summary, with a count of 0.
            if (row.IsNull(6)) {
                return;  // could not be made: not a value of the spread
            }
            const double v = row.DoubleAt(6);
            MeasurementSummary& m = g.summary;
            ++m.count;
            // The count goes up first, and the second factor of m2 uses the mean already updated;
            // the order matters. For 2, 4, 6 the mean goes 2, 3, 4 and m2 goes 0, 2, 8, so the sd
            // is the root of 8 / 2, which is 2.
            const double delta = v - g.mean;
            g.mean += delta / double(m.count);
            g.m2 += delta * (v - g.mean);
            m.min = m.min ? std::min(*m.min, v) : v;
            m.max = m.max ? std::max(*m.max, v) : v;
        });
        for (Group& g : groups) {
            MeasurementSummary& m = g.summary;
            // Without values the mean stays unset, so a report shows none rather than 0. The sd
            // needs two values, as its divisor is count - 1.
            if (m.count > 0) {
                m.mean = g.mean;
            }
            if (m.count > 1) {
                m.sd = std::sqrt(std::max(0.0, g.m2) / double(m.count - 1));
            }
        }
        // In the plan's own order, as its steps and measurements run.
        std::sort(groups.begin(), groups.end(), [](const Group& x, const Group& y) {
            // A step that was at index 3 in one run and 2 in another sorts by 2. The names decide
            // only between groups with equal positions.
            return std::tie(x.summary.planName, x.firstStep, x.firstMeasurement, x.summary.stepName,
                            x.summary.name, x.summary.unit) <
                   std::tie(y.summary.planName, y.firstStep, y.firstMeasurement, y.summary.stepName,
                            y.summary.name, y.summary.unit);
        });
        for (Group& g : groups) {
            out.measurements.push_back(std::move(g.summary));
        }
    }
    return out;
}

// A measurement without a value still gives a point, with its outcome. The order goes on past the
// start time, so a measurement repeated within one run keeps its order.
std::vector<SeriesPoint> MeasurementSeries(Connection& c, const std::string& serial,
                                           const std::string& stepName, const std::string& name) {
    std::vector<SeriesPoint> points;
    c.Query(
        "SELECT r.start_utc, m.value, m.lower_limit, m.upper_limit, m.outcome, m.unit"
        " FROM runs r JOIN steps s ON s.run_id = r.run_id"
        " JOIN measurements m ON m.run_id = s.run_id AND m.step_index = s.step_index"
        " WHERE r.serial = ? AND s.name = ? AND m.name = ?"
        " ORDER BY r.start_utc, r.run_id, s.step_index, m.measurement_index",
        {Text(serial), Text(stepName), Text(name)}, [&](const Row& row) {
            points.push_back({row.TextAt(0), row.OptionalDouble(1), row.OptionalDouble(2),
                              row.OptionalDouble(3), row.TextAt(4), row.TextAt(5)});
        });
    return points;
}

// Grouping gives each pair once however many runs hold it. The pairs sort by the lowest position
// each had in any run, then by name.
std::vector<std::pair<std::string, std::string>> MeasurementNames(Connection& c,
                                                                  const std::string& serial) {
    std::vector<std::pair<std::string, std::string>> names;
    c.Query(
        "SELECT s.name, m.name FROM runs r JOIN steps s ON s.run_id = r.run_id"
        " JOIN measurements m ON m.run_id = s.run_id AND m.step_index = s.step_index"
        " WHERE r.serial = ? GROUP BY s.name, m.name"
        " ORDER BY MIN(s.step_index), MIN(m.measurement_index), s.name, m.name",
        {Text(serial)}, [&](const Row& row) { names.emplace_back(row.TextAt(0), row.TextAt(1)); });
    return names;
}

}  // namespace TestResults
