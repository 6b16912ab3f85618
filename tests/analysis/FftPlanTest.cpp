// Plans are made once per length and shared, also between threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/SpectrumAnalyzer.h"
#include "tests/analysis/TestSignals.h"

using namespace SignalAnalysis;
using AnalysisTest::RequestFor;
using AnalysisTest::TestSignal;

namespace {

std::vector<double> SpectrumOf(SpectrumAnalyzer& analyzer, std::size_t n) {
    TestSignal s;
    s.points = n;
    s.cycles = 37.0;
    s.noiseRms = 1e-3;
    const std::vector<double> x = s.Samples();
    return analyzer.Analyze(RequestFor(x, s, WindowKind::BlackmanHarris)).dbfs;
}

}  // namespace

// Lengths no other test uses, so the counts here are this test's own.
TEST(FftPlans, ALengthIsPlannedOnceWhoeverAsks) {
    const std::uint64_t before = RealFft::PlansMade();
    SpectrumAnalyzer first;
    SpectrumOf(first, 6007);
    EXPECT_EQ(RealFft::PlansMade(), before + 1);
    SpectrumOf(first, 6007);
    SpectrumAnalyzer second;
    SpectrumOf(second, 6007);
    EXPECT_EQ(RealFft::PlansMade(), before + 1);
    SpectrumOf(second, 6011);
    EXPECT_EQ(RealFft::PlansMade(), before + 2);
    EXPECT_EQ(RealFft::OfLength(6007), RealFft::OfLength(6007));
}

TEST(FftPlans, LengthsOutsideOneTransformHaveNoPlan) {
    EXPECT_EQ(RealFft::OfLength(0), nullptr);
    EXPECT_EQ(RealFft::OfLength(1), nullptr);
    EXPECT_EQ(RealFft::OfLength(std::size_t{1} << 31), nullptr);
    ASSERT_NE(RealFft::OfLength(2), nullptr);
}

// Many new lengths at once from several threads: each planned under the one lock, each
// spectrum what one thread alone computes.
TEST(FftPlans, AnalyzersOnSeveralThreadsPlanAndTransformSafely) {
    constexpr std::size_t kThreads = 4;
    constexpr std::size_t kLengthsEach = 6;
    auto lengthOf = [](std::size_t t, std::size_t i) { return 7001 + 2 * (t * kLengthsEach + i); };
    std::vector<std::vector<std::vector<double>>> got(kThreads);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            SpectrumAnalyzer analyzer;
            for (std::size_t i = 0; i < kLengthsEach; ++i) {
                got[t].push_back(SpectrumOf(analyzer, lengthOf(t, i)));
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (std::size_t t = 0; t < kThreads; ++t) {
        for (std::size_t i = 0; i < kLengthsEach; ++i) {
            SpectrumAnalyzer alone;
            EXPECT_EQ(got[t][i], SpectrumOf(alone, lengthOf(t, i))) << lengthOf(t, i);
        }
    }
}
