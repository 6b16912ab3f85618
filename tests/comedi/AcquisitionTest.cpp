// A buffered acquisition through the boundary on the fake board: the events and when they come,
// the block's data, stop, release, overrun and the next run.
#include <chrono>
#include <cmath>

#include "library/ChannelStatistics.h"
#include "tests/comedi/ComediFixture.h"

using namespace ComediTest;
using namespace std::chrono_literals;

namespace {

using AcquisitionTest = ComediFixture;

std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

}  // namespace

TEST_F(AcquisitionTest, EventsArePostedAndComeOnceTheCountedBlockIsIn) {
    // The kernel's ticks fall on the test clock's whole 4 ms here.
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.uptimeNs = 1'000'000'000;
    Make(setup);
    Open();
    Acquisition a;  // 1000 scans at 100 kHz: the last scan is converted 10 ms after the start
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    EXPECT_TRUE(events.Names().empty());  // nothing inside Refresh
    pump.ProcessPending();
    EXPECT_EQ(events.Names(), Names({"RequestStarted"}));
    pump.AdvanceBy(9ms);
    EXPECT_EQ(events.Names(), Names({"RequestStarted"}));
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
    EXPECT_FALSE(events.AnyInsideRefresh());
    ASSERT_NE(events.Find("BufferReady"), nullptr);
    EXPECT_EQ(events.Find("BufferReady")->index, 0);
    // The tick at 12 ms hands the last scan over; the 10 ms poll is too early, the next one reads
    // it (on the kernel: BufferReady 22 to 23 ms after the start, with the event loop's delays).
    EXPECT_EQ(events.Times()[1], 20ms);
    EXPECT_EQ(events.Times()[2], events.Times()[1]);
    EXPECT_TRUE(board->nonBlocking);
    EXPECT_FALSE(board->blockingReadWouldHang);
    EXPECT_FALSE(board->Running());
}

TEST_F(AcquisitionTest, TheBlockHoldsTheFakeBoardsWaveformsWhateverTheirPhase) {
    // One period (0.1 s) of the 1 V waveforms: a sawtooth on channel 0, a square wave on 1,
    // 0 V on 2, read at +/-10 V with 16 bits, starting at several phases. As on the kernel, the
    // statistics of a whole period do not depend on where it starts; the square wave sits at
    // 32767 - 3276 and 32767 + 3276 (counts -3277 and +3275), 0 V at 32767 (count -1).
    for (std::int64_t uptimeUs : {1'000'000, 1'023'457, 1'061'111, 1'099'990}) {
        ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
        setup.uptimeNs = uptimeUs * 1000;
        Make(setup);
        Open();
        events.Clear();
        Acquisition a;
        a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}, {2, -1.0f, 0}};
        a.frequency = 100000.0f;
        a.samples = 10000.0f;
        ASSERT_EQ(Acquire(a), 0) << ResultText();
        pump.RunUntilIdle();
        ASSERT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
        Fetch();
        session.Samples = 10000;
        using VantrelLibrary::CountsStatistics;
        using VantrelLibrary::VoltsStatistics;
        const auto saw = VoltsStatistics(0, volts, session);
        EXPECT_NEAR(saw.Average, 0.0, 1e-3) << uptimeUs;
        EXPECT_NEAR(saw.Rms, 1.0 / std::sqrt(3.0), 1e-3) << uptimeUs;
        EXPECT_NEAR(saw.PeakToPeak, 2.0, 1e-3) << uptimeUs;
        const auto square = VoltsStatistics(1, volts, session);
        EXPECT_NEAR(square.Average, 0.0, 1e-3) << uptimeUs;
        EXPECT_NEAR(square.Rms, 1.0, 1e-3) << uptimeUs;
        EXPECT_NEAR(square.PeakToPeak, 2.0, 1e-3) << uptimeUs;
        int low = 0, high = 0;
        for (std::int32_t i = 0; i < 10000; ++i) {
            low += counts(1, i) == -3277 ? 1 : 0;
            high += counts(1, i) == 3275 ? 1 : 0;
        }
        EXPECT_EQ(low, 5000) << uptimeUs;
        EXPECT_EQ(high, 5000) << uptimeUs;
        const auto flatCounts = CountsStatistics(2, counts, session);
        EXPECT_EQ(flatCounts.Average, -1.0) << uptimeUs;
        EXPECT_EQ(flatCounts.PeakToPeak, 0.0) << uptimeUs;
        driver.reset();
    }
}

