// The command built for each choice of timing, trigger and clock, and the actual period.
#include "tests/comedi/ComediFixture.h"

using namespace ComediTest;
using ComediBackend::Command;

namespace {

// TRIG_ and CR_ values as comedi.h defines them.
constexpr unsigned kNow = 0x02, kFollow = 0x04, kTimer = 0x10, kCount = 0x20, kExt = 0x40;
constexpr unsigned kEdge = 0x40000000, kInvert = 0x80000000;

ComediFake::FakeBoardSetup WithExternalSources() {
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.externalSources = true;
    setup.externalClockPeriodNs = 100000;
    return setup;
}

using CommandTest = ComediFixture;

}  // namespace

TEST_F(CommandTest, EachTimingTriggerAndClockChoiceBuildsItsCommand) {
    struct Case {
        const char* name;
        float frequency;
        std::optional<std::int16_t> polarity;
        bool externalClock;
        unsigned startSrc, startArg, scanBeginSrc, scanBeginArg, convertSrc, convertArg;
    };
    // Two channels, 100 scans: scan end counts 2, stop counts 100 in every case. The scans are
    // timed by the board's scan timer, both entries of a scan converted at once (convert
    // TRIG_NOW), as comedi_test takes them.
    const Case cases[] = {
        {"internal rate", 1000.0f, {}, false, kNow, 0, kTimer, 1000000, kNow, 0},
        {"rising trigger", 1000.0f, 0, false, kExt, kEdge, kTimer, 1000000, kNow, 0},
        {"falling trigger", 1000.0f, 1, false, kExt, kEdge | kInvert, kTimer, 1000000, kNow, 0},
        // The external clock paces the scans; the conversions inside a scan run as fast as the
        // board converts (1 us on comedi_test).
        {"external clock", 1000.0f, {}, true, kNow, 0, kExt, kEdge, kTimer, 1000},
        {"trigger and clock", 1000.0f, 1, true, kExt, kEdge | kInvert, kExt, kEdge, kTimer, 1000},
        {"fast internal rate", 250000.0f, {}, false, kNow, 0, kTimer, 4000, kNow, 0},
    };
    for (const Case& c : cases) {
        Make(WithExternalSources());
        Open();
        Acquisition a;
        a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
        a.frequency = c.frequency;
        a.samples = 100;
        a.triggerPolarity = c.polarity;
        a.externalClock = c.externalClock;
        ASSERT_EQ(Acquire(a), 0) << c.name << ": " << ResultText();
        ASSERT_EQ(board->started.size(), 1u) << c.name;
        const Command& cmd = board->started[0];
        EXPECT_EQ(cmd.subdev, 0u) << c.name;
        EXPECT_EQ(cmd.start_src, c.startSrc) << c.name;
        EXPECT_EQ(cmd.start_arg, c.startArg) << c.name;
        EXPECT_EQ(cmd.scan_begin_src, c.scanBeginSrc) << c.name;
        EXPECT_EQ(cmd.scan_begin_arg, c.scanBeginArg) << c.name;
        EXPECT_EQ(cmd.convert_src, c.convertSrc) << c.name;
        EXPECT_EQ(cmd.convert_arg, c.convertArg) << c.name;
        EXPECT_EQ(cmd.scan_end_src, kCount) << c.name;
        EXPECT_EQ(cmd.scan_end_arg, 2u) << c.name;
        EXPECT_EQ(cmd.stop_src, kCount) << c.name;
        EXPECT_EQ(cmd.stop_arg, 100u) << c.name;
        EXPECT_EQ(cmd.chanlist, (std::vector<unsigned>{0x00000000, 0x00000001})) << c.name;
        pump.RunUntilIdle();
    }
}

