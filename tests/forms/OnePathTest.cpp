// One acquisition sequence: the window's Acquire and a test plan's acquire step write the same
// request, property by property, in the same order, up to its execution.
#include <gtest/gtest.h>

#include <algorithm>

#include "library/DeviceAccess.h"
#include "plans/PlanParser.h"
#include "plans/PlanRunner.h"
#include "tests/forms/FormFixture.h"

namespace {

using FormTest::FormFixture;

// The log from its start through Refresh and the two reads of the result after it.
std::vector<std::string> ThroughExecution(const std::vector<std::string>& lines) {
    const auto refresh = std::find(lines.begin(), lines.end(), "SR call -550");
    EXPECT_NE(refresh, lines.end());
    const auto end = refresh == lines.end()
                         ? lines.end()
                         : refresh + std::min<std::ptrdiff_t>(3, lines.end() - refresh);
    return {lines.begin(), end};
}

struct OnePath : FormFixture {};

TEST_F(OnePath, TheWindowAndThePlanRunnerWriteTheSameRequest) {
    TestSupport::RecordingControls& window = StartRecording();
    form->Nulbase->setCheckState(Qt::Checked);
    form->Check3->setCheckState(Qt::Checked);
    form->Check2->setCheckState(Qt::Checked);
    window.log.Clear();
    form->cmdAcquire_Click();
    const std::vector<std::string> fromWindow = ThroughExecution(window.log.Lines());

    // The same block as a plan's step: the window's defaults with the same switches.
    const TestPlans::PlanParse parse = TestPlans::ParsePlanText(R"(name = "p"
[[step]]
name = "take"
kind = "acquire"
entries = [ { channel = 0, gain = -1, mode = 0 } ]
rate = 100000
samples = 5000
zero_correction = true
trigger = "falling"
)",
                                                                "p.toml");
    ASSERT_TRUE(parse.plan.has_value()) << parse.error.Text();
    TestSupport::RecordingControls plan;
    plan.ldd.Reads().Answer(VnsrLib::LddId::SubsystemMask, {VnsrLib::Value(std::int32_t{0x3F})});
    plan.sr.Results().Answer(VnsrLib::SrId::SecondsToTics, {VnsrLib::Value(std::int32_t{100})});
    // Opened as the window's start-up opens it.
    VantrelLibrary::OpenDriver(plan.sr, "TRX5520", VantrelLibrary::False16);
    TestPlans::RunInfo info;
    info.openAndRelease = false;
    TestPlans::RunObserver observer;
    // What the runner reads of the board before its steps is not the acquisition.
    observer.stepStarted = [&plan](const TestPlans::StepRecord&) { plan.log.Clear(); };
    TestPlans::PlanRunner runner(plan.sr, plan.ldd, pump);
    runner.Run(*parse.plan, info, observer);
    const std::vector<std::string> fromPlan = ThroughExecution(plan.log.Lines());

    EXPECT_GT(fromWindow.size(), 20u);
    EXPECT_EQ(fromPlan, fromWindow);
}

}  // namespace
