// What the inputs carry and how the converter reports it, seen through BufferToArray.

#include <cmath>
#include <numbers>

#include "simulator/SignalGenerator.h"
#include "tests/simulator/SimBoardFixture.h"

namespace SimTest {
namespace {

using namespace std::chrono_literals;

class Signals : public SimBoard {
  protected:
    void SetUp() override { ASSERT_EQ(OpenAndInit(), 0); }
};

TEST_F(Signals, SineOnChannelZeroHasItsAmplitudeAndRms) {
    Acquisition a;
    a.frequency = 100000.0f;  // 100 samples per cycle of the 1 kHz sine
    a.samples = 10000;
    const Block b = Acquire(a);
    const Stats s = StatsOf(b.volts, 1, 0);
    EXPECT_NEAR(s.rms, 5.0 / std::sqrt(2.0), 0.005);
    EXPECT_NEAR(s.peakToPeak, 10.0, 0.01);
    EXPECT_NEAR(s.mean, 0.0, 0.005);
}

TEST_F(Signals, WaveformsAndLevelsPerChannel) {
    struct Case {
        std::int16_t channel;
        double mean, peakToPeak, rms;
        double peakTolerance;  // sampling misses a waveform's peaks by up to half a step
    };
    // Noise and quantisation add a couple of millivolts to a level's peak-to-peak.
    const Case cases[] = {
        {1, 0.0, 5.0, 2.5, 0.003},                   // square +/-2.5 V
        {2, 0.0, 15.0, 7.5 / std::sqrt(3.0), 0.08},  // triangle +/-7.5 V
        {3, -5.0, 0.0, 0.0, 0.003},
        {8, 0.0, 0.0, 0.0, 0.003},
        {12, 4.0, 0.0, 0.0, 0.003},
        {13, 5.0, 0.0, 0.0, 0.003},
        {14, 0.0, 0.0, 0.0, 0.003},  // analog outputs start at 0 V
        {15, 0.0, 0.0, 0.0, 0.003},
    };
    Acquisition a;
    a.list.clear();
    for (const Case& c : cases) {
        a.list.push_back({c.channel, -1.0f, 0});
    }
    a.frequency = 50000.0f;  // 8 channels: 400,000 samples/s
    a.samples = 5000;
    a.zeroCorrection = true;
    const Block b = Acquire(a);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Stats s = StatsOf(b.volts, std::size(cases), i);
        SCOPED_TRACE(cases[i].channel);
        EXPECT_NEAR(s.mean, cases[i].mean, 0.01);
        EXPECT_NEAR(s.peakToPeak, cases[i].peakToPeak, cases[i].peakTolerance);
        EXPECT_NEAR(s.rms, cases[i].rms, 0.01);
    }
}

TEST_F(Signals, TriangleClipsAtTheEdgesOfTheFiveVoltRange) {
    Acquisition a;
    a.list = {{2, -2.0f, 0}};  // +/-5 V range for a +/-7.5 V triangle
    a.frequency = 100000.0f;
    a.samples = 8000;
    const Block b = Acquire(a);
    const Stats s = StatsOf(b.volts, 1, 0);
    EXPECT_EQ(s.min, -5.0);
    EXPECT_EQ(s.max, 32767 * 5.0 / 32768);
    std::size_t clipped = 0;
    for (std::int32_t c : b.counts) {
        clipped += (c == -32768 || c == 32767) ? 1 : 0;
    }
    // |triangle| exceeds 5 V a third of the time.
    EXPECT_NEAR(static_cast<double>(clipped) / static_cast<double>(b.counts.size()), 1.0 / 3.0,
                0.01);
}

TEST_F(Signals, CountsAndVoltsAgreeInEveryRange) {
    struct Case {
        float gain;
        std::int16_t channel;
        std::int32_t lowest, highest;
        double voltsPerCount;
    };
    const Case cases[] = {
        {-1.0f, 0, -32768, 32767, 10.0 / 32768}, {-2.0f, 2, -32768, 32767, 5.0 / 32768},
        {-4.0f, 1, -32768, 32767, 2.5 / 32768},  {-8.0f, 9, -32768, 32767, 1.25 / 32768},
        {1.0f, 0, 0, 65535, 10.0 / 65536},       {2.0f, 13, 0, 65535, 5.0 / 65536},
        {4.0f, 10, 0, 65535, 2.5 / 65536},       {8.0f, 9, 0, 65535, 1.25 / 65536},
    };
    Acquisition a;
    a.list.clear();
    for (const Case& c : cases) {
        a.list.push_back({c.channel, c.gain, 0});
    }
    a.frequency = 10000.0f;
    a.samples = 500;
    const Block b = Acquire(a);
    for (std::size_t i = 0; i < b.counts.size(); ++i) {
        const Case& c = cases[i % std::size(cases)];
        ASSERT_GE(b.counts[i], c.lowest);
        ASSERT_LE(b.counts[i], c.highest);
        ASSERT_EQ(b.volts[i], b.counts[i] * c.voltsPerCount) << "sample " << i;
    }
    // A unipolar range reads the sine's negative half as 0.
    const Stats sine = StatsOf(b.counts, std::size(cases), 4);
    EXPECT_EQ(sine.min, 0);
    EXPECT_NEAR(StatsOf(b.volts, std::size(cases), 4).max, 5.0, 0.005);
    // 5 V at 0..5 V is the top code.
    EXPECT_EQ(StatsOf(b.counts, std::size(cases), 5).max, 65535);
}

TEST_F(Signals, ZeroCorrectionRemovesEachChannelsOffset) {
    Acquisition a;
    a.list = {{8, -8.0f, 0}, {9, -8.0f, 0}};  // 0 V and 1 V in the +/-1.25 V range
    a.samples = 4000;
    a.zeroCorrection = false;
    const Block raw = Acquire(a);
    log.events.clear();
    a.zeroCorrection = true;
    const Block corrected = Acquire(a);
    const double oneVolt = 32768 / 1.25;
    EXPECT_NEAR(StatsOf(corrected.counts, 2, 0).mean, 0.0, 0.5);
    EXPECT_NEAR(StatsOf(corrected.counts, 2, 1).mean, oneVolt, 0.5);
    // Uncorrected, each channel reads its own offset of a few counts on top.
    const double offset8 = StatsOf(raw.counts, 2, 0).mean;
    const double offset9 = StatsOf(raw.counts, 2, 1).mean - oneVolt;
    EXPECT_GE(std::abs(offset8), 1.0);
    EXPECT_LE(std::abs(offset8), 8.0);
    EXPECT_GE(std::abs(offset9), 1.0);
    EXPECT_LE(std::abs(offset9), 8.0);
    EXPECT_GT(std::abs(offset8 - offset9), 1.0);
}

TEST_F(Signals, SineKeepsItsPhaseOverBoardTimeAcrossBlocks) {
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {8, -1.0f, 0}};
    a.frequency = 50000.0f;  // tics 200: conversions 10 us apart
    a.samples = 250;
    a.zeroCorrection = true;
    pump.AdvanceBy(3700us);  // a start that is not a whole number of cycles
    for (int block = 0; block < 2; ++block) {
        const Clock started = pump.Now();
        const Block b = Acquire(a);
        for (std::size_t s = 0; s < 250; ++s) {
            const double t = std::chrono::duration<double>(started).count() + double(s) * 20e-6;
            const double expected = 5.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t);
            ASSERT_NEAR(b.volts[2 * s], expected, 1e-3) << "block " << block << " sample " << s;
        }
        log.events.clear();
        pump.AdvanceBy(1234us);
    }
}

