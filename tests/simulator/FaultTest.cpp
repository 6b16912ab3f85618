// A board broken on purpose: each fault the configuration names, seen through the boundary as
// the program sees it.

#include <cmath>
#include <numbers>
#include <set>
#include <sstream>

#include "simulator/SimConfig.h"
#include "tests/simulator/SimBoardFixture.h"

namespace SimTest {
namespace {

using namespace std::chrono_literals;

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// One count of the +/-10 V range.
constexpr double kCount = 10.0 / 32768;

TrxSim::SimConfig Parsed(const std::string& text) {
    std::ostringstream err;
    TrxSim::SimConfig config = TrxSim::ParseSimConfig(text, err);
    EXPECT_EQ(err.str(), "") << text;
    return config;
}

// The simulated board with the faults of `text`, opened and initialised.
class Broken : public SimBoard {
  public:
    explicit Broken(const std::string& text) : SimBoard(Parsed(text)) {
        EXPECT_EQ(OpenAndInit(), 0) << text;
    }
    void TestBody() override {}

    using SimBoard::Acquire;
    using SimBoard::log;
    using SimBoard::pump;
    using SimBoard::ReadPort;
    using SimBoard::SetOutput;
    using SimBoard::sr;
    using SimBoard::WritePort;

    // Zero-corrected means of `channels` at +/-10 V, in volts.
    std::vector<double> Means(const std::vector<std::int16_t>& channels,
                              bool zeroCorrection = true) {
        Acquisition a;
        a.list.clear();
        for (std::int16_t c : channels) {
            a.list.push_back({c, -1.0f, 0});
        }
        a.samples = 4000;
        a.zeroCorrection = zeroCorrection;
        log.events.clear();
        const Block b = Acquire(a);
        std::vector<double> out;
        for (std::size_t i = 0; i < channels.size(); ++i) {
            out.push_back(StatsOf(b.volts, channels.size(), i).mean);
        }
        return out;
    }

