/*
 * Stores one finished test run, with its steps and measurements, in a single transaction, so a run
 * is never there in part. The record is checked before anything is written; then come the unit and
 * the station, the run, its steps and last its measurements, from the general to the particular.
 * The insertion of the run's row decides whether the run is new: if its id is already there,
 * everything is rolled back and the stored run stays as it was. Steps and measurements go out in
 * batches that must be flushed before the commit.
 */
#include "results/RunStore.h"

#include <chrono>
#include <cstdint>
#include <utility>
#include <vector>

#include "results/TimeText.h"

namespace TestResults {

namespace {
using TestPlans::OutcomeWord;
using TestPlans::TestRecord;

// Compared with the string's size, so it counts bytes.
constexpr std::size_t kLongestRunId = 200;

// Decodes each character to its code point, since the form of the bytes alone does not show an
// overlong or forbidden one. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9, and is accepted; C0 AF
// gives 0x2F, which needs only one byte, and is refused. An empty text is valid.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == 0) {
            return false;
        }
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07u;
        } else {
            // A continuation byte with no lead byte before it, or a byte from F8 up, which starts
            // nothing in UTF-8.
            return false;
        }
        // i + extra is the position of the character's last byte, so a text cut off in
        // mid-character is refused before the loop would read past its end.
        if (i + extra >= s.size()) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (d & 0x3Fu);
        }
        // Overlong forms, surrogates and beyond U+10FFFF are not UTF-8.
        static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        // kLeast is indexed by the number of continuation bytes and gives the smallest code point
        // that needs that many. Entry 0 only fills the place, as single bytes have been dealt with
        // above.
        if (cp < kLeast[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Rows of one table, sent a batch to a statement.
class RowInserter {
  public:
    // The head must end where the first row's bracket can follow, after VALUES. The bracket with
    // its question marks is built once and repeated for each row.
    RowInserter(Connection& c, std::string head, std::size_t columns)
        : c_(c), head_(std::move(head)) {
        row_ = "(?";
        for (std::size_t i = 1; i < columns; ++i) {
            row_ += ", ?";
        }
        row_ += ")";
    }
    // Needs exactly as many values as the constructor was told columns, in the head's order. This
    // isn't checked here, and one too few would shift the values of every row after it in the
    // batch.
    void Add(std::vector<Value> values) {
        for (Value& v : values) {
            params_.push_back(std::move(v));
        }
        if (++rows_ == kRowsPerStatement) {
            Flush();
        }
    }
    void Flush() {
        // An INSERT without rows is not valid SQL. This happens for a run without measurements, or
        // when the last Add has just filled a batch.
        if (rows_ == 0) {
            return;
        }
        std::string sql = head_;
        for (std::size_t i = 0; i < rows_; ++i) {
            sql += i == 0 ? row_ : ", " + row_;
        }
        c_.Execute(sql, params_);
        params_.clear();
        rows_ = 0;
    }

  private:
    // Well inside both engines' limits on parameters per statement (SQLite's 32766 since
    // 3.32, PostgreSQL's 65535).
    static constexpr std::size_t kRowsPerStatement = 100;
    Connection& c_;
    std::string head_;
    std::string row_;
    std::vector<Value> params_;
    std::size_t rows_ = 0;
};

// NUL is looked for first so that it gets a message of its own; ValidUtf8 would refuse it too, but
// as text that isn't UTF-8. PostgreSQL's text type cannot hold it.
std::optional<std::string> CheckText(const std::string& text, const std::string& what) {
    if (text.find('\0') != std::string::npos) {
        return what + " holds a NUL character";
    }
    if (!ValidUtf8(text)) {
        return what + " is not UTF-8 text";
    }
    return std::nullopt;
}
}  // namespace

// Returns the first problem found, or nothing if the record can be stored. It needs no connection,
// so a record can be checked before there is a database to put it in.
std::optional<std::string> Unstorable(const TestRecord& r) {
    if (r.runId.empty()) {
        return "the run has no run id";
    }
    if (r.runId.size() > kLongestRunId) {
        return "the run id is longer than " + std::to_string(kLongestRunId) + " characters";
    }
    // Pointers, so that the texts are checked in place and not copied.
    const std::pair<const std::string*, const char*> fields[] = {
        {&r.runId, "the run id"},
        {&r.planName, "the plan's name"},
        {&r.planFile, "the plan's file name"},
        {&r.planSha256, "the plan's hash"},
        {&r.serial, "the serial"},
        {&r.board, "the board"},
        {&r.boardModel, "the board's model"},
        {&r.hostName, "the host name"},
        {&r.programVersion, "the program version"},
        {&r.reason, "the run's reason"},
    };
    for (const auto& [text, what] : fields) {
        if (auto problem = CheckText(*text, what)) {
            return problem;
        }
    }
    for (const auto& step : r.steps) {
        for (const std::string* text : {&step.name, &step.kind, &step.reason}) {
            if (auto problem = CheckText(*text, "a step's text")) {
                return problem;
            }
        }
        for (const auto& m : step.measurements) {
            for (const std::string* text : {&m.name, &m.unit, &m.reason}) {
                if (auto problem = CheckText(*text, "a measurement's text")) {
                    return problem;
                }
            }
        }
    }
    return std::nullopt;
}

Stored StoreRun(Connection& c, const TestRecord& r) {
    // Comes before the transaction opens, so a refused record leaves the database untouched.
    if (auto problem = Unstorable(r)) {
        throw DatabaseError(c.Shown() + ": not stored: " + *problem);
    }
    Transaction t(c);
    // A run without a serial makes no unit and gets NULL for serial and model. An empty text would
    // not do: Summarise falls back to the run id only for NULL, and would count all such runs as
    // one unit.
    const bool hasUnit = !r.serial.empty();
    if (hasUnit) {
        // A serial seen before keeps its existing row; the model of this run is still recorded in
        // the run's own row.
        c.Execute("INSERT INTO units (serial, model) VALUES (?, ?) ON CONFLICT DO NOTHING",
                  {Text(r.serial), Text(r.boardModel)});
    }
    c.Execute(
        "INSERT INTO stations (host_name, program_version) VALUES (?, ?) ON CONFLICT DO NOTHING",
        {Text(r.hostName), Text(r.programVersion)});
    // The count of rows inserted is 1 for a new run and 0 if the id exists. Leaving this to the
    // database in one statement avoids a separate look-up, between which and the insertion another
    // program could store the same run.
    const std::int64_t inserted = c.Execute(
        "INSERT INTO runs (run_id, plan_name, plan_file, plan_sha256, serial, model, host_name,"
        " program_version, board, device, start_utc, end_utc, outcome, reason, stored_utc)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (run_id) DO NOTHING",
        {Text(r.runId), Text(r.planName), Text(r.planFile), Text(r.planSha256),
         hasUnit ? Text(r.serial) : Value{}, hasUnit ? Text(r.boardModel) : Value{},
         Text(r.hostName), Text(r.programVersion), Text(r.board), std::int64_t{r.device},
         Text(UtcText(r.start)), Text(UtcText(r.end)), Text(OutcomeWord(r.outcome)), Text(r.reason),
         Text(UtcText(std::chrono::system_clock::now()))});
    if (inserted == 0) {
        // Also takes back the unit and station rows that may have been added just above.
        t.Rollback();
        return Stored::AlreadyThere;
    }
    // Many rows to a statement: a run of a few hundred steps is a handful of round trips to a
    // server, not one per row.
    RowInserter steps(c,
                      "INSERT INTO steps (run_id, step_index, name, kind, outcome, reason,"
                      " start_utc, end_utc) VALUES ",
                      8);
    RowInserter measurements(c,
                             "INSERT INTO measurements (run_id, step_index, measurement_index,"
                             " name, value, unit, lower_limit, upper_limit, outcome, reason)"
                             " VALUES ",
                             10);
    // The indexes are positions in the record, counted from 0. The queries sort by them to give
    // back the order of the run, and join measurements to steps by them.
    for (std::size_t s = 0; s < r.steps.size(); ++s) {
        const auto& step = r.steps[s];
        const auto stepIndex = static_cast<std::int64_t>(s);
        steps.Add({Text(r.runId), stepIndex, Text(step.name), Text(step.kind),
                   Text(OutcomeWord(step.outcome)), Text(step.reason), Text(UtcText(step.start)),
                   Text(UtcText(step.end))});
    }
    // Every step is sent before the first measurement, so no measurement is ever inserted ahead of
    // the step it belongs to.
    steps.Flush();
    for (std::size_t s = 0; s < r.steps.size(); ++s) {
        const auto& step = r.steps[s];
        for (std::size_t k = 0; k < step.measurements.size(); ++k) {
            const auto& m = step.measurements[k];
            measurements.Add({Text(r.runId), static_cast<std::int64_t>(s),
                              static_cast<std::int64_t>(k), Text(m.name), Number(m.value),
                              Text(m.unit), Number(m.lowerLimit), Number(m.upperLimit),
                              Text(OutcomeWord(m.outcome)), Text(m.reason)});
        }
    }
    // Sends the last incomplete batch; after the commit it would no longer be part of the run's
    // transaction.
    measurements.Flush();
    t.Commit();
    return Stored::New;
}

}  // namespace TestResults