TEST_F(AcquisitionTest, AStartFindsTheWaveformsAtTheBoardsUptime) {
    // The waveforms run on the board's uptime, so a block starts wherever they are: 1.0234 s of
    // uptime is 23.4 ms into the 0.1 s period, and the first scan comes 10 us after the start.
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.uptimeNs = 1'023'400'000;
    Make(setup);
    Open();
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
    a.samples = 10;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    Fetch();
    // Sawtooth: 29491 + 23410 x 6552 / 100000 = 29491 + 1533; the square wave's first half.
    EXPECT_EQ(counts(0, 0), 29491 + 1533 - 32768);
    EXPECT_EQ(counts(1, 0), -3277);
}

TEST_F(AcquisitionTest, StopCancelsTheCommandAndEndsTheRequest) {
    Make();
    Open();
    Acquisition a;
    a.samples = 100000;  // one second
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.ProcessPending();
    pump.AdvanceBy(50ms);
    EXPECT_TRUE(board->Running());
    EXPECT_EQ(VantrelLibrary::StopRequest(SR()), 0);
    EXPECT_FALSE(board->Running());
    EXPECT_EQ(board->cancels, 1);
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "RequestDone"}));
    // The partial block is not a buffer.
    std::vector<std::int32_t> out(10);
    std::int16_t index = 0;
    std::int32_t n = 10;
    EXPECT_EQ(
        SR().BufferToArray(index, 0, n, std::span<std::int32_t>(out), 3, 0.0f, 0.0f).ToInt32(), 0);
    // Stopping again with nothing running raises nothing.
    EXPECT_EQ(VantrelLibrary::StopRequest(SR()), 0);
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names().size(), 2u);
}

TEST_F(AcquisitionTest, ReleaseCancelsClosesTheDeviceAndRaisesNothingMore) {
    Make();
    Open();
    Acquisition a;
    a.samples = 100000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.ProcessPending();
    pump.AdvanceBy(20ms);
    VantrelLibrary::ReleaseDriver(SR());
    EXPECT_FALSE(board->Running());
    EXPECT_EQ(board->closes, 1);
    EXPECT_EQ(SR().GetProperty(SrId::Req_DLL_name).AsString(), "");
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted"}));
    EXPECT_EQ(pump.PendingCount(), 0u);
}

TEST_F(AcquisitionTest, ABufferOverflowIsADataOverrunThenTheEnd) {
    // A board whose buffer cannot grow beyond 1024 bytes (512 samples; 10 ms at 100 kHz over 2
    // channels is 2000).
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.bufferBytes = 1024;
    setup.maxBufferBytes = 1024;
    Make(setup);
    Open();
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
    a.samples = 10000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "DataOverrun", "RequestDone"}));
    EXPECT_FALSE(board->Running());
    EXPECT_EQ(diagnostics.str(),
              "nulbase: /dev/comedi0: the kernel buffer holds at most 1024 bytes of the 40000 "
              "wanted: an event loop held up may lose data\n"
              "nulbase: /dev/comedi0: data lost after 512 of 20000 samples: the buffer "
              "overflowed\n");
    // The board is free for the next run.
    events.Clear();
    a.samples = 100;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
}

