// Running a buffered acquisition: pacing, trigger, FIFO, stop and release, and the events.

#include "tests/simulator/SimBoardFixture.h"

namespace SimTest {
namespace {

using namespace std::chrono_literals;
using Names = std::vector<std::string>;

// Runs buffered acquisitions on the simulated board and checks which events arrive, in what order
// and at what board time. A test writes the request as properties, Refresh carries it out, and the
// events wait until the test moves the pump. The pump's clock runs on through a whole test, so
// loops that share the fixture's board clear the log and measure from the time of their own start.
// SetUp opens the driver and initialises the device, which the requests need first.
class Acquiring : public SimBoard {
  protected:
    void SetUp() override { ASSERT_EQ(OpenAndInit(), 0); }
};

TEST_F(Acquiring, EventsArriveThroughThePumpInOrder) {
    Acquisition a;  // 1000 samples at 10 kHz: 100 ms
    Start(a);
    EXPECT_TRUE(log.events.empty());  // nothing inside Refresh
    // Delivers what is due now without moving the clock, which is why RequestStarted carries 0 ms.
    pump.ProcessPending();
    EXPECT_EQ(log.Names(), Names{"RequestStarted"});
    EXPECT_EQ(log.events[0].at, 0ms);
    // Stops 1 ms short of the block's end, to show that BufferReady does not come early.
    pump.AdvanceBy(99ms);
    EXPECT_EQ(log.Names(), Names{"RequestStarted"});
    pump.RunUntilIdle();
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "BufferReady", "RequestDone"}));
    EXPECT_EQ(log.events[1].at, 100ms);
    EXPECT_EQ(log.events[1].index, 0);
    // Both closing events fall at the same 100 ms, so only their order of delivery tells them
    // apart.
    EXPECT_EQ(log.events[2].at, 100ms);
    for (const Delivered& e : log.events) {
        EXPECT_FALSE(e.insideRefresh) << e.name;
    }
}

TEST_F(Acquiring, RateQuantisesToWholeTics) {
    // The base runs at 10^7 tics a second: 10^7 / 30000 = 333.33, which rounds to 333.
    const auto tics = sr.SecondsToTics(VnsrLib::TicsBase, 1.0f / 30000.0f);
    EXPECT_EQ(tics, Value(std::int32_t{333}));

    Acquisition a;
    a.frequency = 30000.0f;
    a.samples = 3000;
    Start(a);
    EXPECT_EQ(sr.GetProperty(SrId::RatePeriod), Value(std::int32_t{333}));
    pump.RunUntilIdle();
    // 3000 scans at 10^7/333 Hz (30,030.03 Hz) take 3000 x 33.3 us.
    ASSERT_NE(log.Find("BufferReady"), nullptr);
    // A tic is 100 ns, so the block ends at 99,900,000 ns. Pacing by the requested 30 kHz would
    // give 100 ms instead.
    EXPECT_EQ(log.Find("BufferReady")->at, Clock{3000LL * 333 * 100});
}

TEST_F(Acquiring, HalfATicRoundsToTheEvenTic) {
    // 256 Hz is a period of 39062.5 tics: the board paces 39062, so 10 scans take 39.062 ms.
    Acquisition a;
    a.frequency = 256.0f;
    a.samples = 10;
    Start(a);
    EXPECT_EQ(sr.GetProperty(SrId::RatePeriod), Value(std::int32_t{39062}));
    pump.RunUntilIdle();
    ASSERT_NE(log.Find("BufferReady"), nullptr);
    // 10 x 39062 x 100 ns. Rounding the half up to 39063 would end the block 1000 ns later, at
    // 39,063,000.
    EXPECT_EQ(log.Find("BufferReady")->at, Clock{39'062'000});
}

TEST_F(Acquiring, ExternalClockPacesScansAtTenKilohertz) {
    struct Case {
        float frequency;
        std::size_t channels;
    };
    // The rates and channel counts differ widely, yet each case must take the same time.
    for (const Case c : {Case{1000.0f, 1}, Case{250000.0f, 2}, Case{5.0f, 16}}) {
        SCOPED_TRACE(c.frequency);
        log.events.clear();
        Acquisition a;
        a.list.assign(c.channels, ListEntry{});
        a.frequency = c.frequency;  // written, and ignored under the external clock
        a.samples = 500;
        a.externalClock = true;
        const Clock started = pump.Now();
        Start(a);
        pump.RunUntilIdle();
        ASSERT_NE(log.Find("BufferReady"), nullptr);
        // One clock pulse converts a whole scan, so 16 channels take as long as one: 500 scans x
        // 100 us = 50 ms.
        EXPECT_EQ(log.Find("BufferReady")->at - started, 500 * 100us);
    }
}

