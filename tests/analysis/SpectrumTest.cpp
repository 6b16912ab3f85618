// The magnitude spectrum: dBFS scale, bins, and strided entries of a block.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "analysis/SpectrumAnalyzer.h"
#include "tests/analysis/TestSignals.h"

using namespace SignalAnalysis;
using AnalysisTest::RequestFor;
using AnalysisTest::TestSignal;

// The plot's dB are good to 0.0001 dB over the whole scale.
TEST(Spectrum, ASineReadsItsLevelInDbfsInItsBinWithEveryWindow) {
    const double levels[] = {0.0, -6.0206, -0.5, -47.3, -120.0, -180.0, -299.5};
    for (WindowKind window : AllWindows) {
        for (double fullScale : {10.0, 1.25}) {
            for (double level : levels) {
                TestSignal s;
                s.fullScale = fullScale;
                s.amplitude = fullScale * std::pow(10.0, level / 20.0);
                const std::vector<double> x = s.Samples();
                SpectrumAnalyzer analyzer;
                const SpectrumResult& r = analyzer.Analyze(RequestFor(x, s, window));
                SCOPED_TRACE(std::string(WindowName(window)) + ", full scale " +
                             std::to_string(fullScale) + ", " + std::to_string(level) + " dB");
                ASSERT_EQ(r.dbfs.size(), s.points / 2 + 1);
                EXPECT_NEAR(r.dbfs[static_cast<std::size_t>(s.cycles)], level, 1e-4);
                EXPECT_DOUBLE_EQ(r.binHz, s.rate / static_cast<double>(s.points));
            }
        }
    }
}

TEST(Spectrum, ADcLevelReadsItsRatioToFullScaleInBinZero) {
    TestSignal s;
    s.amplitude = 0.0;
    s.dc = -0.25;
    s.fullScale = 1.0;
    const std::vector<double> x = s.Samples();
    SpectrumAnalyzer analyzer;
    for (WindowKind window : AllWindows) {
        const SpectrumResult& r = analyzer.Analyze(RequestFor(x, s, window));
        SCOPED_TRACE(std::string(WindowName(window)));
        EXPECT_NEAR(r.dbfs[0], 20.0 * std::log10(0.25), 1e-4);
        // Its power, its square, lies in the DC bins; the bins beyond hold rounding only.
        double dcPower = 0.0;
        for (std::size_t k = 0; k <= ToneHalfWidth(window); ++k) {
            dcPower += r.power[k];
        }
        EXPECT_NEAR(dcPower, 0.0625, 1e-12);
        for (std::size_t k = ToneHalfWidth(window) + 1; k < r.dbfs.size(); ++k) {
            ASSERT_LT(r.dbfs[k], -250.0) << "bin " << k;
        }
    }
}

TEST(Spectrum, OddAndEvenLengthsGiveBinsUpToHalfTheRate) {
    for (std::size_t n : {64u, 65u, 5000u, 4999u}) {
        TestSignal s;
        s.points = n;
        s.cycles = 11.0;
        s.noiseRms = 0.01;
        const std::vector<double> x = s.Samples();
        SpectrumAnalyzer analyzer;
        const SpectrumResult& r = analyzer.Analyze(RequestFor(x, s, WindowKind::Hann));
        SCOPED_TRACE(std::to_string(n));
        EXPECT_EQ(r.power.size(), n / 2 + 1);
        EXPECT_EQ(r.dbfs.size(), n / 2 + 1);
        // Parseval: the bins' powers sum to the block's mean square (for the rectangular
        // window exactly).
        const SpectrumResult& rect = analyzer.Analyze(RequestFor(x, s, WindowKind::Rectangular));
        double sum = 0.0;
        for (double p : rect.power) {
            sum += p;
        }
        double meanSquare = 0.0;
        for (double v : x) {
            meanSquare += v * v;
        }
        meanSquare /= static_cast<double>(n);
        EXPECT_NEAR(sum, meanSquare, 1e-12 * meanSquare);
    }
}

// An entry of an interleaved block: every third value starting at the second.
TEST(Spectrum, AnEntryOfAnInterleavedBlockIsAnalysedAlone) {
    TestSignal a;
    a.amplitude = 0.2;
    TestSignal b;
    b.amplitude = 0.6;
    b.cycles = 333.0;
    TestSignal c;
    c.amplitude = 0.0;
    c.dc = 0.9;
    const std::vector<double> xa = a.Samples(), xb = b.Samples(), xc = c.Samples();
    std::vector<double> block;
    for (std::size_t k = 0; k < a.points; ++k) {
        block.insert(block.end(), {xa[k], xb[k], xc[k]});
    }
    SpectrumAnalyzer analyzer;
    const SpectrumResult& alone = analyzer.Analyze(RequestFor(xb, b, WindowKind::BlackmanHarris));
    const std::vector<double> expected = alone.dbfs;
    const SpectrumResult& r = analyzer.Analyze(
        {{block.data() + 1, b.points, 3}, b.rate, b.fullScale, WindowKind::BlackmanHarris});
    ASSERT_EQ(r.dbfs.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(r.dbfs[k], expected[k]) << "bin " << k;
    }
    EXPECT_EQ(r.figures.fundamentalBin, 333u);
}

