// Converter figures against signals whose answers are known from how they were built.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "analysis/SpectrumAnalyzer.h"
#include "tests/analysis/TestSignals.h"

using namespace SignalAnalysis;
using AnalysisTest::Folded;
using AnalysisTest::HarmonicPart;
using AnalysisTest::PowerSumDb;
using AnalysisTest::RequestFor;
using AnalysisTest::TestSignal;

namespace {

ConverterFigures FiguresOf(const TestSignal& s, WindowKind window) {
    const std::vector<double> x = s.Samples();
    SpectrumAnalyzer analyzer;
    return analyzer.Analyze(RequestFor(x, s, window)).figures;
}

double BinHz(const TestSignal& s) {
    return s.rate / static_cast<double>(s.points);
}

std::string Name(WindowKind w) {
    return std::string(WindowName(w));
}

}  // namespace

// An ideal N-bit converter quantising a full-scale sine: SINAD 6.02 N + 1.76 dB.
TEST(Figures, AnIdealQuantisedSineGivesItsBitsAsEnob) {
    for (int bits : {8, 12, 16}) {
        for (WindowKind window : AllWindows) {
            TestSignal s;
            s.bits = bits;
            // One step below full scale, so the top code is not clipped.
            s.amplitude = 1.0 - 2.0 / std::ldexp(1.0, bits);
            const ConverterFigures f = FiguresOf(s, window);
            SCOPED_TRACE(std::to_string(bits) + " bits, " + Name(window));
            ASSERT_TRUE(f.Valid()) << f.why;
            EXPECT_NEAR(f.enobBits, bits, 0.1);
            EXPECT_NEAR(f.sinadDb, 6.02 * bits + 1.76, 0.6);
            EXPECT_NEAR(f.fundamentalHz, s.FundamentalHz(), 1e-3 * BinHz(s));
        }
    }
}

TEST(Figures, SeededWhiteNoiseGivesTheExactSignalToNoiseRatio) {
    struct Case {
        double snrDb;
        double cycles;
        WindowKind window;
    };
    const Case cases[] = {
        {40.0, 2039.0, WindowKind::Rectangular},
        {80.0, 2039.0, WindowKind::Rectangular},
        {40.0, 2039.0, WindowKind::Hann},
        {80.0, 2039.0, WindowKind::Hann},
        {40.0, 2039.0, WindowKind::BlackmanHarris},
        {80.0, 2039.0, WindowKind::BlackmanHarris},
        {60.0, 2039.41, WindowKind::BlackmanHarris},
        {70.0, 1500.5, WindowKind::BlackmanHarris},
        {10.0, 100.0, WindowKind::BlackmanHarris},
    };
    for (const Case& c : cases) {
        TestSignal s;
        s.points = 16384;
        s.cycles = c.cycles;
        s.amplitude = 0.7;
        s.noiseRms = s.amplitude / std::sqrt(2.0) * std::pow(10.0, -c.snrDb / 20.0);
        s.seed = 7;
        const ConverterFigures f = FiguresOf(s, c.window);
        SCOPED_TRACE(std::to_string(c.snrDb) + " dB, " + std::to_string(c.cycles) + " cycles, " +
                     Name(c.window));
        ASSERT_TRUE(f.Valid()) << f.why;
        EXPECT_NEAR(f.snrDb, c.snrDb, 0.3);
        // Noise over the band 0 to rate/2 is the noise put in.
        EXPECT_NEAR(f.noiseTotalDbfs, 20.0 * std::log10(s.noiseRms / (1.0 / std::sqrt(2.0))), 0.3);
        EXPECT_NEAR(f.noisePerBinDbfs,
                    f.noiseTotalDbfs - 10.0 * std::log10(static_cast<double>(s.points) / 2.0),
                    1e-9);
        EXPECT_NEAR(f.fundamentalDbfs, 20.0 * std::log10(0.7), 0.1);
        EXPECT_NEAR(f.fundamentalVrms, 0.7 / std::sqrt(2.0), 0.01 * 0.7);
    }
}

