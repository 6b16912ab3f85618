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
    Make();
    Open();
    Acquisition a;  // 1000 scans at 100 kHz: the last scan is converted 9.99 ms after the start
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    EXPECT_TRUE(events.names.empty());  // nothing inside Refresh
    pump.ProcessPending();
    EXPECT_EQ(events.names, Names({"RequestStarted"}));
    pump.AdvanceBy(9ms);
    EXPECT_EQ(events.names, Names({"RequestStarted"}));
    pump.RunUntilIdle();
    EXPECT_EQ(events.names, Names({"RequestStarted", "BufferReady", "RequestDone"}));
    EXPECT_FALSE(events.anyInsideRefresh);
    EXPECT_EQ(events.lastIndex, 0);
    // Read on the poll after the block is complete, and not later.
    EXPECT_GE(events.times[1], 9990us);
    EXPECT_LE(events.times[1], 9990us + ComediBackend::PollInterval);
    EXPECT_EQ(events.times[2], events.times[1]);
    EXPECT_TRUE(board->nonBlocking);
    EXPECT_FALSE(board->blockingReadWouldHang);
    EXPECT_FALSE(board->Running());
}

TEST_F(AcquisitionTest, TheBlockHoldsTheFakeBoardsWaveforms) {
    // One period (0.1 s) of the 1 V waveforms: a sawtooth on channel 0, a square wave on 1,
    // 0 V on 2, read at +/-10 V with 16 bits.
    Make();
    Open();
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}, {2, -1.0f, 0}};
    a.frequency = 100000.0f;
    a.samples = 10000.0f;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    ASSERT_EQ(events.names, Names({"RequestStarted", "BufferReady", "RequestDone"}));
    Fetch();
    session.Samples = 10000;
    using VantrelLibrary::CountsStatistics;
    using VantrelLibrary::VoltsStatistics;
    const auto saw = VoltsStatistics(0, volts, session);
    EXPECT_NEAR(saw.Average, 0.0, 1e-3);
    EXPECT_NEAR(saw.Rms, 1.0 / std::sqrt(3.0), 1e-3);
    EXPECT_NEAR(saw.PeakToPeak, 2.0, 1e-3);
    const auto square = VoltsStatistics(1, volts, session);
    EXPECT_NEAR(square.Average, 0.0, 1e-3);
    EXPECT_NEAR(square.Rms, 1.0, 1e-3);
    EXPECT_NEAR(square.PeakToPeak, 2.0, 1e-3);
    const auto flat = VoltsStatistics(2, volts, session);
    EXPECT_NEAR(flat.Average, 0.0, 20.0 / 65535.0);
    EXPECT_EQ(flat.PeakToPeak, 0.0);
    // Counts are signed around zero: 0 V is count 0 (give or take the half step of mid-scale),
    // -1 V about -3277 and +1 V about +3277 (65536 counts over 20 V).
    const auto flatCounts = CountsStatistics(2, counts, session);
    EXPECT_LE(std::fabs(flatCounts.Average), 1.0);
    EXPECT_NEAR(counts(1, 0), -3277, 1);
    EXPECT_NEAR(counts(1, 9999), 3277, 1);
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
    EXPECT_EQ(events.names, Names({"RequestStarted", "RequestDone"}));
    // The partial block is not a buffer.
    std::vector<std::int32_t> out(10);
    std::int16_t index = 0;
    std::int32_t n = 10;
    EXPECT_EQ(
        SR().BufferToArray(index, 0, n, std::span<std::int32_t>(out), 3, 0.0f, 0.0f).ToInt32(), 0);
    // Stopping again with nothing running raises nothing.
    EXPECT_EQ(VantrelLibrary::StopRequest(SR()), 0);
    pump.RunUntilIdle();
    EXPECT_EQ(events.names.size(), 2u);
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
    EXPECT_EQ(events.names, Names({"RequestStarted"}));
    EXPECT_EQ(pump.PendingCount(), 0u);
}

TEST_F(AcquisitionTest, ABufferOverflowIsADataOverrunThenTheEnd) {
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.bufferBytes = 1024;  // 512 samples: 10 ms at 100 kHz over 2 channels is 2000
    Make(setup);
    Open();
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
    a.samples = 10000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.names, Names({"RequestStarted", "DataOverrun", "RequestDone"}));
    EXPECT_FALSE(board->Running());
    EXPECT_EQ(diagnostics.str(),
              "nulbase: /dev/comedi0: data lost after 512 of 20000 samples: the buffer "
              "overflowed\n");
    // The board is free for the next run.
    events.names.clear();
    a.samples = 100;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.names, Names({"RequestStarted", "BufferReady", "RequestDone"}));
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
    Make(setup);
    Open();
    Acquisition a;
    a.triggerPolarity = 1;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    ASSERT_EQ(events.names, Names({"RequestStarted", "BufferReady", "RequestDone"}));
    EXPECT_GE(events.times[1], 50ms + 9990us);
    EXPECT_LE(events.times[1], 50ms + 9990us + ComediBackend::PollInterval);
}

TEST_F(AcquisitionTest, WithoutNotificationTheBlockEndsWithoutBufferReady) {
    Make();
    Open();
    Build(Acquisition{});
    SR().SetProperty(SrId::BufferNotify, Value(std::int16_t{0}));
    Refresh();
    ASSERT_EQ(ResultCode(), 0) << ResultText();
    pump.RunUntilIdle();
    EXPECT_EQ(events.names, Names({"RequestStarted", "RequestDone"}));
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
    EXPECT_EQ(events.names, Names({"RequestStarted", "RequestDone"}));
    EXPECT_EQ(diagnostics.str(),
              "nulbase: /dev/comedi0: the command ended after 0 of 100000 samples: No such "
              "device\n");
    EXPECT_FALSE(board->Running());
}

TEST_F(AcquisitionTest, ABoardWithLongSamplesIsReadAsLsamplT) {
    // A 24-bit converter (maxdata 16777215) flagged SDF_LSAMPL streams 32-bit samples. The square
    // wave's -1 V at +/-10 V is code round(9/20 x 16777215) = 7549747, so counts 7549747 - 8388608
    // and volts -10 + 20 x 7549747 / 16777215.
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.subdevices[0].flags |= ComediBackend::SubdeviceFlag::LSampl;
    setup.subdevices[0].maxdata = 0xFFFFFF;
    Make(setup);
    Open();
    Acquisition a;
    a.list = {{1, -1.0f, 0}, {2, -1.0f, 0}};
    a.samples = 100;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunUntilIdle();
    ASSERT_EQ(events.names, Names({"RequestStarted", "BufferReady", "RequestDone"}));
    Fetch();
    EXPECT_EQ(counts(0, 0), 7549747 - 8388608);
    EXPECT_DOUBLE_EQ(volts(0, 0), -10.0 + 20.0 * 7549747.0 / 16777215.0);
    EXPECT_EQ(counts(1, 99), 0);  // 0 V on channel 2: mid-scale, 8388608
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
    EXPECT_EQ(events.names, Names({"RequestStarted", "RequestDone"}));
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