TEST_F(Acquiring, ExternalTriggerDelaysTheStartToTheChosenEdge) {
    // The trigger's pulses rise every 100 ms from board time 0 and fall 10 ms later.
    struct Case {
        Clock armedAt;
        std::int16_t polarity;
        Clock firstConversion;
    };
    // Polarity 0 waits for the rising edge, 1 for the falling one. An edge at the very moment of
    // arming does not count: armed at 100 ms, the start waits for 200 ms. Armed at 105 ms the
    // pulse is already high, so its fall at 110 ms comes first.
    const Case cases[] = {
        {0ms, 0, 100ms},  {0ms, 1, 10ms},    {50ms, 0, 100ms},
        {50ms, 1, 110ms}, {100ms, 0, 200ms}, {105ms, 1, 110ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.armedAt.count() << " ns, polarity " << c.polarity);
        // The pulses are tied to board time 0, so each case needs a new pump and board. On a
        // shared clock the arming times would no longer hold.
        VnsrLib::DeterministicPump p;
        bool inside = false;
        EventLog events(p, inside);
        TrxSim::SimulatedDriver board(p);
        auto& s = board.ServiceRequest();
        s.SetEventSink(&events);
        p.AdvanceBy(c.armedAt);
        s.SetProperty(SrId::Req_DLL_name, Value("TRX5520"));
        Acquisition a;  // 100 samples at 10 kHz: 10 ms
        a.samples = 100;
        a.trigger = true;
        a.polarity = c.polarity;
        SimTest::WriteAcquisition(s, a);
        s.Refresh();
        ASSERT_EQ(s.GetProperty(SrId::ResultCode), Value(std::int32_t{0}));
        p.ProcessPending();
        ASSERT_EQ(events.Names(), Names{"RequestStarted"});  // armed at once
        // RequestStarted marks the arming, not the first conversion.
        EXPECT_EQ(events.events[0].at, c.armedAt);
        p.RunUntilIdle();
        ASSERT_NE(events.Find("BufferReady"), nullptr);
        // 100 samples at 10 kHz add 10 ms to the edge: armed at 50 ms for the falling edge, the
        // block ends at 120 ms.
        EXPECT_EQ(events.Find("BufferReady")->at, c.firstConversion + 10ms);
    }
}

