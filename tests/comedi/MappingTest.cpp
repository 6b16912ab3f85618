// The mapping from the request to Comedi: list entries to packed channels and ranges, codes to
// counts and volts, the device descriptor's answers.
#include <cmath>

#include "comedi/RequestCheck.h"
#include "library/ChannelStatistics.h"
#include "tests/comedi/ComediFixture.h"

using namespace ComediTest;
using ComediFake::FakeBoardSetup;
namespace SF = ComediBackend::SubdeviceFlag;

namespace {

// comedi_test's analog input with common and differential reference and more ranges, as many
// boards have (comedi_test itself has ground reference only).
FakeBoardSetup RichBoard() {
    FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.subdevices[0].flags |= SF::Common | SF::Diff;
    setup.subdevices[0].ranges = {{-10.0, 10.0}, {-5.0, 5.0}, {-2.5, 2.5}, {0.0, 10.0}, {0.0, 5.0}};
    return setup;
}

using MappingTest = ComediFixture;

}  // namespace

TEST_F(MappingTest, ListEntriesBecomePackedChannelsWithTheRangeOfTheirGain) {
    struct Case {
        Entry entry;
        unsigned packed;  // CR_PACK: aref << 24 | range << 16 | channel
        double min, max;
    };
    // Ranges of the board in order: +/-10, +/-5, +/-2.5, 0..10, 0..5 V; references ground 0,
    // common 1, differential 2.
    const Case cases[] = {
        {{0, -1.0f, 0}, 0x00000000, -10.0, 10.0}, {{3, -2.0f, 0}, 0x00010003, -5.0, 5.0},
        {{6, -4.0f, 3}, 0x01020006, -2.5, 2.5},   {{1, 1.0f, 3}, 0x01030001, 0.0, 10.0},
        {{2, 2.0f, 2}, 0x02040002, 0.0, 5.0},     {{7, -1.0f, 2}, 0x02000007, -10.0, 10.0},
        {{0, -2.0f, 2}, 0x02010000, -5.0, 5.0},
    };
    Make(RichBoard());
    Open();
    Acquisition a;
    a.list.clear();
    for (const Case& c : cases) {
        a.list.push_back(c.entry);
    }
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    ASSERT_EQ(board->started.size(), 1u);
    const auto& chanlist = board->started[0].chanlist;
    ASSERT_EQ(chanlist.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(chanlist[i], cases[i].packed) << "entry " << i;
        const unsigned range = (chanlist[i] >> 16) & 0xFF;
        EXPECT_EQ(board->Setup().subdevices[0].ranges[range].min, cases[i].min) << "entry " << i;
        EXPECT_EQ(board->Setup().subdevices[0].ranges[range].max, cases[i].max) << "entry " << i;
    }
}

TEST_F(MappingTest, VoltsComeFromEachEntrysOwnRange) {
    // Channel 0 (the sawtooth) twice in a scan, at +/-10 V and at +/-5 V, converted at once over a
    // whole period: the same volts either way to within the driver's rounding. comedi_test scales
    // its 1 V to whole codes per range (3276 of 65535 over 20 V, 6553 over 10 V) and truncates
    // the ramp, so the two differ by up to 25 / 65535 V, 1.25 steps of +/-10 V (measured on the
    // kernel: 0.381 mV in each of five runs).
    for (std::int64_t uptimeUs : {1'000'000, 1'004'321, 1'077'777}) {
        ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
        setup.uptimeNs = uptimeUs * 1000;
        Make(setup);
        Open();
        Acquisition a;
        a.list = {{0, -1.0f, 0}, {0, -2.0f, 0}};
        a.samples = 10000;
        ASSERT_EQ(Acquire(a), 0) << ResultText();
        pump.RunUntilIdle();
        Fetch();
        double largest = 0.0, highest = -1.0, lowest = 1.0;
        for (std::int32_t s = 0; s < volts.Samples(); ++s) {
            largest = std::max(largest, std::fabs(volts(0, s) - volts(1, s)));
            highest = std::max(highest, volts(0, s));
            lowest = std::min(lowest, volts(0, s));
        }
        EXPECT_NEAR(largest, 25.0 / 65535.0, 1e-12) << uptimeUs;
        EXPECT_GT(highest - lowest, 1.99);  // the check compared the whole ramp
        driver.reset();
    }
}