struct DistortionCase {
    const char* name;
    double cycles;
    double h2dbc;
    double h3dbc;
};

// 8192 points at 100 kHz: 1229 cycles put the 3rd harmonic at 45 kHz, in the band; 1801
// cycles put it at 66 kHz, which aliases to 34 kHz; 2801 cycles alias both the 2nd and 3rd.
const DistortionCase kDistortion[] = {
    {"2nd -60, 3rd -80", 1229.0, -60.0, -80.0},
    {"2nd -80, 3rd -60", 1229.0, -80.0, -60.0},
    {"2nd -60, aliased 3rd -80", 1801.0, -60.0, -80.0},
    {"2nd -80, aliased 3rd -60", 1801.0, -80.0, -60.0},
    {"aliased 2nd -80, aliased 3rd -60", 2801.0, -80.0, -60.0},
};

TEST(Figures, InjectedHarmonicsGiveTheirThdAndSfdr) {
    for (const DistortionCase& c : kDistortion) {
        for (WindowKind window : {WindowKind::Rectangular, WindowKind::BlackmanHarris}) {
            TestSignal s;
            s.cycles = c.cycles;
            s.harmonics = {{2, c.h2dbc}, {3, c.h3dbc}};
            s.bits = 16;
            s.amplitude = 0.9;
            const ConverterFigures f = FiguresOf(s, window);
            SCOPED_TRACE(std::string(c.name) + ", " + Name(window));
            ASSERT_TRUE(f.Valid()) << f.why;
            EXPECT_NEAR(f.thdDbc, PowerSumDb({c.h2dbc, c.h3dbc}), 0.2);
            EXPECT_NEAR(f.sfdrDbc, -std::max(c.h2dbc, c.h3dbc), 0.2);
            const int worst = c.h2dbc > c.h3dbc ? 2 : 3;
            EXPECT_EQ(f.worstSpurHarmonic, worst);
            EXPECT_NEAR(f.worstSpurHz, Folded(s.FundamentalHz(), worst, s.rate), 1e-2 * BinHz(s));
            EXPECT_NEAR(f.harmonics[0].dbc, c.h2dbc, 0.2);
            EXPECT_NEAR(f.harmonics[1].dbc, c.h3dbc, 0.2);
            EXPECT_NEAR(f.harmonics[1].frequencyHz, Folded(s.FundamentalHz(), 3, s.rate),
                        1e-2 * BinHz(s));
            // Noise and distortion together: the 16-bit quantisation and the two harmonics.
            const double noiseDbc = -(6.02 * 16 + 1.76) - 20.0 * std::log10(0.9);
            EXPECT_NEAR(f.sinadDb, -PowerSumDb({noiseDbc, c.h2dbc, c.h3dbc}), 0.2);
        }
    }
}

// Off coherence by a fraction of a bin, the Blackman-Harris window still gives the figures.
TEST(Figures, ANonCoherentSineWithBlackmanHarrisGivesTheSameFigures) {
    for (const DistortionCase& c : kDistortion) {
        for (double offBin : {0.13, 0.37, 0.5}) {
            TestSignal s;
            s.cycles = c.cycles + offBin;
            s.harmonics = {{2, c.h2dbc}, {3, c.h3dbc}};
            s.amplitude = 0.9;
            const double snrDb = 70.0;
            s.noiseRms = s.amplitude / std::sqrt(2.0) * std::pow(10.0, -snrDb / 20.0);
            const ConverterFigures f = FiguresOf(s, WindowKind::BlackmanHarris);
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(offBin) + " bin off");
            ASSERT_TRUE(f.Valid()) << f.why;
            EXPECT_NEAR(f.snrDb, snrDb, 0.5);
            EXPECT_NEAR(f.thdDbc, PowerSumDb({c.h2dbc, c.h3dbc}), 0.5);
            EXPECT_NEAR(f.sfdrDbc, -std::max(c.h2dbc, c.h3dbc), 0.5);
            EXPECT_NEAR(f.sinadDb, -PowerSumDb({-snrDb, c.h2dbc, c.h3dbc}), 0.5);
            EXPECT_NEAR(f.fundamentalDbfs, 20.0 * std::log10(0.9), 0.5);
            EXPECT_NEAR(f.fundamentalHz, s.FundamentalHz(), 0.05 * BinHz(s));
        }
    }
}