TEST_F(Acquiring, TransferThatCannotKeepUpOverflowsTheFifo) {
    struct Case {
        const char* what;
        std::int16_t mode;
        float frequency;
        std::size_t channels;
        // Per channel: at 62500 Hz, 10000 samples last 160 ms whatever the number of channels.
        std::int32_t samples;
        bool overrun;
        Clock end;  // of the block, or when the FIFO filled
    };
    // The load is frequency times channels. 62500 x 4 is exactly the 250,000/s that interrupt
    // transfer moves, and a load equal to the limit does not overrun. Polled transfer moves
    // 20,000/s, so 25,000/s gains 5,000/s on it and fills the 1024 places in 204.8 ms. DMA keeps
    // up with 125000 x 8 = 1,000,000/s.
    const Case cases[] = {
        // 400,000/s against 250,000/s: 1024 samples fill in 1024 / 150,000 s.
        {"interrupt, above", VnsrLib::ModeCode::Interrupt, 400000.0f, 1, 10000, true,
         Clock{6826667}},
        {"interrupt, at the limit", VnsrLib::ModeCode::Interrupt, 62500.0f, 4, 10000, false, 160ms},
        // A short block fits the FIFO and drains at the transfer's rate: 1000 / 250,000 s.
        {"interrupt, short block", VnsrLib::ModeCode::Interrupt, 400000.0f, 1, 1000, false, 4ms},
        {"polled, above", VnsrLib::ModeCode::Polled, 25000.0f, 1, 10000, true, 204800us},
        {"polled, at the limit", VnsrLib::ModeCode::Polled, 10000.0f, 2, 5000, false, 500ms},
        {"DMA, at the converter's limit", VnsrLib::ModeCode::Dma, 125000.0f, 8, 10000, false, 80ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.events.clear();
        Acquisition a;
        a.mode = c.mode;
        a.frequency = c.frequency;
        a.list.assign(c.channels, ListEntry{});
        a.samples = c.samples;
        const Clock started = pump.Now();
        Start(a);
        pump.RunUntilIdle();
        if (c.overrun) {
            // DataOverrun takes the place of BufferReady, and RequestDone still closes the
            // request.
            EXPECT_EQ(log.Names(), (Names{"RequestStarted", "DataOverrun", "RequestDone"}));
            ASSERT_NE(log.Find("DataOverrun"), nullptr);
            EXPECT_EQ(log.Find("DataOverrun")->at - started, c.end);
            EXPECT_TRUE(FetchCounts(sr, 1).empty());  // the data are lost
        } else {
            EXPECT_EQ(log.Names(), (Names{"RequestStarted", "BufferReady", "RequestDone"}));
            ASSERT_NE(log.Find("BufferReady"), nullptr);
            EXPECT_EQ(log.Find("BufferReady")->at - started, c.end);
        }
    }
}

TEST_F(Acquiring, StopEndsTheRequestWithoutABuffer) {
    Start(Acquisition{});
    pump.AdvanceBy(40ms);
    // Set only writes the property; the Refresh after it carries out the stop.
    Set(SrId::Operation, VnsrLib::OperationCode::Stop);
    Refresh();
    EXPECT_EQ(ResultCode(), 0);
    EXPECT_EQ(log.Names(), Names{"RequestStarted"});  // RequestDone waits for the pump
    pump.RunUntilIdle();
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "RequestDone"}));
    // The block would have ended at 100 ms. The stop ends the request at the time it was made.
    EXPECT_EQ(log.events[1].at, 40ms);

    // Nothing runs now: a stop succeeds and raises nothing.
    Refresh();
    // Operation still holds Stop, so the Refresh above asked for a second one.
    EXPECT_EQ(ResultCode(), 0);
    pump.RunUntilIdle();
    EXPECT_EQ(log.events.size(), 2u);
}

TEST_F(Acquiring, StopWhileWaitingForTheTriggerEndsTheRequest) {
    Acquisition a;
    a.trigger = true;
    Start(a);
    pump.AdvanceBy(50ms);  // the rising edge comes at 100 ms
    Set(SrId::Operation, VnsrLib::OperationCode::Stop);
    Refresh();
    pump.RunUntilIdle();
    // The request ends with no block, and the trigger's edge at 100 ms no longer starts one.
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "RequestDone"}));
}

TEST_F(Acquiring, ReleasingTheDriverEndsTheRequestSilently) {
    struct Case {
        const char* what;
        Clock runFor;
    };
    for (const Case c : {Case{"before RequestStarted is delivered", 0ms}, Case{"midway", 50ms}}) {
        SCOPED_TRACE(c.what);
        log.events.clear();
        // The case before released the driver, so it has to be opened again here.
        ASSERT_EQ(OpenAndInit(), 0);
        Start(Acquisition{});
        // At 0 ms the pump is left alone, so RequestStarted is still queued when the driver goes
        // and must never arrive. At 50 ms it has arrived, and only the later events are withdrawn.
        if (c.runFor > 0ms) {
            pump.AdvanceBy(c.runFor);
        }
        const std::size_t before = log.events.size();
        Set(SrId::BufferCount, 0);
        sr.SetProperty(SrId::Req_DLL_name, Value(""));
        EXPECT_EQ(sr.GetProperty(SrId::Req_DLL_name), Value(""));
        pump.RunUntilIdle();
        EXPECT_EQ(log.events.size(), before);
        // The events are taken out of the pump, not just kept from the sink.
        EXPECT_EQ(pump.PendingCount(), 0u);
    }
}