TEST(CountsAndVolts, CodesAreShiftedForBipolarRangesAndScaledByTheRange) {
    struct Case {
        double min, max;
        unsigned maxdata;
        unsigned code;
        std::int32_t counts;
        double volts;
    };
    // Counts: code - (maxdata + 1) / 2 for a bipolar range, the code for a unipolar one. Volts:
    // min + (max - min) * code / maxdata, as comedi_to_phys computes it.
    const Case cases[] = {
        {-10, 10, 65535, 0, -32768, -10.0},
        {-10, 10, 65535, 65535, 32767, 10.0},
        {-10, 10, 65535, 32768, 0, -10.0 + 20.0 * 32768.0 / 65535.0},
        {-5, 5, 4095, 2048, 0, -5.0 + 10.0 * 2048.0 / 4095.0},
        {-5, 5, 4095, 0, -2048, -5.0},
        {-5, 5, 4095, 4095, 2047, 5.0},
        {0, 10, 65535, 65535, 65535, 10.0},
        {0, 10, 65535, 0, 0, 0.0},
        {0, 5, 4095, 1000, 1000, 5.0 * 1000.0 / 4095.0},
        {-10, 10, 0xFFFFFF, 0x800000, 0, -10.0 + 20.0 * 8388608.0 / 16777215.0},
    };
    for (const Case& c : cases) {
        ComediBackend::ScanEntry e;
        e.volts = {c.min, c.max};
        e.maxdata = c.maxdata;
        EXPECT_EQ(ComediBackend::CountsOf(c.code, e), c.counts) << c.min << " " << c.code;
        EXPECT_DOUBLE_EQ(ComediBackend::VoltsOf(c.code, e), c.volts) << c.min << " " << c.code;
    }
}

