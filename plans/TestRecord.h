#pragma once
// The finished record of one test run. The runner fills it; every writer (JSON, JUnit, the
// results database, the window) takes it as it is and never reaches back into the runner.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace TestPlans {

enum class Outcome { Pass, Fail, Error };

// "PASS", "FAIL", "ERROR": the words of every record, report and database row.
inline const char* OutcomeWord(Outcome o) {
    switch (o) {
        case Outcome::Pass:
            return "PASS";
        case Outcome::Fail:
            return "FAIL";
        case Outcome::Error:
            return "ERROR";
    }
    return "ERROR";
}

struct MeasurementRecord {
    std::string name;
    std::optional<double> value;  // none when it could not be computed (then Error)
    std::string unit;
    std::optional<double> lowerLimit;  // none: no lower limit
    std::optional<double> upperLimit;  // none: no upper limit
    Outcome outcome = Outcome::Error;
    std::string reason;  // why it failed or could not be made; empty on a pass
};

struct StepRecord {
    std::string name;
    std::string kind;  // "acquire", "analog_output", "digital_output", "digital_input", "wait"
    Outcome outcome = Outcome::Error;
    std::string reason;
    std::chrono::system_clock::time_point start{};
    std::chrono::system_clock::time_point end{};
    std::vector<MeasurementRecord> measurements;
};

struct TestRecord {
    std::string runId;  // unique, made at the start (a UUID's text)
    std::string planName;
    std::string planFile;
    std::string planSha256;  // hex of the plan file's bytes
    std::string serial;      // the unit tested; may be empty
    std::string board;       // "sim" or "comedi"
    int device = 0;
    std::string boardModel;
    std::string hostName;
    std::string programVersion;
    std::chrono::system_clock::time_point start{};
    std::chrono::system_clock::time_point end{};
    Outcome outcome = Outcome::Error;
    std::string reason;  // why the run as a whole is an error (board failed, cancelled)
    std::vector<StepRecord> steps;
};

}  // namespace TestPlans