// The host's BufferReady handler releases the driver, as the window's exit path does.
class ReleasingSink final : public VnsrLib::VantrelSREvents {
  public:
    // Keeps references only: the board and the log must outlive the sink.
    ReleasingSink(VnsrLib::VantrelSR& sr, EventLog& log) : sr_(sr), log_(log) {}
    void RequestStarted() override { log_.RequestStarted(); }
    void RequestDone() override { log_.RequestDone(); }
    void BufferReady(std::int16_t& index) override {
        // Logged before the release, so the test can see that the handler was reached.
        log_.BufferReady(index);
        sr_.SetProperty(SrId::Req_DLL_name, Value(""));
    }
    void DataOverrun() override { log_.DataOverrun(); }

  private:
    VnsrLib::VantrelSR& sr_;
    EventLog& log_;
};

TEST_F(Acquiring, ReleaseInsideBufferReadyWithdrawsRequestDone) {
    ReleasingSink sink(sr, log);
    sr.SetEventSink(&sink);
    Start(Acquisition{});
    pump.RunUntilIdle();
    // RequestDone was due at the same moment as BufferReady, and the release inside the handler
    // still stops it.
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "BufferReady"}));
    EXPECT_EQ(pump.PendingCount(), 0u);
    EXPECT_TRUE(FetchCounts(sr, 1000).empty());  // the buffer went with the driver
}

TEST_F(Acquiring, SecondStartWhileRunningIsBusy) {
    Start(Acquisition{});
    Acquisition other;
    // Channel 3 gives a steady level, easy to tell from the sine on channel 0 if the refused
    // request leaked into the running one.
    other.list = {{3, -1.0f, 0}};
    WriteAcquisition(other);
    Refresh();
    EXPECT_EQ(ResultCode(), 207);
    EXPECT_EQ(ResultText(),
              "The analog input is busy with a running acquisition; stop it before starting "
              "another.");
    // The running request goes on with its own copy of the request: channel 0's sine.
    pump.RunUntilIdle();
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "BufferReady", "RequestDone"}));
    // A steady level would have a peak-to-peak value near zero; more than 9 V can only be the
    // sine.
    EXPECT_GT(StatsOf(FetchBuffer().volts, 1, 0).peakToPeak, 9.0);  // not channel 3's level
    // Once it has ended the board takes the next start.
    Refresh();
    // The properties still hold the refused request, so the same Refresh that gave 207 now starts
    // it.
    EXPECT_EQ(ResultCode(), 0);
}

// Restarts the acquisition from inside an event handler, as a continuous re-run does.
class RestartingSink final : public VnsrLib::VantrelSREvents {
  public:
    RestartingSink(VnsrLib::VantrelSR& sr, EventLog& log, std::string on)
        : sr_(sr), log_(log), on_(std::move(on)) {}
    void RequestStarted() override { log_.RequestStarted(); }
    void RequestDone() override {
        log_.RequestDone();
        Restart("RequestDone");
    }
    void BufferReady(std::int16_t& index) override {
        log_.BufferReady(index);
        Restart("BufferReady");
    }
    void DataOverrun() override { log_.DataOverrun(); }
    // Result codes of the restarts made, at most one because Restart acts only while this is
    // empty.
    std::vector<std::int32_t> results;

  private:
    VnsrLib::VantrelSR& sr_;
    EventLog& log_;
    std::string on_;

    void Restart(const std::string& event) {
        // Restarts once only. Without the empty check each RequestDone would start another block,
        // and RunUntilIdle would not come to an end.
        if (event == on_ && results.empty()) {
            sr_.Refresh();
            // Read straight after Refresh, while the code still belongs to this restart; -1 stands
            // for a result that is not a number.
            results.push_back(sr_.GetProperty(SrId::ResultCode).ToInt32().value_or(-1));
        }
    }
};

