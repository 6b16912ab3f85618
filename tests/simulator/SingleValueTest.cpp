// Single values: the analog outputs with their loopback to channels 14 and 15, the digital
// ports with their loopback, and one analog-input conversion.

#include "tests/simulator/SimBoardFixture.h"

namespace SimTest {
namespace {

class SingleValues : public SimBoard {
  protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs against a board
    // that did not open.
    void SetUp() override { ASSERT_EQ(OpenAndInit(), 0); }

    // Mean counts of channels 14 and 15 at +/-10 V, zero-corrected.
    std::pair<double, double> LoopbackCounts() {
        Acquisition a;
        a.list = {{14, -1.0f, 0}, {15, -1.0f, 0}};
        a.samples = 4000;
        a.zeroCorrection = true;
        // One test may call this many times, so the events of the previous acquisition are dropped
        // first.
        log.events.clear();
        const Block b = Acquire(a);
        return {StatsOf(b.counts, 2, 0).mean, StatsOf(b.counts, 2, 1).mean};
    }
};

TEST_F(SingleValues, AnalogOutputCodeAppearsOnTheLoopbackChannel) {
    // Bipolar codes are offset by 32768: (49152 - 32768) * 20 / 65536 = 5 V. The unipolar range
    // below has no offset: 32768 * 5 / 65536 = 2.5 V.
    ASSERT_EQ(SetOutput(0, 49152.0), 0);        // +/-10 V: 5 V
    ASSERT_EQ(SetOutput(1, 32768.0, 2.0f), 0);  // 0..5 V: 2.5 V
    Acquisition a;
    a.list = {{14, -1.0f, 0}, {15, -1.0f, 0}};
    a.samples = 2000;
    const Block b = Acquire(a);
    EXPECT_NEAR(StatsOf(b.volts, 2, 0).mean, 5.0, 0.002);
    EXPECT_NEAR(StatsOf(b.volts, 2, 1).mean, 2.5, 0.002);
}

TEST_F(SingleValues, OutputRangesAndCodes) {
    // The output's volts read back at +/-10 V: one count of the input per 305 uV.
    struct Case {
        float gain;  // the range as the analog-output window selects it
        double code;
        double volts;
    };
    // Negative gains are bipolar and positive ones start at 0 V, with a span of 20 or 10 V divided
    // by the gain's size. Code 49152 at -2 gives 16384 * 10 / 65536 = 2.5 V, and 16384 at 1 gives
    // the same 2.5 V. The top code stays one step short of full scale.
    const Case cases[] = {
        {-1.0f, 0.0, -10.0},   {-1.0f, 65535.0, 10.0 - 20.0 / 65536},
        {-1.0f, 32768.0, 0.0}, {-2.0f, 0.0, -5.0},
        {-2.0f, 49152.0, 2.5}, {1.0f, 65535.0, 9.99985},
        {1.0f, 16384.0, 2.5},  {2.0f, 65535.0, 5.0 - 5.0 / 65536},
        {2.0f, 13107.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.gain << " " << c.code);
        ASSERT_EQ(SetOutput(0, c.code, c.gain), 0) << ResultText();
        const auto [ao0, ao1] = LoopbackCounts();
        (void)ao1;
        // The tolerance is about 1.6 input counts, enough for outputs that fall between two
        // counts, such as 5 - 5 / 65536.
        EXPECT_NEAR(ao0 * 10.0 / 32768, c.volts, 0.0005);
    }
}

TEST_F(SingleValues, FractionalCodesRoundHalfToEven) {
    // At +/-10 V both ways, a code c reads back as c - 32768 counts.
    struct Case {
        double written;
        double counts;
    };
    // 32768.5 and 32766.5 tell the rounding rules apart: half to even gives 32768 and 32766, so 0
    // and -2 counts, where rounding halves up would give 1 and -1. 32767.4 is no tie and goes to
    // the nearest code, 32767.
    for (const Case c : {Case{32767.5, 0}, Case{32768.5, 0}, Case{32766.5, -2}, Case{32769.5, 2},
                         Case{32767.4, -1}}) {
        SCOPED_TRACE(c.written);
        ASSERT_EQ(SetOutput(1, c.written), 0);
        EXPECT_NEAR(LoopbackCounts().second, c.counts, 0.25);
    }
}

TEST_F(SingleValues, OutputRefusalsLeaveTheOutputAsItWas) {
    ASSERT_EQ(SetOutput(0, 49152.0), 0);
    struct Case {
        std::int16_t output;
        double code;
        float gain;
        std::int32_t result;
        const char* text;
    };
    // The texts quote the code as it was passed, fraction included, so 65535.5 must not show up
    // rounded.
    const Case cases[] = {
        {0, 65536.0, -1.0f, 403, "D/A code 65536 is outside 0 to 65535."},
        {0, 65535.5, -1.0f, 403, "D/A code 65535.5 is outside 0 to 65535."},
        {0, -1.0, -1.0f, 403, "D/A code -1 is outside 0 to 65535."},
        {2, 100.0, -1.0f, 401, "Analog output 2 is not available; the board has outputs 0 and 1."},
        {0, 100.0, -4.0f, 402,
         "Gain code 2 selects no analog output range; use 0 (-10 to +10 V), 1 (-5 to +5 V), 4 (0 "
         "to 10 V) or 5 (0 to 5 V)."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetOutput(c.output, c.code, c.gain), c.result);
        EXPECT_EQ(ResultText(), c.text);
    }
    // 49152 - 32768 = 16384 counts, the value set before the refusals. A refused call that still
    // reached output 0 would move this reading.
    EXPECT_NEAR(LoopbackCounts().first, 16384, 0.25);
}

TEST_F(SingleValues, DigitalOutputLoopsBackToTheInputOfTheSamePort) {
    for (std::int16_t port = 0; port < 5; ++port) {
        EXPECT_EQ(ReadPort(port), 0) << port;  // ports start at 0
    }
    // Ports 1 and 3 are read below to show that a write does not spill into the neighbouring
    // ports.
    ASSERT_EQ(WritePort(2, 0xA5), 0);
    EXPECT_EQ(ReadPort(2), 0xA5);
    EXPECT_EQ(sr.GetProperty(SrId::IoValue), Value(std::int32_t{0xA5}));  // read as 32-bit
    EXPECT_EQ(ReadPort(1), 0);
    EXPECT_EQ(ReadPort(3), 0);

    // The port latches the low 8 bits of whatever number it is given.
    struct Case {
        double value;
        std::int32_t latched;
    };
    // The number is rounded first and then cut to 8 bits: 7.5 becomes 8, 256 is 0x100 and leaves
    // 0, -1 has all bits set and leaves 255, and -32768 has its low byte clear.
    for (const Case c : {Case{0x1A5, 0xA5}, Case{255, 255}, Case{256, 0}, Case{-1, 255},
                         Case{7.5, 8}, Case{-32768, 0}}) {
        ASSERT_EQ(WritePort(4, c.value), 0);
        EXPECT_EQ(ReadPort(4), c.latched) << c.value;
    }
}

TEST_F(SingleValues, PortsOutsideZeroToFourAreRefused) {
    for (std::int16_t port : {std::int16_t{5}, std::int16_t{-1}}) {
        EXPECT_EQ(WritePort(port, 1), 404);
        EXPECT_EQ(ResultText(), "Digital port " + std::to_string(port) +
                                    " is not available; the board has ports 0 to 4.");
        // The read direction is started by hand here because the check is on the result code, not
        // on a port value.
        WriteSingleValue(VnsrLib::SubsystemCode::DigitalInput, port, 0);
        Refresh();
        EXPECT_EQ(ResultCode(), 404);
    }
    // Port 0 exists, so only the value can be the reason for the refusal. 1e12 does not fit in 32
    // bits and is rejected with 405, while smaller numbers such as 256 are cut to their low bits.
    EXPECT_EQ(WritePort(0, 1e12), 405);
    EXPECT_EQ(ResultText(),
              "Output value 1000000000000 cannot go to a digital port; it must be a whole "
              "number within the 32-bit range.");
}

TEST_F(SingleValues, AnalogInputValueIsOneConversion) {
    struct Case {
        std::int16_t channel;
        float gain;
        std::int16_t inputMode;
        double volts;
    };
    // Each row uses another gain, so the full scale differs: 10 V, 5 V and 1.25 V. The last row
    // expects the negative end of its range.
    for (const Case c :
         {Case{13, -1.0f, 0, 5.0}, Case{9, 2.0f, 3, 1.0}, Case{4, -8.0f, 2, -1.25}}) {
        SCOPED_TRACE(c.channel);
        WriteSingleValue(VnsrLib::SubsystemCode::AnalogInput, c.channel,
                         GainCodeWord(c.gain, c.inputMode));
        Set(SrId::ZeroCorrection, VnsrLib::ZeroCorrectionCode::On);
        // The conversion takes its channel, gain and zero correction from the properties set
        // above, so they must be written before this call.
        Refresh();
        ASSERT_EQ(ResultCode(), 0) << ResultText();
        // A value that does not convert to an integer becomes 0, which fails the check below since
        // no row expects 0 V.
        const auto counts = sr.GetProperty(SrId::IoValue).ToInt32().value_or(0);
        const double fullScale = 10.0 / std::abs(c.gain);
        // Bipolar counts are signed with 32768 per full scale, unipolar ones run up to 65536. At
        // gain 2, 1 V is about 13107 counts: 13107 * 5 / 65536.
        const double volts = counts * fullScale / (c.gain < 0 ? 32768 : 65536);
        EXPECT_NEAR(volts, c.volts, 0.001);  // channel 4's -4 V clips at -1.25 V
    }
    // Checked before and after the pump runs, because an event still waiting in the pump would
    // show only once it is delivered.
    EXPECT_TRUE(log.events.empty());
    pump.RunUntilIdle();
    EXPECT_TRUE(log.events.empty());  // single values raise no events
}

}  // namespace
}  // namespace SimTest