TEST_F(AcquisitionTest, TheKernelBufferHoldsMoreThanASecondOfDataOrTheWholeBlock) {
    // Bytes of 16-bit samples: a second and a quarter at the rate, or the block if that is
    // less, in whole pages of 4096; a buffer that holds that already is left as it is. On the
    // kernel: 2 MiB at first, at most 20 MiB; 2 channels at 100 kHz grew 64 KiB to 503,808
    // bytes, and a stall of a second lost nothing.
    struct Case {
        std::size_t before;
        std::int16_t channels;
        float frequency, samples;
        std::size_t after;
    };
    const Case cases[] = {
        {65536, 2, 100000.0f, 200000.0f, 503808},      // 1.25 s: 500,000 bytes
        {65536, 1, 1000.0f, 100.0f, 65536},            // the block, 200 bytes, fits
        {4096, 2, 100000.0f, 10000.0f, 40960},         // the block: 40,000 bytes
        {2097152, 8, 200000.0f, 2000000.0f, 4001792},  // 1.25 s: 4,000,000 bytes
        {2097152, 2, 100000.0f, 1000.0f, 2097152},     // larger already
        {65536, 16, 62500.0f, 1000000.0f, 2502656},    // 16 entries of 8 channels
    };
    for (const Case& c : cases) {
        ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
        setup.bufferBytes = c.before;
        Make(setup);
        Open();
        Acquisition a;
        a.list.clear();
        for (std::int16_t i = 0; i < c.channels; ++i) {
            a.list.push_back({static_cast<std::int16_t>(i % 8), -1.0f, 0});
        }
        a.frequency = c.frequency;
        a.samples = c.samples;
        ASSERT_EQ(Acquire(a), 0) << ResultText();
        EXPECT_EQ(board->BufferBytes(), c.after) << c.channels << " x " << c.frequency;
        EXPECT_EQ(diagnostics.str(), "");
        driver.reset();
    }
}

TEST_F(AcquisitionTest, ABufferThatCannotGrowEnoughTakesItsMaximumAndSaysSo) {
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.bufferBytes = 65536;
    setup.maxBufferBytes = 262144;
    Make(setup);
    Open();
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
    a.samples = 100000;  // 400,000 bytes: a second, all of the block
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    EXPECT_EQ(board->BufferBytes(), 262144u);
    EXPECT_EQ(diagnostics.str(),
              "nulbase: /dev/comedi0: the kernel buffer holds at most 262144 bytes of the 400000 "
              "wanted: an event loop held up may lose data\n");
}

namespace {
// Starts the next block from inside RequestDone, as Continuous does.
class Rerun final : public VnsrLib::VantrelSREvents {
  public:
    explicit Rerun(ComediFixture& f) : f_(f) {}
    void RequestStarted() override { ++started; }
    void RequestDone() override {
        if (++done < 3) {
            results.push_back(f_.Acquire(f_.built));
        }
    }
    void BufferReady(std::int16_t&) override { ++buffers; }
    void DataOverrun() override {}
    int started = 0, done = 0, buffers = 0;
    std::vector<std::int32_t> results;

  private:
    ComediFixture& f_;
};
}  // namespace

TEST_F(AcquisitionTest, TheNextBlockStartsFromInsideRequestDone) {
    Make();
    Open();
    Rerun rerun(*this);
    SR().SetEventSink(&rerun);
    Acquisition a;
    a.samples = 100;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(rerun.results, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(rerun.started, 3);
    EXPECT_EQ(rerun.buffers, 3);
    EXPECT_EQ(board->started.size(), 3u);
}

TEST_F(AcquisitionTest, AnExternalTriggerDelaysTheBlock) {
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.externalSources = true;
    setup.triggerAfterNs = 50'000'000;
    setup.uptimeNs = 1'000'000'000;
    Make(setup);
    Open();
    Acquisition a;
    a.triggerPolarity = 1;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    ASSERT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
    // The last scan 60 ms after the start, handed over on the 64 ms tick, read at the 70 ms poll.
    EXPECT_EQ(events.Times()[1], 70ms);
}

TEST_F(AcquisitionTest, WithoutNotificationTheBlockEndsWithoutBufferReady) {
    Make();
    Open();
    Build(Acquisition{});
    SR().SetProperty(SrId::BufferNotify, Value(std::int16_t{0}));
    Refresh();
    ASSERT_EQ(ResultCode(), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "RequestDone"}));
}