TEST_F(CommandTest, TheTransferChoiceDoesNotChangeTheCommand) {
    // Comedi chooses DMA or interrupts itself: both choices run the same command.
    std::vector<Command> commands;
    for (std::int16_t choice :
         {VantrelLibrary::TransferChoice::Dma, VantrelLibrary::TransferChoice::Interrupt}) {
        Make();
        Open();
        Acquisition a;
        a.transferChoice = choice;
        ASSERT_EQ(Acquire(a), 0) << ResultText();
        EXPECT_EQ(SR().GetProperty(SrId::Mode).ToInt32(), choice == 2 ? 2 : 3);
        commands.push_back(board->started.at(0));
    }
    EXPECT_EQ(commands[0], commands[1]);
}

TEST_F(CommandTest, TheActualPeriodIsReadBackAndReported) {
    struct Case {
        float frequency;
        std::int16_t channels;
        const char* started;  // the result text of a start
        unsigned scanBeginArg;
        std::int32_t ratePeriod;
    };
    // comedi_test times in whole microseconds: 30 kHz (33,333 ns) runs at 33,000 ns, within 1 %;
    // 1 kHz over 3 channels converts every 333 us inside the 1 ms scan. The request holds the
    // period the board runs at afterwards, in tics of 100 ns.
    const Case cases[] = {
        {30000.0f, 1,
         "Started on comedi_test: 1 channel per scan, a scan every 33000 ns (30303.030303 "
         "scans/s), 1000 scans.",
         33000, 330},
        {1000.0f, 3,
         "Started on comedi_test: 3 channels per scan, a scan every 1000000 ns (1000 scans/s), "
         "1000 scans.",
         1000000, 10000},
        {100000.0f, 2,
         "Started on comedi_test: 2 channels per scan, a scan every 10000 ns (100000 scans/s), "
         "1000 scans.",
         10000, 100},
    };
    for (const Case& c : cases) {
        Make();
        Open();
        Acquisition a;
        a.list.assign(static_cast<std::size_t>(c.channels), Entry{});
        a.frequency = c.frequency;
        EXPECT_EQ(Acquire(a), 0) << c.frequency;
        EXPECT_EQ(ResultText(), c.started);
        ASSERT_EQ(board->started.size(), 1u);
        EXPECT_EQ(board->started[0].scan_begin_arg, c.scanBeginArg);
        EXPECT_EQ(SR().GetProperty(SrId::RatePeriod).ToInt32(), c.ratePeriod);
        pump.RunUntilIdle();
    }
}

TEST_F(CommandTest, ARequestWrittenAgainRunsAgainWithItsNewSettings) {
    Make();
    Open();
    Acquisition a;
    a.samples = 10;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    a.list = {{5, -2.0f, 0}};
    a.frequency = 20000.0f;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    ASSERT_EQ(board->started.size(), 2u);
    EXPECT_EQ(board->started[1].chanlist, std::vector<unsigned>{0x00010005});
    EXPECT_EQ(board->started[1].scan_begin_arg, 50000u);
    EXPECT_EQ(board->started[1].stop_arg, 10u);
}

