// The shipped comedi_test plan on the fake comedi_test board (1 V, 0.1 s, as the plan says it
// is attached): its sawtooth and square wave pass; a board that is not attached is an ERROR.
#include <gtest/gtest.h>

#include "plans/PlanParser.h"
#include "plans/PlanRunner.h"
#include "tests/comedi/ComediFixture.h"

namespace {

TestPlans::TestPlan ComediTestPlan() {
    const TestPlans::PlanParse p =
        TestPlans::ParsePlanFile(std::string(NULBASE_SHIPPED_PLANS) + "/comedi-test.toml");
    EXPECT_TRUE(p.plan.has_value()) << p.error.Text();
    return p.plan.value_or(TestPlans::TestPlan{});
}

struct ComediPlan : ComediTest::ComediFixture {
    TestPlans::TestRecord Run() {
        TestPlans::PlanRunner runner(SR(), driver->DeviceDescriptor(), pump);
        TestPlans::RunInfo info;
        info.board = "comedi";
        return runner.Run(ComediTestPlan(), info);
    }
};

TEST_F(ComediPlan, TheWaveformsOfComediTestPass) {
    Make();
    const TestPlans::TestRecord r = Run();
    EXPECT_EQ(r.outcome, TestPlans::Outcome::Pass) << r.reason;
    for (const auto& s : r.steps) {
        for (const auto& m : s.measurements) {
            EXPECT_EQ(m.outcome, TestPlans::Outcome::Pass)
                << m.name << ": " << (m.value ? *m.value : 0.0) << " " << m.reason;
        }
    }
}

TEST_F(ComediPlan, NoBoardAttachedIsAnError) {
    Make(std::nullopt);
    const TestPlans::TestRecord r = Run();
    EXPECT_EQ(r.outcome, TestPlans::Outcome::Error);
    EXPECT_NE(r.reason.find("device 0 did not initialise"), std::string::npos) << r.reason;
}

}  // namespace