// The analyzer keeps its buffers per length: a change of length or window between blocks
// gives what a fresh analyzer gives.
TEST(Spectrum, AChangeOfLengthOrWindowBetweenBlocksIsTakenUp) {
    SpectrumAnalyzer kept;
    const std::size_t lengths[] = {5000, 8192, 5000, 100};
    for (std::size_t n : lengths) {
        for (WindowKind window : AllWindows) {
            TestSignal s;
            s.points = n;
            s.cycles = 21.0;
            s.noiseRms = 1e-3;
            const std::vector<double> x = s.Samples();
            SpectrumAnalyzer fresh;
            const std::vector<double> expected = fresh.Analyze(RequestFor(x, s, window)).dbfs;
            SCOPED_TRACE(std::to_string(n) + ", " + std::string(WindowName(window)));
            EXPECT_EQ(kept.Analyze(RequestFor(x, s, window)).dbfs, expected);
        }
    }
}

// An analyser kept from block to block gives the figures a new one gives, cautions and all,
// as the cautions that apply come and go (none, two, a different two, a refused block).
TEST(Spectrum, FiguresOfAKeptAnalyserAreThoseOfANewOne) {
    struct Step {
        double cycles;
        std::vector<AnalysisTest::HarmonicPart> harmonics;
        double rate;
    };
    const std::vector<AnalysisTest::HarmonicPart> distortion{{2, -60.0}, {3, -75.0}};
    const Step steps[] = {
        {1229.0, {}, 100000.0},           // clean: THD and SFDR read the noise
        {1229.33, distortion, 100000.0},  // off coherence: the tone leaks, THD reads it
        {1229.0, distortion, 100000.0},   // no caution
        {1229.0, {}, 0.0},                // refused: no rate
        {1229.0, {}, 100000.0},
        {1229.33, distortion, 100000.0},
    };
    SpectrumAnalyzer kept;
    for (const Step& step : steps) {
        TestSignal s;
        s.cycles = step.cycles;
        s.amplitude = 0.9;
        s.bits = 16;
        s.harmonics = step.harmonics;
        s.rate = step.rate;
        const std::vector<double> x = s.Samples();
        SpectrumAnalyzer fresh;
        const ConverterFigures expected =
            fresh.Analyze(RequestFor(x, s, WindowKind::Rectangular)).figures;
        const ConverterFigures& f = kept.Analyze(RequestFor(x, s, WindowKind::Rectangular)).figures;
        SCOPED_TRACE(std::to_string(step.cycles) + " cycles, " +
                     std::to_string(expected.cautions.size()) + " cautions");
        EXPECT_EQ(f.problem, expected.problem);
        EXPECT_EQ(f.why, expected.why);
        EXPECT_EQ(f.snrDb, expected.snrDb);
        EXPECT_EQ(f.thdDbc, expected.thdDbc);
        EXPECT_EQ(f.sfdrDbc, expected.sfdrDbc);
        ASSERT_EQ(f.cautions.size(), expected.cautions.size());
        for (std::size_t i = 0; i < f.cautions.size(); ++i) {
            EXPECT_EQ(f.cautions[i].kind, expected.cautions[i].kind);
            EXPECT_EQ(f.cautions[i].measureDb, expected.cautions[i].measureDb);
            EXPECT_EQ(f.cautions[i].text, expected.cautions[i].text);
        }
    }
}

// A sample that is no number makes every bin no number: each reads the top of the scale, never
// silence, wherever the bin falls in the passes over the bins (odd and even lengths, every
// window).
TEST(Spectrum, BinsThatAreNoNumberReadTheTopOfTheScale) {
    for (std::size_t n : {64u, 100u, 4999u, 5000u}) {
        TestSignal s;
        s.points = n;
        s.cycles = 11.0;
        std::vector<double> x = s.Samples();
        x[n / 3] = std::nan("");
        SpectrumAnalyzer analyzer;
        for (WindowKind window : AllWindows) {
            const SpectrumResult& r = analyzer.Analyze(RequestFor(x, s, window));
            SCOPED_TRACE(std::to_string(n) + ", " + std::string(WindowName(window)));
            EXPECT_EQ(r.figures.problem, FigureProblem::NotFinite);
            ASSERT_EQ(r.dbfs.size(), n / 2 + 1);
            for (std::size_t k = 0; k < r.dbfs.size(); ++k) {
                ASSERT_TRUE(std::isnan(r.power[k])) << "bin " << k;
                ASSERT_GT(r.dbfs[k], 300.0) << "bin " << k;
            }
        }
    }
}