TEST_F(Acquiring, ARequestHoldsTheBoardUntilItsRequestDoneIsDelivered) {
    struct Case {
        const char* restartOn;
        std::int32_t result;
        Names events;
    };
    // At BufferReady the request still waits for its RequestDone, so the restart is refused with
    // 207 and the first run finishes as usual. At RequestDone the board is free, and a full second
    // set of events follows.
    const Case cases[] = {
        {"BufferReady", 207, {"RequestStarted", "BufferReady", "RequestDone"}},
        {"RequestDone",
         0,
         {"RequestStarted", "BufferReady", "RequestDone", "RequestStarted", "BufferReady",
          "RequestDone"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.restartOn);
        log.events.clear();
        RestartingSink sink(sr, log, c.restartOn);
        sr.SetEventSink(&sink);
        Start(Acquisition{});
        pump.RunUntilIdle();
        EXPECT_EQ(sink.results, std::vector<std::int32_t>{c.result});
        EXPECT_EQ(log.Names(), c.events);
        // The sink dies at the end of this pass, so the board must be pointed back at the
        // fixture's log first.
        sr.SetEventSink(&log);
    }
}

TEST_F(Acquiring, SingleValuesRunAtOnceDuringAnAcquisition) {
    Acquisition a;
    a.list = {{14, -1.0f, 0}};
    a.samples = 1000;  // 100 ms
    a.zeroCorrection = true;
    Start(a);
    pump.AdvanceBy(50ms);
    // Codes run from 0 to 65535 over 20 V: 49152 / 65536 x 20 - 10 = 5 V.
    ASSERT_EQ(SetOutput(0, 49152.0), 0);  // 5 V at +/-10 V, halfway through the block
    ASSERT_EQ(WritePort(1, 0x3C), 0);
    EXPECT_EQ(ReadPort(1), 0x3C);
    // An analog input value would need the converter the acquisition holds.
    WriteSingleValue(VnsrLib::SubsystemCode::AnalogInput, 3, 0);
    Refresh();
    // Refused with the same code as a second start, while the output and the port went through.
    EXPECT_EQ(ResultCode(), 207);

    pump.RunUntilIdle();
    const Block b = FetchBuffer(1000);  // the single values rewrote BufferSamples
    ASSERT_EQ(b.volts.size(), 1000u);
    // The loopback channel shows the step where the output changed.
    std::vector<double> before(b.volts.begin(), b.volts.begin() + 499);
    // The step at 50 ms falls at sample 500. Samples 499 and 500 are in neither half, so the means
    // do not depend on which side of the step they were taken.
    std::vector<double> after(b.volts.begin() + 501, b.volts.end());
    EXPECT_NEAR(StatsOf(before, 1, 0).mean, 0.0, 0.002);
    EXPECT_NEAR(StatsOf(after, 1, 0).mean, 5.0, 0.002);
}

TEST_F(Acquiring, InitialisingTheDeviceLeavesARunningAcquisitionAlone) {
    Start(Acquisition{});
    // Opening and initialising again must neither end the running request nor drop its queued
    // events.
    EXPECT_EQ(OpenAndInit(), 0);
    pump.RunUntilIdle();
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "BufferReady", "RequestDone"}));
}

TEST_F(Acquiring, WithoutBufferNotifyTheBlockEndsWithoutBufferReady) {
    WriteAcquisition(Acquisition{});
    // Written after WriteAcquisition, so that this is the value Refresh finds.
    Set(SrId::BufferNotify, 0);
    Refresh();
    ASSERT_EQ(ResultCode(), 0);
    pump.RunUntilIdle();
    // The block still runs to its end and closes with RequestDone; only the notice of the buffer
    // is left out.
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "RequestDone"}));
}

TEST_F(Acquiring, AcceptsNumbersInAnyWireType) {
    WriteAcquisition(Acquisition{});
    // The same values in other numeric types than the map gives.
    sr.SetProperty(SrId::ChannelCount, Value(std::int32_t{1}));
    // 1000 tics of 100 ns are the 10 kHz of the default acquisition, here sent as a double.
    sr.SetProperty(SrId::RatePeriod, Value(1000.0));
    sr.SetProperty(SrId::BufferSamples, Value(std::int32_t{1000}));
    sr.SetProperty(SrId::Subsystem, Value(1.0f));
    sr.SetProperty(SrId::RequestStyle, Value(std::int32_t{0}));
    Refresh();
    EXPECT_EQ(ResultCode(), 0) << ResultText();
    // Written as a double and read back as a 32-bit integer: the board returns its own type, not
    // the caller's. Subsystem, written as a float, does the same.
    EXPECT_EQ(sr.GetProperty(SrId::RatePeriod), Value(std::int32_t{1000}));
    EXPECT_EQ(sr.GetProperty(SrId::Subsystem), Value(std::int32_t{1}));
    pump.RunUntilIdle();
    EXPECT_EQ(log.Names(), (Names{"RequestStarted", "BufferReady", "RequestDone"}));
}

