// Single values on the fake board: analog output and input, and the digital ports as groups of
// eight channels of the digital subdevices.
#include "library/BufferRetrieval.h"
#include "tests/comedi/ComediFixture.h"

using namespace ComediTest;

namespace {

constexpr std::int16_t kAnalogInput = 1, kAnalogOutput = 2, kDigitalInput = 3, kDigitalOutput = 4;

using SingleValueTest = ComediFixture;

}  // namespace

TEST_F(SingleValueTest, AnalogOutputCodesGoToTheChannelAndRoundHalfToEven) {
    struct Case {
        std::int16_t output;
        double written;
        unsigned code;
    };
    const Case cases[] = {{0, 49152.0, 49152}, {1, 65535.0, 65535}, {7, 0.0, 0},
                          {2, 100.5, 100},     {2, 101.5, 102},     {3, -0.4, 0}};
    Make();
    Open();
    for (const Case& c : cases) {
        EXPECT_EQ(SingleValue(kAnalogOutput, c.output, -1.0f, c.written), 0)
            << c.written << ": " << ResultText();
        EXPECT_EQ(board->AnalogOutputCode(static_cast<unsigned>(c.output)), c.code) << c.written;
    }
}

TEST_F(SingleValueTest, ARefusedOutputLeavesTheOutputAsItWas) {
    Make();
    Open();
    ASSERT_EQ(SingleValue(kAnalogOutput, 0, -1.0f, 1234.0), 0);
    EXPECT_NE(SingleValue(kAnalogOutput, 0, -1.0f, 70000.0), 0);
    EXPECT_NE(SingleValue(kAnalogOutput, 0, -4.0f, 5.0), 0);
    EXPECT_EQ(board->AnalogOutputCode(0), 1234u);
}

TEST_F(SingleValueTest, BothOutputRangesOfComediTestTakeCodes) {
    // Measured on the kernel: -10 to +10 V and -5 to +5 V; code 1234 at +/-5 V reads back on
    // input 3 as -31534 counts.
    Make();
    Open();
    ASSERT_EQ(SingleValue(kAnalogOutput, 3, -2.0f, 1234.0), 0) << ResultText();
    EXPECT_EQ(board->AnalogOutputCode(3), 1234u);
    ASSERT_EQ(SingleValue(kAnalogInput, 3, -1.0f), 0) << ResultText();
    EXPECT_EQ(SR().GetProperty(SrId::IoValue).ToInt32(), -31534);
}

TEST_F(SingleValueTest, AnAnalogInputReadsTheOutputOfTheSameNumberAsSignedCounts) {
    // comedi_test's single reads return the analog output of the same channel number.
    struct Case {
        unsigned code;
        std::int32_t counts;
    };
    const Case cases[] = {{49152, 16384}, {32768, 0}, {0, -32768}, {65535, 32767}};
    Make();
    Open();
    for (const Case& c : cases) {
        ASSERT_EQ(SingleValue(kAnalogOutput, 3, -1.0f, c.code), 0);
        ASSERT_EQ(SingleValue(kAnalogInput, 3, -1.0f), 0) << ResultText();
        EXPECT_EQ(SR().GetProperty(SrId::IoValue).ToInt32(), c.counts) << c.code;
    }
}

TEST_F(SingleValueTest, DigitalPortsAreGroupsOfEightChannelsOfTheDigitalSubdevices) {
    // Subdevices 2 DI (4 channels), 3 DO (16), 4 DIO (24). Input ports: the DI, then the DIO's
    // three groups; output ports: the DO's two groups, then the DIO's three.
    struct Case {
        std::int16_t subsystem;
        std::int16_t port;
        unsigned subdevice;
        unsigned base;
        unsigned width;
    };
    const Case inputs[] = {{kDigitalInput, 0, 2, 0, 4},
                           {kDigitalInput, 1, 4, 0, 8},
                           {kDigitalInput, 2, 4, 8, 8},
                           {kDigitalInput, 3, 4, 16, 8}};
    Make(ComediFake::WithDigitalSubdevices(ComediFake::ComediTestSetup()));
    Open();
    for (const Case& c : inputs) {
        // Drive a pattern on the port's lines only; the read shows it, masked to the port.
        const unsigned pattern = 0xA5u & ((1u << c.width) - 1u);
        board->DriveInputs(2, 0);
        board->DriveInputs(4, 0);
        board->DriveInputs(c.subdevice, pattern << c.base);
        ASSERT_EQ(SingleValue(c.subsystem, c.port, -1.0f), 0) << c.port << ": " << ResultText();
        EXPECT_EQ(VantrelLibrary::GetVantrelDISingleValue(SR()), static_cast<std::int16_t>(pattern))
            << "input port " << c.port;
    }
    const Case outputs[] = {{kDigitalOutput, 0, 3, 0, 8},
                            {kDigitalOutput, 1, 3, 8, 8},
                            {kDigitalOutput, 2, 4, 0, 8},
                            {kDigitalOutput, 3, 4, 8, 8},
                            {kDigitalOutput, 4, 4, 16, 8}};
    for (const Case& c : outputs) {
        const unsigned before3 = board->Latch(3), before4 = board->Latch(4);
        ASSERT_EQ(SingleValue(c.subsystem, c.port, -1.0f, 0x3C), 0) << ResultText();
        const unsigned expected3 =
            c.subdevice == 3 ? (before3 & ~(0xFFu << c.base)) | (0x3Cu << c.base) : before3;
        const unsigned expected4 =
            c.subdevice == 4 ? (before4 & ~(0xFFu << c.base)) | (0x3Cu << c.base) : before4;
        EXPECT_EQ(board->Latch(3), expected3) << "output port " << c.port;
        EXPECT_EQ(board->Latch(4), expected4) << "output port " << c.port;
    }
    EXPECT_FALSE(board->wroteInputLine);
}

TEST_F(SingleValueTest, DioLinesAreSetToOutputOnceBeforeTheirFirstWrite) {
    Make(ComediFake::WithDigitalSubdevices(ComediFake::ComediTestSetup()));
    Open();
    ASSERT_EQ(SingleValue(kDigitalOutput, 3, -1.0f, 0x81), 0) << ResultText();  // DIO 8-15
    ASSERT_EQ(SingleValue(kDigitalOutput, 3, -1.0f, 0x7E), 0) << ResultText();
    ASSERT_EQ(SingleValue(kDigitalOutput, 0, -1.0f, 0xFF), 0) << ResultText();  // DO: no config
    std::vector<std::string> expected;
    for (int c = 8; c < 16; ++c) {
        expected.push_back("4/" + std::to_string(c) + "=1");
    }
    EXPECT_EQ(board->dioConfigs, expected);
    EXPECT_FALSE(board->wroteInputLine);
    // An output port of a DIO subdevice reads back through its input port of the same lines.
    ASSERT_EQ(SingleValue(kDigitalInput, 2, -1.0f), 0) << ResultText();
    EXPECT_EQ(VantrelLibrary::GetVantrelDISingleValue(SR()), 0x7E);
}