TEST_F(CommandTest, OnABoardWithOnlyAConvertTimerTheConversionsCarryThePeriod) {
    // Scan begin TRIG_FOLLOW starts each scan right after the last one ends, so three channels
    // converted every 333 us (1 ms / 3 in the board's whole microseconds) scan every 999 us,
    // within 1 % of the 1 ms asked for. The external clock takes the place of TRIG_FOLLOW.
    struct Case {
        const char* name;
        bool externalClock;
        unsigned scanBeginSrc, scanBeginArg, convertArg;
        const char* started;
        std::int32_t ratePeriod;
    };
    const Case cases[] = {
        {"internal rate", false, kFollow, 0, 333000,
         "Started on comedi_test: 3 channels per scan, a scan every 999000 ns (1001.001001 "
         "scans/s), 100 scans.",
         9990},
        {"external clock", true, kExt, kEdge, 1000,
         "Started on comedi_test: 3 channels per scan, paced by the external clock, 100 scans.",
         10000},
    };
    for (const Case& c : cases) {
        ComediFake::FakeBoardSetup setup = WithExternalSources();
        setup.noScanTimer = true;
        Make(setup);
        events.Clear();
        Open();
        Acquisition a;
        a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}, {2, -1.0f, 0}};
        a.frequency = 1000.0f;
        a.samples = 100;
        a.externalClock = c.externalClock;
        ASSERT_EQ(Acquire(a), 0) << c.name << ": " << ResultText();
        EXPECT_EQ(ResultText(), c.started) << c.name;
        ASSERT_EQ(board->started.size(), 1u) << c.name;
        const Command& cmd = board->started[0];
        EXPECT_EQ(cmd.start_src, kNow) << c.name;
        EXPECT_EQ(cmd.scan_begin_src, c.scanBeginSrc) << c.name;
        EXPECT_EQ(cmd.scan_begin_arg, c.scanBeginArg) << c.name;
        EXPECT_EQ(cmd.convert_src, kTimer) << c.name;
        EXPECT_EQ(cmd.convert_arg, c.convertArg) << c.name;
        EXPECT_EQ(cmd.stop_arg, 100u) << c.name;
        EXPECT_EQ(SR().GetProperty(SrId::RatePeriod).ToInt32(), c.ratePeriod) << c.name;
        pump.RunUntilIdle();
        EXPECT_EQ(events.Names().back(), "RequestDone") << c.name;
        EXPECT_EQ(events.Names().size(), 3u) << c.name;  // started, the block, done
    }
}

TEST_F(CommandTest, EveryWholeMicrosecondScanPeriodRunsExactly) {
    // comedi_get_cmd_generic_timed spaces the conversions by period / entries in whole
    // microseconds, so on the kernel these ran at n x round(period / n), and seven of them were
    // refused by the 1 % rule (3 channels at 100 kHz: "the nearest it takes is 9000 ns"). The
    // board's scan timer keeps each of them exactly.
    struct Case {
        std::int16_t channels;
        float frequency;
        unsigned periodNs;
    };
    const Case cases[] = {{3, 1000.0f, 1000000}, {3, 25000.0f, 40000},  {3, 100000.0f, 10000},
                          {4, 200000.0f, 5000},  {6, 50000.0f, 20000},  {7, 10000.0f, 100000},
                          {7, 100000.0f, 10000}, {8, 100000.0f, 10000}, {8, 200000.0f, 5000}};
    for (const Case& c : cases) {
        Make();
        Open();
        Acquisition a;
        a.list.clear();
        for (std::int16_t i = 0; i < c.channels; ++i) {
            a.list.push_back({i, -1.0f, 0});
        }
        a.frequency = c.frequency;
        a.samples = 100;
        ASSERT_EQ(Acquire(a), 0) << c.channels << " x " << c.frequency << ": " << ResultText();
        ASSERT_EQ(board->started.size(), 1u);
        EXPECT_EQ(board->started[0].scan_begin_src, kTimer);
        EXPECT_EQ(board->started[0].scan_begin_arg, c.periodNs) << c.channels;
        EXPECT_EQ(board->started[0].convert_src, kNow);
        EXPECT_EQ(SR().GetProperty(SrId::RatePeriod).ToInt32(),
                  static_cast<std::int32_t>(c.periodNs / 100));
        pump.RunUntilIdle();
    }
}

TEST_F(CommandTest, APeriodTheScanTimerCannotKeepRunsAtTheNearestTheBoardTakes) {
    // 3 channels at 30 kHz (33,333 ns): the scan timer rounds to 33,000 ns, the generic timing
    // to 3 x 11,000 = 33,000 ns, both within 1 %; the nearer one runs, the timed scan on a tie.
    Make();
    Open();
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}, {2, -1.0f, 0}};
    a.frequency = 30000.0f;
    a.samples = 100;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    ASSERT_EQ(board->started.size(), 1u);
    EXPECT_EQ(board->started[0].scan_begin_src, kTimer);
    EXPECT_EQ(board->started[0].scan_begin_arg, 33000u);
    EXPECT_EQ(SR().GetProperty(SrId::RatePeriod).ToInt32(), 330);
}