TEST(Figures, ADcOffsetAloneDoesNotChangeTheSignalToNoiseRatio) {
    for (WindowKind window : AllWindows) {
        TestSignal s;
        s.amplitude = 0.4;
        s.noiseRms = 1e-4;
        s.harmonics = {{2, -70.0}};
        const ConverterFigures clean = FiguresOf(s, window);
        ASSERT_TRUE(clean.Valid()) << clean.why;
        for (double dc : {0.5, -0.55, 1e-3}) {
            s.dc = dc;
            const ConverterFigures f = FiguresOf(s, window);
            SCOPED_TRACE(Name(window) + ", DC " + std::to_string(dc));
            ASSERT_TRUE(f.Valid()) << f.why;
            EXPECT_NEAR(f.snrDb, clean.snrDb, 0.01);
            EXPECT_NEAR(f.sinadDb, clean.sinadDb, 0.01);
            EXPECT_NEAR(f.thdDbc, clean.thdDbc, 0.01);
            EXPECT_NEAR(f.fundamentalDbfs, clean.fundamentalDbfs, 0.01);
        }
    }
}

// Harmonics of a tone at a quarter of the rate fold onto it, onto DC, or onto each other.
TEST(Figures, HarmonicsThatFoldOntoOtherBinsAreNamedNotCountedTwice) {
    TestSignal s;
    s.points = 4096;
    s.cycles = 1024.0;
    s.harmonics = {{2, -50.0}};
    s.noiseRms = 1e-5;
    const ConverterFigures f = FiguresOf(s, WindowKind::BlackmanHarris);
    ASSERT_TRUE(f.Valid()) << f.why;
    const HarmonicState expected[] = {
        HarmonicState::Measured,       // 2nd: half the rate
        HarmonicState::InFundamental,  // 3rd: 3/4 of the rate folds to 1/4
        HarmonicState::InDc,           // 4th: the rate itself
        HarmonicState::InFundamental,  // 5th
        HarmonicState::InHarmonic,     // 6th: half the rate again
        HarmonicState::InFundamental,  // 7th
        HarmonicState::InDc,           // 8th
        HarmonicState::InFundamental,  // 9th
    };
    for (std::size_t i = 0; i < f.harmonics.size(); ++i) {
        SCOPED_TRACE("harmonic " + std::to_string(f.harmonics[i].order));
        EXPECT_EQ(f.harmonics[i].state, expected[i]);
    }
    EXPECT_EQ(f.harmonics[0].bin, 2048u);
    // At half the rate a sine's samples alternate in sign with the sine of its phase as their
    // size (phase 1.4 rad as the test signal puts the 2nd): 2 sin^2(1.4) times the power.
    EXPECT_NEAR(f.thdDbc, -50.0 + 10.0 * std::log10(2.0 * std::pow(std::sin(1.4), 2)), 0.2);
}

