/*
 * Takes a test from plan text to a judged record in two calls. PlanOf parses the text, and
 * RunOnSim builds a pump, a simulated driver on it and a runner over both, returning the record by
 * value so that it outlives them. NotPassed cuts a record down to the names a test compares.
 * TempFolder and ReadAll serve the tests that write files and read them back.
 */
#pragma once
// A simulated board on the deterministic pump, temporary folders and small plans for the plan
// tests.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "component/DeterministicPump.h"
#include "plans/PlanParser.h"
#include "plans/PlanRunner.h"
#include "simulator/SimulatedDriver.h"

namespace PlansTest {

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp replaces the six X's in place, so it needs a writable string, and the path is
        // known only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "nulbase-plans-XXXXXX");
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline TestPlans::TestPlan PlanOf(const std::string& text) {
    const TestPlans::PlanParse p = TestPlans::ParsePlanText(text, "plan.toml");
    EXPECT_TRUE(p.plan.has_value()) << p.error.Text();
    // EXPECT lets the test go on after a failed parse, so an empty plan is returned instead of
    // reading an optional that holds nothing.
    return p.plan.value_or(TestPlans::TestPlan{});
}

// Runs `plan` on a simulated board configured by `simConfig` (NULBASE_SIM's text).
inline TestPlans::TestRecord RunOnSim(const TestPlans::TestPlan& plan,
                                      const std::string& simConfig = "",
                                      const TestPlans::RunObserver& observer = {}) {
    // The driver and the runner are both given this pump, so it is declared first and destroyed
    // last.
    VnsrLib::DeterministicPump pump;
    std::ostringstream err;
    TrxSim::SimulatedDriver driver(pump, TrxSim::ParseSimConfig(simConfig, err));
    // A mistyped configuration shows up here, and not as a board that quietly lacks the fault the
    // test asked for.
    EXPECT_EQ(err.str(), "") << simConfig;
    TestPlans::PlanRunner runner(driver.ServiceRequest(), driver.DeviceDescriptor(), pump);
    TestPlans::RunInfo info;
    info.board = "sim";
    return runner.Run(plan, info, observer);
}

// The measurements of a record that did not pass, by name.
inline std::vector<std::string> NotPassed(const TestPlans::TestRecord& r) {
    std::vector<std::string> names;
    for (const auto& s : r.steps) {
        for (const auto& m : s.measurements) {
            if (m.outcome != TestPlans::Outcome::Pass) {
                names.push_back(m.name);
            }
        }
    }
    return names;
}

}  // namespace PlansTest