TEST_F(AcquisitionTest, TheDriverGoingAwayWhileRunningLeavesNothingBehind) {
    Make();
    Open();
    Acquisition a;
    a.samples = 100000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.AdvanceBy(5ms);
    ComediFake::FakeBoard* b = board;
    driver.reset();
    EXPECT_FALSE(b->Running());
    EXPECT_EQ(b->closes, 1);
    EXPECT_EQ(pump.PendingCount(), 0u);
}

TEST_F(AcquisitionTest, ReleasingWithoutARunClosesTheDeviceFileOnce) {
    Make();
    Open();
    VantrelLibrary::ReleaseDriver(SR());
    VantrelLibrary::ReleaseDriver(SR());
    EXPECT_EQ(board->closes, 1);
    EXPECT_EQ(board->cancels, 0);
}

TEST_F(AcquisitionTest, AReadThatFailsOtherwiseEndsTheRequestAndSaysWhy) {
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.unplugAfterNs = 5'000'000;  // the board goes away 5 ms into the block
    Make(setup);
    Open();
    Acquisition a;
    a.samples = 100000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "RequestDone"}));
    EXPECT_EQ(diagnostics.str(),
              "nulbase: /dev/comedi0: the command ended after 0 of 100000 samples: No such "
              "device\n");
    EXPECT_FALSE(board->Running());
}

TEST_F(AcquisitionTest, ABoardWithLongSamplesIsReadAsLsamplT) {
    // A 24-bit converter (maxdata 16777215) flagged SDF_LSAMPL streams 32-bit samples. In
    // comedi_test's arithmetic the square wave's -1 V at +/-10 V is code 8388607 - 838860 =
    // 7549747 (counts 7549747 - 8388608), +1 V 8388607 + 838860; 0 V is 8388607 (count -1).
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.subdevices[0].flags |= ComediBackend::SubdeviceFlag::LSampl;
    setup.subdevices[0].maxdata = 0xFFFFFF;
    setup.uptimeNs = 1'000'000'000;  // the start of a period: the square wave's low half
    Make(setup);
    Open();
    Acquisition a;
    a.list = {{1, -1.0f, 0}, {2, -1.0f, 0}};
    a.samples = 100;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    ASSERT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
    Fetch();
    EXPECT_EQ(counts(0, 0), 7549747 - 8388608);
    EXPECT_DOUBLE_EQ(volts(0, 0), -10.0 + 20.0 * 7549747.0 / 16777215.0);
    EXPECT_EQ(counts(1, 99), -1);
    EXPECT_FALSE(board->Running());
}

TEST_F(AcquisitionTest, AStreamThatEndsBeforeTheCountedBlockEndsTheRequestWithoutABuffer) {
    // A driver whose stream ends early: read() gives 0 (the end) after 300 of 1000 scans.
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.endsAfterScans = 300;
    Make(setup);
    Open();
    Acquisition a;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "RequestDone"}));
    EXPECT_EQ(diagnostics.str(),
              "nulbase: /dev/comedi0: the command ended after 300 of 1000 samples\n");
    EXPECT_FALSE(board->Running());
    EXPECT_EQ(pump.PendingCount(), 0u);
    std::vector<std::int32_t> out(10);
    std::int16_t index = 0;
    std::int32_t n = 10;
    EXPECT_EQ(
        SR().BufferToArray(index, 0, n, std::span<std::int32_t>(out), 3, 0.0f, 0.0f).ToInt32(), 0);
}