TEST(Figures, WhatCannotBeMeasuredSaysWhy) {
    struct Case {
        const char* name;
        TestSignal signal;
        WindowKind window;
        FigureProblem problem;
        const char* inWhy;
    };
    TestSignal shortBlock;
    shortBlock.points = 63;
    shortBlock.cycles = 7.0;
    TestSignal dcOnly;
    dcOnly.amplitude = 0.0;
    dcOnly.dc = 0.3;
    dcOnly.bits = 16;
    TestSignal noiseOnly;
    noiseOnly.amplitude = 0.0;
    noiseOnly.noiseRms = 0.01;
    TestSignal silent;
    silent.amplitude = 0.0;
    TestSignal fewCycles;
    fewCycles.cycles = 6.0;
    TestSignal nearHalfRate;
    nearHalfRate.cycles = 4094.0;
    TestSignal tiny;
    tiny.amplitude = 1e-300;
    const Case cases[] = {
        {"63 samples", shortBlock, WindowKind::BlackmanHarris, FigureProblem::TooShort, "63"},
        {"DC only", dcOnly, WindowKind::BlackmanHarris, FigureProblem::NoTone, "no tone"},
        {"noise only", noiseOnly, WindowKind::Hann, FigureProblem::NoTone, "no tone"},
        {"all zero", silent, WindowKind::Rectangular, FigureProblem::NoTone, "no tone"},
        {"6 cycles", fewCycles, WindowKind::BlackmanHarris, FigureProblem::ToneNearDc, "DC"},
        {"near half the rate", nearHalfRate, WindowKind::BlackmanHarris,
         FigureProblem::ToneNearHalfRate, "half the rate"},
        {"underflowing power", tiny, WindowKind::BlackmanHarris, FigureProblem::NoTone, "no tone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConverterFigures f = FiguresOf(c.signal, c.window);
        EXPECT_EQ(f.problem, c.problem);
        EXPECT_NE(f.why.find(c.inWhy), std::string::npos) << f.why;
        EXPECT_EQ(f.toneBins, ToneBins(c.window));
    }
}

TEST(Figures, BadRequestsSayWhyWithoutReadingTheSamples) {
    std::vector<double> x(1000, 0.0);
    x[10] = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> huge(1000, 0.0);
    for (std::size_t k = 0; k < huge.size(); ++k) {
        huge[k] = 1e300 * std::sin(0.3 * static_cast<double>(k));
    }
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        SpectrumRequest request;
        FigureProblem problem;
    };
    const Case cases[] = {
        {"no samples", {{nullptr, 0, 1}, 1e5, 10.0}, FigureProblem::TooShort},
        {"null samples", {{nullptr, 5000, 1}, 1e5, 10.0}, FigureProblem::TooShort},
        // Never read: refused before the transform.
        {"more than a transform takes",
         {{x.data(), std::size_t{1} << 40, 1}, 1e5, 10.0},
         FigureProblem::TooLong},
        {"zero rate", {{x.data(), x.size(), 1}, 0.0, 10.0}, FigureProblem::NoRate},
        {"negative rate", {{x.data(), x.size(), 1}, -1e5, 10.0}, FigureProblem::NoRate},
        {"infinite rate", {{x.data(), x.size(), 1}, inf, 10.0}, FigureProblem::NoRate},
        {"rate not a number", {{x.data(), x.size(), 1}, nan, 10.0}, FigureProblem::NoRate},
        {"zero full scale", {{x.data(), x.size(), 1}, 1e5, 0.0}, FigureProblem::NoFullScale},
        {"full scale not a number",
         {{x.data(), x.size(), 1}, 1e5, nan},
         FigureProblem::NoFullScale},
        {"a sample not a number", {{x.data(), x.size(), 1}, 1e5, 10.0}, FigureProblem::NotFinite},
        {"overflowing power", {{huge.data(), huge.size(), 1}, 1e5, 10.0}, FigureProblem::NotFinite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpectrumAnalyzer analyzer;
        const SpectrumResult& r = analyzer.Analyze(c.request);
        EXPECT_EQ(r.figures.problem, c.problem);
        EXPECT_FALSE(r.figures.why.empty());
    }
}

// The smallest block that is measured, and a tone just far enough from DC.
TEST(Figures, SixtyFourSamplesAndNineCyclesAreEnough) {
    TestSignal s;
    s.points = MinimumSamples;
    s.cycles = 9.0;
    s.noiseRms = 1e-4;
    const ConverterFigures f = FiguresOf(s, WindowKind::BlackmanHarris);
    ASSERT_TRUE(f.Valid()) << f.why;
    EXPECT_EQ(f.fundamentalBin, 9u);
}

// ENOB is (SINAD - 1.76 dB) / 6.02 dB. A distorted tone, whose SINAD lies 20 dB under its SNR,
// and an ideal 16-bit converter, where 6.02 and 6.0 differ by 0.05 bits.
TEST(Figures, EnobIsSinadLessOnePointSevenSixOverSixPointZeroTwo) {
    struct Case {
        const char* name;
        TestSignal signal;
        double sinadDb;  // from how the signal was built
    };
    TestSignal distorted;
    distorted.cycles = 1229.0;
    distorted.amplitude = 0.9;
    distorted.harmonics = {{2, -50.0}, {3, -56.0}};
    distorted.noiseRms = 0.9 / std::sqrt(2.0) * std::pow(10.0, -70.0 / 20.0);
    TestSignal ideal;
    ideal.bits = 16;
    ideal.amplitude = 1.0 - 2.0 / 65536.0;
    const Case cases[] = {
        {"2nd -50 dBc, 3rd -56 dBc, SNR 70 dB", distorted, -PowerSumDb({-70.0, -50.0, -56.0})},
        {"ideal 16 bits", ideal, 6.02 * 16 + 1.76},
    };
    for (const Case& c : cases) {
        for (WindowKind window : AllWindows) {
            SCOPED_TRACE(std::string(c.name) + ", " + Name(window));
            const ConverterFigures f = FiguresOf(c.signal, window);
            ASSERT_TRUE(f.Valid()) << f.why;
            EXPECT_NEAR(f.sinadDb, c.sinadDb, 0.3);
            EXPECT_NEAR(f.enobBits, (c.sinadDb - 1.76) / 6.02, 0.05);
            // From the SINAD measured, to rounding.
            EXPECT_NEAR(f.enobBits, (f.sinadDb - 1.76) / 6.02, 1e-9);
        }
    }
    EXPECT_GT(FiguresOf(distorted, WindowKind::BlackmanHarris).snrDb, 69.0);
}

// SNR is the fundamental over all the noise in the band, the noise under the DC, tone and
// harmonic bins taken as the mean of the rest. At 1024 points those bins are 30 (rectangular),
// 70 (Hann) and 86 (Blackman-Harris) of 512: leaving their noise out would read SNR 0.26, 0.62
// and 0.79 dB high. One block's noise bins scatter the figure by tenths of a dB, so the mean
// over 64 seeds is compared with each block's own noise, measured before the transform.
TEST(Figures, SnrIsTheFundamentalOverTheNoiseOfTheWholeBand) {
    for (WindowKind window : AllWindows) {
        SCOPED_TRACE(Name(window));
        double sum = 0.0;
        const int seeds = 64;
        for (int seed = 1; seed <= seeds; ++seed) {
            TestSignal s;
            s.points = 1024;
            s.cycles = 101.0;
            s.amplitude = 0.5;
            s.noiseRms = 0.5 / std::sqrt(2.0) * 1e-3;  // 60 dB
            s.seed = static_cast<std::uint64_t>(seed);
            TestSignal clean = s;
            clean.noiseRms = 0.0;
            const std::vector<double> x = s.Samples();
            const std::vector<double> tone = clean.Samples();
            double noiseSquare = 0.0;
            for (std::size_t k = 0; k < x.size(); ++k) {
                noiseSquare += (x[k] - tone[k]) * (x[k] - tone[k]);
            }
            noiseSquare /= static_cast<double>(x.size());
            SpectrumAnalyzer analyzer;
            const ConverterFigures& f = analyzer.Analyze(RequestFor(x, s, window)).figures;
            ASSERT_TRUE(f.Valid()) << f.why;
            sum += f.snrDb - 10.0 * std::log10(0.5 * 0.5 / 2.0 / noiseSquare);
        }
        EXPECT_NEAR(sum / seeds, 0.0, 0.1);
    }
}

// SFDR is the fundamental over the largest other component, harmonic or not.
TEST(Figures, SfdrTakesASpurThatIsNoHarmonicWhenItIsTheLargest) {
    for (WindowKind window : {WindowKind::Rectangular, WindowKind::BlackmanHarris}) {
        SCOPED_TRACE(Name(window));
        TestSignal s;
        s.cycles = 1229.0;
        s.amplitude = 0.9;
        s.bits = 16;
        s.harmonics = {{2, -80.0}, {3, -85.0}};
        s.spurs = {{3001.0, -70.0}};
        const ConverterFigures f = FiguresOf(s, window);
        ASSERT_TRUE(f.Valid()) << f.why;
        EXPECT_NEAR(f.sfdrDbc, 70.0, 0.2);
        EXPECT_EQ(f.worstSpurHarmonic, 0);
        EXPECT_NEAR(f.worstSpurHz, 3001.0 * BinHz(s), 0.5 * BinHz(s));
        // The spur is noise to THD, which keeps to the harmonics.
        EXPECT_NEAR(f.thdDbc, PowerSumDb({-80.0, -85.0}), 0.3);
        EXPECT_FALSE(f.Has(CautionKind::SpurInNoise));
    }
}

// Cautions where the figures, computed as defined, read something else: the tone's leakage
// (off coherence with a window whose side lobes are high) and the noise under harmonics and
// spurs of a clean sine.
TEST(Figures, CautionsSayWhenLeakageOrNoiseIsWhatTheFiguresRead) {
    struct Case {
        const char* name;
        double cycles;
        WindowKind window;
        std::vector<HarmonicPart> harmonics;
        double snrDb;  // 0: the 16-bit converter's quantisation only
        bool leaks;
        bool harmonicsInNoise;
        bool spurInNoise;
    };
    const std::vector<HarmonicPart> distortion{{2, -60.0}, {3, -75.0}};
    const Case cases[] = {
        {"coherent, distorted, rectangular", 1229.0, WindowKind::Rectangular, distortion, 0.0,
         false, false, false},
        {"coherent, distorted, Blackman-Harris", 1229.0, WindowKind::BlackmanHarris, distortion,
         0.0, false, false, false},
        // The leakage is the floor the harmonics are measured against.
        {"a third of a bin off, rectangular", 1229.33, WindowKind::Rectangular, distortion, 0.0,
         true, true, false},
        {"half a bin off, Hann", 1229.5, WindowKind::Hann, distortion, 0.0, true, true, false},
        {"half a bin off at 70 dB SNR, Blackman-Harris", 1229.5, WindowKind::BlackmanHarris,
         distortion, 70.0, false, false, false},
        {"clean, coherent, rectangular",
         1229.0,
         WindowKind::Rectangular,
         {},
         0.0,
         false,
         true,
         true},
        {"clean, coherent, Blackman-Harris",
         1229.0,
         WindowKind::BlackmanHarris,
         {},
         0.0,
         false,
         true,
         true},
        {"clean at 70 dB SNR, Hann", 1229.0, WindowKind::Hann, {}, 70.0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSignal s;
        s.cycles = c.cycles;
        s.amplitude = 0.9;
        s.bits = 16;
        s.harmonics = c.harmonics;
        if (c.snrDb > 0.0) {
            s.noiseRms = 0.9 / std::sqrt(2.0) * std::pow(10.0, -c.snrDb / 20.0);
        }
        const ConverterFigures f = FiguresOf(s, c.window);
        ASSERT_TRUE(f.Valid()) << f.why;
        EXPECT_EQ(f.Has(CautionKind::ToneLeaks), c.leaks);
        EXPECT_EQ(f.Has(CautionKind::HarmonicsInNoise), c.harmonicsInNoise);
        EXPECT_EQ(f.Has(CautionKind::SpurInNoise), c.spurInNoise);
        for (const Caution& caution : f.cautions) {
            SCOPED_TRACE(caution.text);
            EXPECT_FALSE(caution.text.empty());
            EXPECT_TRUE(std::isfinite(caution.measureDb) || caution.measureDb < 0.0);
        }
    }
}