TEST_F(MappingTest, TheDescriptorAnswersFromTheBoard) {
    struct Case {
        const char* name;
        FakeBoardSetup setup;
        std::int16_t ai, ao, di, dor, counter;  // HasSubsystem answers: -1 true, 0 false
        std::int16_t dma, interrupt;            // resource tests of the analog input
    };
    FakeBoardSetup noCommands = ComediFake::ComediTestSetup();
    noCommands.subdevices[0].flags &= ~SF::CmdRead;
    FakeBoardSetup noInput = ComediFake::ComediTestSetup();
    noInput.subdevices.erase(noInput.subdevices.begin());
    noInput.readSubdevice = -1;
    const Case cases[] = {
        {"comedi_test", ComediFake::ComediTestSetup(), -1, -1, 0, 0, 0, -1, -1},
        {"with digital", ComediFake::WithDigitalSubdevices(ComediFake::ComediTestSetup()), -1, -1,
         -1, -1, 0, -1, -1},
        {"no commands", noCommands, -1, -1, 0, 0, 0, 0, 0},
        {"no analog input", noInput, 0, -1, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Make(c.setup);
        using namespace VantrelLibrary;
        OpenDriver(SR(), "TRX5520", 0);
        ASSERT_EQ(InitializeDevice(SR(), 0), 0) << c.name;
        auto& ldd = driver->DeviceDescriptor();
        EXPECT_EQ(GetModelName(SR(), ldd), "comedi_test") << c.name;
        EXPECT_EQ(HasSubsystem(SR(), ldd, 1), c.ai) << c.name;
        EXPECT_EQ(HasSubsystem(SR(), ldd, 2), c.ao) << c.name;
        EXPECT_EQ(HasSubsystem(SR(), ldd, 3), c.di) << c.name;
        EXPECT_EQ(HasSubsystem(SR(), ldd, 4), c.dor) << c.name;
        EXPECT_EQ(HasSubsystem(SR(), ldd, 5), c.counter) << c.name;
        const std::int16_t ai = VnsrLib::SubsystemCode::AnalogInput;
        EXPECT_EQ(HasDmaResource(SR(), ldd, ai), c.dma) << c.name;
        EXPECT_EQ(HasInterruptResource(SR(), ldd, ai), c.interrupt) << c.name;
        for (const std::int16_t other :
             {std::int16_t{2}, std::int16_t{3}, std::int16_t{4}, std::int16_t{5}}) {
            EXPECT_EQ(HasInterruptResource(SR(), ldd, other), 0) << c.name << " " << other;
        }
    }
}

TEST_F(MappingTest, DeviceNumberNOpensDevComediN) {
    Make();
    devices->AddBoard("/dev/comedi3", ComediFake::ComediTestSetup());
    Open(3);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(devices->openedPaths, std::vector<std::string>{"/dev/comedi3"});
    EXPECT_EQ(devices->Board("/dev/comedi3")->opens, 1);
    // Initialising it again keeps the one open file.
    Open(3);
    EXPECT_EQ(devices->Board("/dev/comedi3")->opens, 1);
    EXPECT_TRUE(devices->Board("/dev/comedi3")->nonBlocking);
}

TEST_F(MappingTest, TheDriverNameOpensAsTheSimulatedDriversDoes) {
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {{"TRX5520", true}, {"trx5520", true},   {"TRX5520$", true},
                          {"*.DLL", true},   {"", false},         {"TRX5521", false},
                          {"comedi", false}, {"TRX5520$$", false}};
    Make();
    for (const Case& c : cases) {
        SR().SetProperty(SrId::Req_DLL_name, Value(c.name));
        EXPECT_EQ(SR().GetProperty(SrId::Req_DLL_name).AsString(), c.opens ? c.name : "") << c.name;
    }
}

TEST(GainCodes, OneCodePerGainAndNoneForAGainWithoutARange) {
    ComediBackend::GainCodes codes;
    const std::int16_t a = codes.CodeOf(-1.0f);
    const std::int16_t b = codes.CodeOf(2.0f);
    EXPECT_NE(a, b);
    EXPECT_EQ(codes.CodeOf(-1.0f), a);
    EXPECT_EQ(codes.GainOf(b), 2.0f);
    for (float none : {0.0f, -0.0f, std::nanf(""), INFINITY, -INFINITY}) {
        EXPECT_EQ(codes.CodeOf(none), -1) << none;
    }
    // Codes fit the 13 bits below the input mode; once they are all given, no more.
    std::int16_t last = 0;
    for (int i = 0; i < 9000; ++i) {
        last = codes.CodeOf(1.0f + static_cast<float>(i) * 0.001f);
        if (last == -1) {
            break;
        }
        ASSERT_LT(last, 8191);
    }
    EXPECT_EQ(last, -1);
    EXPECT_EQ(codes.CodeOf(-1.0f), a);  // the codes given stay
}

TEST(SecondsToTics, WholeTicsOf100NanosecondsAndNothingOutsideTheirRange) {
    struct Case {
        std::int16_t base;
        float seconds;
        std::int32_t tics;
    };
    const Case cases[] = {
        {253, 1e-5f, 100},         {253, 1e-3f, 10000}, {253, 1.0f, 10000000},
        {253, 200.0f, 2000000000}, {253, 1e-7f, 1},     {253, 4e-8f, -1},
        {253, 0.0f, -1},           {253, -1e-3f, -1},   {253, 300.0f, -1},
        {253, std::nanf(""), -1},  {253, INFINITY, -1}, {252, 1e-3f, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComediBackend::SecondsToTics(c.base, c.seconds), c.tics)
            << c.base << " " << c.seconds;
    }
}

TEST_F(MappingTest, PropertiesReadBackInTheTypesOfThePropertyMap) {
    // "16-bit" properties read back as 16-bit whatever was written; "16-bit; read as 32-bit
    // integer" ones as 32-bit: the same wire as on the simulated board.
    struct Case {
        VnsrLib::DispatchId id;
        VnsrLib::ValueType readsAs;
    };
    const Case cases[] = {
        {128, VnsrLib::ValueType::Int16},  // Mode
        {117, VnsrLib::ValueType::Int16},  // ChannelCount
        {22, VnsrLib::ValueType::Int16},   // ClockA
        {132, VnsrLib::ValueType::Int32},  // Subsystem
    };
    Make();
    for (const Case& c : cases) {
        SR().SetProperty(c.id, VnsrLib::Value(std::int32_t{3}));
        const VnsrLib::Value back = SR().GetProperty(c.id);
        EXPECT_EQ(back.Type(), c.readsAs) << "id " << c.id;
        EXPECT_EQ(back.ToInt32(), 3) << "id " << c.id;
    }
}
