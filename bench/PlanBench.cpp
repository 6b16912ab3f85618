// The shipped self-test's overhead: its wall time on Qt's real event loop beside the time the
// board itself takes for the blocks (samples / rate, summed over the acquire steps), and the
// same plan on the virtual clock, where only the program's own work is left.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <sstream>

#include "component/DeterministicPump.h"
#include "plans/PlanParser.h"
#include "plans/PlanRunner.h"
#include "qtcore/QtEventPump.h"
#include "simulator/SimulatedDriver.h"

namespace {

const TestPlans::TestPlan& SelfTest() {
    static const TestPlans::TestPlan plan = [] {
        const TestPlans::PlanParse p =
            TestPlans::ParsePlanFile(std::string(NULBASE_SHIPPED_PLANS) + "/self-test.toml");
        if (!p.plan) {
            std::fprintf(stderr, "%s\n", p.error.Text().c_str());
            std::abort();
        }
        return *p.plan;
    }();
    return plan;
}

// What the board takes: each block's samples at its rate, and the waits.
double BoardSeconds(const TestPlans::TestPlan& plan) {
    double s = 0.0;
    for (const TestPlans::Step& step : plan.steps) {
        if (step.kind == TestPlans::StepKind::Acquire) {
            s += step.samples / static_cast<double>(step.rate);
        } else if (step.kind == TestPlans::StepKind::Wait) {
            s += step.seconds;
        }
    }
    return s;
}

template <typename Pump>
void RunSelfTest(benchmark::State& state) {
    const TestPlans::TestPlan& plan = SelfTest();
    std::size_t measurements = 0;
    for (auto _ : state) {
        Pump pump;
        std::ostringstream err;
        TrxSim::SimulatedDriver driver(pump, TrxSim::ParseSimConfig("", err));
        TestPlans::PlanRunner runner(driver.ServiceRequest(), driver.DeviceDescriptor(), pump);
        const TestPlans::TestRecord r = runner.Run(plan, TestPlans::RunInfo{});
        if (r.outcome != TestPlans::Outcome::Pass) {
            state.SkipWithError("the self-test did not pass");
            return;
        }
        measurements = 0;
        for (const auto& s : r.steps) {
            measurements += s.measurements.size();
        }
        benchmark::DoNotOptimize(r);
    }
    state.counters["board_s"] = BoardSeconds(plan);
    state.counters["steps"] = static_cast<double>(plan.steps.size());
    state.counters["measurements"] = static_cast<double>(measurements);
}

// Wall time against board_s: the overhead of pacing, events and figures on the real loop.
void BM_SelfTestRealTime(benchmark::State& state) {
    RunSelfTest<Forms::QtEventPump>(state);
}
BENCHMARK(BM_SelfTestRealTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same plan with the board's time taken away: the program's own work alone.
void BM_SelfTestVirtualClock(benchmark::State& state) {
    RunSelfTest<VnsrLib::DeterministicPump>(state);
}
BENCHMARK(BM_SelfTestVirtualClock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseSelfTest(benchmark::State& state) {
    std::string bytes;
    TestPlans::ParsePlanFile(std::string(NULBASE_SHIPPED_PLANS) + "/self-test.toml", &bytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(TestPlans::ParsePlanText(bytes, "self-test.toml"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseSelfTest)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The real-time run needs Qt's core loop, nothing more.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