    // One conversion by a single-value request, zero-corrected.
    std::int32_t ConvertOnce(std::int16_t channel, float gain) {
        WriteSingleValue(VnsrLib::SubsystemCode::AnalogInput, channel, GainCodeWord(gain, 0));
        Set(SrId::ZeroCorrection, VnsrLib::ZeroCorrectionCode::On);
        Refresh();
        EXPECT_EQ(ResultCode(), 0) << ResultText();
        return sr.GetProperty(SrId::IoValue).ToInt32().value_or(-999999);
    }
};

TEST(Faults, GainErrorScalesAnInputBeforeItsConverter) {
    struct Case {
        const char* text;
        std::int16_t channel;
        double volts;
    };
    const Case cases[] = {
        {"gain_error=13:1000", 13, 5.005},   // 5 V, 1000 ppm high
        {"gain_error=13:-1000", 13, 4.995},  // and low
        {"gain_error=3:250000", 3, -6.25},   // -5 V, a quarter high
        {"gain_error=8:1000", 8, 0.0},       // 0 V stays 0 V: a gain, not an offset
        {"gain_error=13:1000", 12, 4.0},     // the neighbour is sound
        {"gain_error=14:1000", 14, 0.0},     // the loopback input at the output's 0 V
        // Before the converter: 5 V doubled is 10 V, the top code of +/-10 V.
        {"gain_error=13:1000000", 13, 32767 * kCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Broken board(c.text);
        EXPECT_NEAR(board.Means({c.channel})[0], c.volts, kCount);
    }
    // The loopback input's gain applies to what the output drives: 5 V reads 5.005 V.
    Broken board("gain_error=14:1000");
    ASSERT_EQ(board.SetOutput(0, 49152.0), 0);
    EXPECT_NEAR(board.Means({14})[0], 5.005, kCount);
}

TEST(Faults, OffsetAddsCountsTheZeroCorrectionDoesNotKnow) {
    struct Case {
        const char* text;
        std::int16_t channel;
        float gain;
        double counts;  // zero-corrected mean
    };
    const Case cases[] = {
        {"offset=8:100", 8, -1.0f, 100},
        {"offset=8:100", 8, -8.0f, 100},  // counts of the converter, in any range
        {"offset=8:-40.5", 8, -1.0f, -40.5},
        {"offset=8:100", 9, -8.0f, 32768 / 1.25},  // 1 V at +/-1.25 V: the neighbour is sound
        // Before clipping: 5 V is 16384 counts; 30000 more pass the top code.
        {"offset=13:30000", 13, -1.0f, 32767},
        {"offset=13:-60000", 13, -1.0f, -32768},
        {"offset=12:-65536", 12, 2.0f, 0},  // 0..5 V: 4 V less the whole span is the bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " channel " << c.channel);
        Broken board(c.text);
        Acquisition a;
        a.list = {{c.channel, c.gain, 0}};
        a.samples = 4000;
        a.zeroCorrection = true;
        const auto b = board.Acquire(a);
        EXPECT_NEAR(StatsOf(b.counts, 1, 0).mean, c.counts, 0.5);
    }
    // Uncorrected, the channel's own zero offset comes on top, as on a sound board.
    Broken sound("");
    Broken drifted("offset=9:100");
    const double soundZero = sound.Means({9}, false)[0] - sound.Means({9}, true)[0];
    const double driftedZero = drifted.Means({9}, false)[0] - drifted.Means({9}, true)[0];
    EXPECT_NEAR(driftedZero, soundZero, 0.2 * kCount);
    EXPECT_NEAR(drifted.Means({9}, true)[0] - sound.Means({9}, true)[0], 100 * kCount,
                0.5 * kCount);
}

TEST(Faults, DeadInputReadsOneCodeAndNothingElse) {
    struct Case {
        const char* text;
        std::int16_t channel;
        float gain;
        bool zeroCorrection;
        std::int32_t code;
    };
    const Case cases[] = {
        {"dead=0", 0, -1.0f, false, 0},  // the 1 kHz sine is gone
        {"dead=0", 0, -1.0f, true, 0},
        {"dead=13:2.5", 13, -1.0f, false, 8192},  // 2.5 V x 32768 / 10 V
        {"dead=13:2.5", 13, -2.0f, true, 16384},  // 2.5 V x 32768 / 5 V
        {"dead=13:2.5", 13, 1.0f, false, 16384},  // 2.5 V x 65536 / 10 V
        {"dead=13:-2.5", 13, 1.0f, false, 0},     // below a unipolar range
        {"dead=13:12", 13, -1.0f, false, 32767},  // beyond the range: the top code
        {"dead=13:-15", 13, -1.0f, false, -32768},
        // The other faults of a dead input's amplifier have nothing left to act on.
        {"dead=8:1;gain_error=8:1000;offset=8:50;noise=8:10;spur=8:1000:1", 8, -1.0f, false,
         3277},  // 1 V x 3276.8 rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " gain " << c.gain);
        Broken board(c.text);
        Acquisition a;
        a.list = {{c.channel, c.gain, 0}, {12, -1.0f, 0}};
        a.samples = 2000;
        a.zeroCorrection = c.zeroCorrection;
        const auto b = board.Acquire(a);
        const Stats s = StatsOf(b.counts, 2, 0);
        EXPECT_EQ(s.min, c.code);
        EXPECT_EQ(s.max, c.code);
        // The neighbour in the list is alive: 4 V with its noise.
        EXPECT_NEAR(StatsOf(b.volts, 2, 1).mean, 4.0, 0.01);
        EXPECT_GT(StatsOf(b.counts, 2, 1).peakToPeak, 0.0);
    }
}

TEST(Faults, ShortedInputsBothReadTheirMean) {
    struct Case {
        const char* text;
        std::vector<std::int16_t> channels;
        std::vector<double> volts;
    };
    const Case cases[] = {
        {"short=12", {11, 12, 13, 14}, {3.0, 4.5, 4.5, 0.0}},
        {"short=3,4", {3, 4, 5, 6}, {-4.0, -4.0, -4.0, -2.0}},  // a chain: one node
        {"short=9,12", {9, 10, 12, 13}, {1.5, 1.5, 4.5, 4.5}},  // two pairs apart
        {"short=5", {4, 5, 6, 7}, {-4.0, -2.5, -2.5, -1.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Broken board(c.text);
        const auto means = board.Means(c.channels);
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            EXPECT_NEAR(means[i], c.volts[i], kCount) << "channel " << c.channels[i];
        }
    }
    // The last input has no higher neighbour: it is shorted to 14, the two outputs' loopbacks.
    Broken board("short=15");
    ASSERT_EQ(board.SetOutput(0, 49152.0), 0);  // 5 V
    ASSERT_EQ(board.SetOutput(1, 32768.0), 0);  // 0 V
    const auto means = board.Means({13, 14, 15});
    EXPECT_NEAR(means[0], 5.0, kCount);
    EXPECT_NEAR(means[1], 2.5, kCount);
    EXPECT_NEAR(means[2], 2.5, kCount);
}

TEST(Faults, ShortedSineSharesItsNodeSampleBySample) {
    // Channel 0's sine and channel 1's square on one node: each conversion reads their mean at
    // its own instant.
    Broken board("short=0");
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
    a.frequency = 50000.0f;  // conversions 10 us apart
    a.samples = 500;
    a.zeroCorrection = true;
    const Clock started = board.pump.Now();
    const auto b = board.Acquire(a);
    for (std::size_t i = 0; i < b.volts.size(); ++i) {
        const double t = std::chrono::duration<double>(started).count() + double(i) * 10e-6;
        const double sine = 5.0 * std::sin(kTwoPi * 1000.0 * t);
        const double cycles = 500.0 * t;
        const double square = cycles - std::floor(cycles) < 0.5 ? 2.5 : -2.5;
        ASSERT_NEAR(b.volts[i], (sine + square) / 2.0, 1e-3) << "sample " << i;
    }
}

TEST(Faults, ExtraNoiseIsGaussianOfItsRms) {
    Broken board("noise=8:10");
    Acquisition a;
    a.list = {{8, -1.0f, 0}, {9, -1.0f, 0}};
    a.samples = 20000;
    a.zeroCorrection = true;
    const auto b = board.Acquire(a);
    const Stats noisy = StatsOf(b.counts, 2, 0);
    EXPECT_NEAR(noisy.mean, 0.0, 0.3);
    // 10 counts rms, with the board's own 0.8 counts and the quantisation beside it.
    EXPECT_NEAR(noisy.rms, 10.0, 0.3);
    // Gaussian: a kurtosis of 3 (the board's own triangular noise alone has 2.4).
    double fourth = 0.0;
    for (std::size_t i = 0; i < b.counts.size(); i += 2) {
        fourth += std::pow(double(b.counts[i]) - noisy.mean, 4);
    }
    EXPECT_NEAR(fourth / 20000.0 / std::pow(noisy.rms, 4), 3.0, 0.15);
    // The neighbour keeps the board's own noise.
    EXPECT_LT(StatsOf(b.counts, 2, 1).rms, 1.5);
    // Seeded like the rest of the noise: the same board reads the same block.
    Broken again("noise=8:10");
    EXPECT_EQ(again.Acquire(a).counts, b.counts);
}

TEST(Faults, SpurIsASineOnBoardTime) {
    struct Case {
        const char* text;
        std::int16_t channel;
        double level;                                  // the input's own DC
        std::vector<std::pair<double, double>> spurs;  // hertz, volts peak
    };
    const Case cases[] = {
        {"spur=8:1234:0.5", 8, 0.0, {{1234.0, 0.5}}},
        {"spur=12:50:0.25,12:3000:0.125", 12, 4.0, {{50.0, 0.25}, {3000.0, 0.125}}},
        // On the pin side of a short: half of it reaches both inputs.
        {"spur=8:1234:0.5;short=8", 9, 0.5, {{1234.0, 0.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Broken board(c.text);
        board.pump.AdvanceBy(3700us);  // a start that is not a whole number of cycles
        Acquisition a;
        a.list = {{c.channel, -1.0f, 0}};
        a.frequency = 100000.0f;
        a.samples = 2000;
        a.zeroCorrection = true;
        const Clock started = board.pump.Now();
        const auto b = board.Acquire(a);
        for (std::size_t s = 0; s < b.volts.size(); ++s) {
            const double t = std::chrono::duration<double>(started).count() + double(s) * 10e-6;
            double expected = c.level;
            for (const auto& [hz, peak] : c.spurs) {
                expected += peak * std::sin(kTwoPi * hz * t);
            }
            ASSERT_NEAR(b.volts[s], expected, 1e-3) << "sample " << s;
        }
    }
}

TEST(Faults, StuckBitReadsStuckWhileTheOutputDrivesEveryBit) {
    Broken board("stuck_bit=2:0:0,2:7:1,4:3:1");
    struct Case {
        std::int16_t port;
        double written;
        std::int32_t read;
    };
    const Case cases[] = {
        {2, 0x00, 0x80}, {2, 0x01, 0x80}, {2, 0xFF, 0xFE}, {2, 0x7E, 0xFE},
        {2, 0x5A, 0xDA}, {4, 0x00, 0x08}, {4, 0xF7, 0xFF}, {4, 0x08, 0x08},
        {1, 0xFF, 0xFF}, {1, 0x00, 0x00},  // a sound port reads what it drives
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "port " << c.port << " value " << c.written);
        ASSERT_EQ(board.WritePort(c.port, c.written), 0);
        EXPECT_EQ(board.ReadPort(c.port), c.read);
    }
    // Before any write the ports start at 0; the stuck ones read their stuck bits.
    Broken fresh("stuck_bit=0:6:1");
    EXPECT_EQ(fresh.ReadPort(0), 0x40);
    EXPECT_EQ(fresh.ReadPort(3), 0x00);
}

TEST(Faults, OutputGainErrorScalesTheDrivenVolts) {
    struct Case {
        const char* text;
        std::int16_t output;
        double code;
        float gain;
        double volts;  // read on input 14 or 15 at +/-10 V
    };
    const Case cases[] = {
        {"ao_gain=0:1000", 0, 49152.0, -1.0f, 5.005},             // 5 V at +/-10 V
        {"ao_gain=0:1000", 0, 16384.0, -1.0f, -5.005},            // -5 V
        {"ao_gain=0:1000", 0, 32768.0, -1.0f, 0.0},               // the bipolar zero stays
        {"ao_gain=1:-2000", 1, 32768.0, 2.0f, 2.495},             // 2.5 V at 0..5 V
        {"ao_gain=1:-2000", 0, 49152.0, -1.0f, 5.0},              // the other output is sound
        {"ao_gain=0:1000000", 0, 49152.0, -1.0f, 10.0 - kCount},  // 10 V: the top code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << " code " << c.code);
        Broken board(c.text);
        ASSERT_EQ(board.SetOutput(c.output, c.code, c.gain), 0);
        EXPECT_NEAR(board.Means({static_cast<std::int16_t>(14 + c.output)})[0], c.volts, kCount);
    }
}

TEST(Faults, StuckOutputDrivesItsCodeWhateverIsWritten) {
    Broken board("ao_stuck=0:40000");
    // From power-up, in the +/-10 V range: (40000 - 32768) x 10 V / 32768.
    EXPECT_NEAR(board.Means({14})[0], 2.20703125, kCount);
    struct Case {
        double code;
        float gain;
        double volts;
    };
    const Case cases[] = {
        {0.0, -1.0f, 2.20703125},     {32768.0, -1.0f, 2.20703125},
        {65535.0, -1.0f, 2.20703125}, {0.0, 2.0f, 3.0517578125},  // 0..5 V: 40000 x 5 V / 65536
        {100.0, -2.0f, 1.103515625},                              // +/-5 V
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " at gain " << c.gain);
        ASSERT_EQ(board.SetOutput(0, c.code, c.gain), 0);
        ASSERT_EQ(board.SetOutput(1, 49152.0), 0);  // output 1 follows what it is given
        const auto means = board.Means({14, 15});
        EXPECT_NEAR(means[0], c.volts, kCount);
        EXPECT_NEAR(means[1], 5.0, kCount);
    }
    // The driver still checks what is written.
    EXPECT_NE(board.SetOutput(0, 65536.0), 0);

    // A stuck code with a gain error: both.
    Broken both("ao_stuck=1:40000;ao_gain=1:1000");
    ASSERT_EQ(both.SetOutput(1, 0.0), 0);
    EXPECT_NEAR(both.Means({15})[0], 2.20703125 * 1.001, kCount);
}

TEST(Faults, BrokenLoopbackLeavesItsInputAtZeroVolts) {
    Broken board("no_loopback=1");
    ASSERT_EQ(board.SetOutput(0, 49152.0), 0);  // 5 V
    ASSERT_EQ(board.SetOutput(1, 65535.0), 0);  // almost 10 V, reaching nothing
    auto means = board.Means({14, 15});
    EXPECT_NEAR(means[0], 5.0, kCount);
    EXPECT_NEAR(means[1], 0.0, kCount);
    Broken both("no_loopback=0,1");
    ASSERT_EQ(both.SetOutput(0, 49152.0), 0);
    means = both.Means({14, 15});
    EXPECT_NEAR(means[0], 0.0, kCount);
    EXPECT_NEAR(means[1], 0.0, kCount);
}

// The frequency of a sine from its first and last rising zero crossings, each placed between
// its two samples, timed at `rate` samples per second.
double MeasuredFrequency(const std::vector<double>& v, double rate) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i - 1] < 0.0 && v[i] >= 0.0) {
            const double t = (double(i - 1) + v[i - 1] / (v[i - 1] - v[i])) / rate;
            first = first < 0.0 ? t : first;
            last = t;
            ++crossings;
        }
    }
    return double(crossings - 1) / (last - first);
}

TEST(Faults, TimeBaseOffShiftsTheMeasuredFrequency) {
    struct Case {
        const char* text;
        bool externalClock;
        double hertz;  // the 1 kHz sine as the nominal rate times it
    };
    const Case cases[] = {
        {"", false, 1000.0},
        {"timebase_ppm=1000", false, 999.000999001},      // 1000 / 1.001
        {"timebase_ppm=-1000", false, 1001.001001001},    // 1000 / 0.999
        {"timebase_ppm=50", false, 999.950002500},        // 1000 / 1.00005
        {"timebase_ppm=-100000", false, 1111.111111111},  // 1000 / 0.9
        // The fixture's pacer does not run on the board's time base.
        {"timebase_ppm=1000", true, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.text << (c.externalClock ? " external" : ""));
        Broken board(c.text);
        Acquisition a;
        a.frequency = 100000.0f;  // 100 tics
        a.samples = 20000;        // 0.2 s: 200 cycles
        a.externalClock = c.externalClock;
        const double rate = c.externalClock ? 10000.0 : 100000.0;
        if (c.externalClock) {
            a.samples = 2000;
        }
        const auto b = board.Acquire(a);
        // Within 1 ppm (10 ppm with 10 samples a cycle on the external clock).
        EXPECT_NEAR(MeasuredFrequency(b.volts, rate), c.hertz, c.externalClock ? 0.01 : 0.001);
    }
}

TEST(Faults, FastTimeBaseEndsABlockSooner) {
    Broken board("timebase_ppm=1000");
    Acquisition a;  // 1000 samples at 10 kHz: 100 ms of tics, 100 ms / 1.001 of time
    board.Acquire(a);
    ASSERT_NE(board.log.Find("BufferReady"), nullptr);
    EXPECT_EQ(board.log.Find("BufferReady")->at, Clock{99'900'100});
    // The rate the program reads back is still the nominal one: the board does not know.
    EXPECT_EQ(board.sr.GetProperty(SrId::RatePeriod), Value(std::int32_t{1000}));

    Broken slow("timebase_ppm=-1000;timescale=2");  // and twice as slow again
    slow.Acquire(a);
    ASSERT_NE(slow.log.Find("BufferReady"), nullptr);
    EXPECT_EQ(slow.log.Find("BufferReady")->at, Clock{200'200'200});  // 2 x 100 ms / 0.999
}

TEST(Faults, MissingCodeHoldsItsConverterBitAcrossASine) {
    struct Case {
        const char* text;
        float gain;
        int bit;
        bool level;
    };
    const Case cases[] = {
        {"missing_code=0:3:1", -1.0f, 3, true},    {"missing_code=0:3:0", -1.0f, 3, false},
        {"missing_code=0:0:1", -1.0f, 0, true},    {"missing_code=0:15:0", -1.0f, 15, false},
        {"missing_code=0:15:1", -1.0f, 15, true},  {"missing_code=0:12:1", 1.0f, 12, true},
        {"missing_code=0:14:0", -2.0f, 14, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Broken board(c.text);
        Acquisition a;
        a.list = {{0, c.gain, 0}, {0, c.gain, 0}};
        a.frequency = 50000.0f;
        a.samples = 5000;
        const auto b = board.Acquire(a);
        std::set<std::int32_t> codes;
        std::uint32_t others = 0;
        for (std::int32_t code : b.counts) {
            const auto word = static_cast<std::uint16_t>(code);  // the converter's 16 bits
            ASSERT_EQ((word >> c.bit) & 1u, c.level ? 1u : 0u) << "code " << code;
            others |= word & ~(1u << c.bit);
            codes.insert(code);
        }
        EXPECT_GT(codes.size(), 100u);  // the rest of the word still follows the sine
        EXPECT_NE(others, 0u);
        // The volts are those of the codes the converter gave.
        for (std::size_t i = 0; i < b.counts.size(); ++i) {
            const double perCount = (10.0 / std::abs(c.gain)) / (c.gain < 0 ? 32768 : 65536);
            ASSERT_EQ(b.volts[i], b.counts[i] * perCount);
        }
    }
    // The sign bit of the bipolar code held at 0: the negative half reads positive codes above
    // the sine's 16384-count peak.
    Broken board("missing_code=0:15:0");
    Acquisition a;
    a.frequency = 100000.0f;
    const auto b = board.Acquire(a);
    EXPECT_GE(StatsOf(b.counts, 1, 0).min, 0.0);
    EXPECT_GT(StatsOf(b.counts, 1, 0).max, 16384.0 + 1000.0);
}

TEST(Faults, SingleConversionsMeetTheSameFaults) {
    Broken dead("dead=13:2.5");
    EXPECT_EQ(dead.ConvertOnce(13, -1.0f), 8192);
    Broken shorted("short=12");
    EXPECT_NEAR(shorted.ConvertOnce(13, -1.0f) * kCount, 4.5, 0.001);
    Broken gain("gain_error=13:1000");
    EXPECT_NEAR(gain.ConvertOnce(13, -1.0f) * kCount, 5.005, 0.001);
    Broken offset("offset=8:100");
    EXPECT_NEAR(offset.ConvertOnce(8, -1.0f), 100, 2);
    Broken missing("missing_code=13:0:1,13:1:1");
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(missing.ConvertOnce(13, -1.0f) & 3, 3);
    }
    Broken open("no_loopback=0");
    ASSERT_EQ(open.SetOutput(0, 49152.0), 0);
    EXPECT_NEAR(open.ConvertOnce(14, -1.0f) * kCount, 0.0, 0.001);
    Broken stuck("ao_stuck=0:40000");
    EXPECT_NEAR(stuck.ConvertOnce(14, -1.0f) * kCount, 2.20703125, 0.001);
}

TEST(Faults, EveryDeviceOfTheConfigurationHasThem) {
    Broken board("devices=0,1;dead=13:2.5");
    ASSERT_EQ(OpenAndInit(board.sr, 1), 0);
    Acquisition a;
    a.list = {{13, -1.0f, 0}};
    a.device = 1;
    const auto b = board.Acquire(a);
    EXPECT_EQ(StatsOf(b.counts, 1, 0).min, 8192);
    EXPECT_EQ(StatsOf(b.counts, 1, 0).max, 8192);
}

}  // namespace
}  // namespace SimTest