TEST_F(Signals, NoiseIsSeededAndSmall) {
    Acquisition a;
    a.list = {{8, -8.0f, 0}};
    a.samples = 2000;
    a.zeroCorrection = true;
    const Block first = Acquire(a);
    const Stats s = StatsOf(first.volts, 1, 0);
    EXPECT_GT(s.rms, 0.0);  // there is noise
    EXPECT_LE(s.peakToPeak, 2 * TrxSim::NoisePeakVolts + 2 * 1.25 / 32768);

    auto blockWithSeed = [&](std::uint64_t seed) {
        VnsrLib::DeterministicPump otherPump;
        TrxSim::SimConfig config;
        config.noiseSeed = seed;
        TrxSim::SimulatedDriver other(otherPump, config);
        auto& osr = other.ServiceRequest();
        EXPECT_EQ(SimTest::OpenAndInit(osr), 0);
        SimTest::WriteAcquisition(osr, a);
        osr.Refresh();
        otherPump.RunUntilIdle();
        return FetchCounts(osr, 2000);
    };
    ASSERT_EQ(blockWithSeed(7).size(), 2000u);
    EXPECT_EQ(blockWithSeed(7), blockWithSeed(7));
    EXPECT_NE(blockWithSeed(7), blockWithSeed(8));
}

}  // namespace
}  // namespace SimTest