TEST(AcquiringScaled, TimingScaleStretchesBoardTime) {
    VnsrLib::DeterministicPump pump;
    TrxSim::SimConfig config;
    // A factor on the time the pump sees, so a value below 1 makes the board run faster.
    config.timingScale = 0.25;
    TrxSim::SimulatedDriver board(pump, config);
    bool inside = false;
    EventLog events(pump, inside);
    auto& sr = board.ServiceRequest();
    sr.SetEventSink(&events);
    sr.SetProperty(SrId::Req_DLL_name, Value("TRX5520"));
    auto set = [&](VnsrLib::DispatchId id, std::int16_t v) { sr.SetProperty(id, Value(v)); };
    set(SrId::DeviceNumber, 0);
    set(SrId::Subsystem, VnsrLib::SubsystemCode::AnalogInput);
    set(SrId::Mode, VnsrLib::ModeCode::Dma);
    set(SrId::Operation, VnsrLib::OperationCode::Start);
    set(SrId::TimingEventKind, VnsrLib::TimingEvent::InternalRate);
    sr.SetProperty(SrId::RatePeriod, Value(std::int32_t{1000}));  // 10 kHz
    set(SrId::StartEventKind, VnsrLib::StartEvent::OnCommand);
    set(SrId::StopEventKind, VnsrLib::StopEvent::BufferedInput);
    set(SrId::ChannelCount, 1);
    sr.SetProperty(SrId::BufferSamples, Value(1000.0f));
    set(SrId::BufferCount, 1);
    set(SrId::BufferNotify, 1);
    set(SrId::RequestStyle, VnsrLib::RequestStyleCode::Buffered);
    sr.Refresh();
    ASSERT_EQ(sr.GetProperty(SrId::ResultCode), Value(std::int32_t{0}));
    pump.RunUntilIdle();
    ASSERT_NE(events.Find("BufferReady"), nullptr);
    // 1000 samples x 100 us = 100 ms, times 0.25.
    EXPECT_EQ(events.Find("BufferReady")->at, 25ms);  // 100 ms of board time
}

class InjectedOverrun : public SimBoard {
  protected:
    // Static because its result is passed to the base constructor, before this object's own
    // members exist.
    static TrxSim::SimConfig Config() {
        TrxSim::SimConfig c;
        // Two blocks fill normally and the third loses its data.
        c.overrunAfterBlocks = 2;
        return c;
    }
    InjectedOverrun() : SimBoard(Config()) {}
    void SetUp() override { ASSERT_EQ(OpenAndInit(), 0); }
};

TEST_F(InjectedOverrun, TheBlockAfterNFilledBlocksLosesItsData) {
    std::vector<Names> runs;
    for (int run = 0; run < 4; ++run) {
        log.events.clear();
        Start(Acquisition{});  // 1000 samples at 10 kHz
        pump.RunUntilIdle();
        runs.push_back(log.Names());
    }
    const Names filled{"RequestStarted", "BufferReady", "RequestDone"};
    const Names lost{"RequestStarted", "DataOverrun", "RequestDone"};
    // The fourth run fills again, so the fault hits one block and does not stay. The lost block
    // has only 1000 samples, fewer than the FIFO holds, and still ends in DataOverrun.
    EXPECT_EQ(runs, (std::vector<Names>{filled, filled, lost, filled}));
}

TEST_F(InjectedOverrun, TheStalledFifoFillsAfter1024Conversions) {
    // Uses up the two good blocks, so that the next start is the one that stalls.
    for (int run = 0; run < 2; ++run) {
        Start(Acquisition{});
        pump.RunUntilIdle();
    }
    log.events.clear();
    const Clock started = pump.Now();
    Acquisition a;
    a.samples = 2000;  // longer than the FIFO takes to fill
    Start(a);
    pump.RunUntilIdle();
    ASSERT_NE(log.Find("DataOverrun"), nullptr);
    // Nothing is drained during the stall, so the FIFO fills at the full sample rate, well before
    // the 200 ms the block would take.
    EXPECT_EQ(log.Find("DataOverrun")->at - started, 102400us);  // 1024 at 10 kHz
}

}  // namespace
}  // namespace SimTest
