// The library against the simulated board: open, validate, build, run, convert, reduce.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "component/DeterministicPump.h"
#include "component/VantrelEvents.h"
#include "library/BufferRetrieval.h"
#include "library/ChannelStatistics.h"
#include "library/DeviceAccess.h"
#include "library/RequestBuilders.h"
#include "simulator/SimulatedDriver.h"
#include "tests/support/RecordingHost.h"

using namespace VantrelLibrary;

namespace {

// Counts the events of a request and converts the samples when a buffer is ready. It keeps
// references, so the request object and both arrays must outlive the last event.
class BlockSink final : public VnsrLib::VantrelSREvents {
  public:
    explicit BlockSink(VnsrLib::VantrelSR& sr, VoltsArray& volts, CountsArray& counts)
        : sr_(sr), volts_(volts), counts_(counts) {}
    void RequestStarted() override { ++started; }
    void RequestDone() override { ++done; }
    void BufferReady(std::int16_t& index) override {
        // One call fills volts and counts from the same buffer, which is what lets the test
        // compare the two at the end.
        MyGetVantrelAIBuffer(sr_, index, volts_, counts_);
        ++buffers;
    }
    void DataOverrun() override { ++overruns; }
    int started = 0, done = 0, buffers = 0, overruns = 0;

  private:
    VnsrLib::VantrelSR& sr_;
    VoltsArray& volts_;
    CountsArray& counts_;
};

}  // namespace

TEST(LibraryOnBoard, ABufferedRequestOfChannels0And14GivesTheBoardsSignals) {
    // Declared first because the host and the driver both use it: locals are destroyed in reverse
    // order, so the pump outlives them.
    VnsrLib::DeterministicPump pump;
    TestSupport::RecordingHost host(&pump);
    TrxSim::SimulatedDriver driver(pump);
    DeviceSession session;
    session.ServiceRequest = &driver.ServiceRequest();
    session.DeviceDescriptor = &driver.DeviceDescriptor();
    session.DriverName = "TRX5520";
    session.DeviceNumber = 0;
    OpenAndValidateDevice(session, host);
    ASSERT_TRUE(host.messages.empty());
    VnsrLib::VantrelSR& sr = *session.ServiceRequest;

    // Analog output 0 at code 49152 on +/-10 V: 5 V on the loopback to channel 14.
    const std::int16_t none = 0;
    // The one zero serves as both transfer choice and input mode.
    SetupSingleValue(sr, *session.DeviceDescriptor, 0, VnsrLib::SubsystemCode::AnalogOutput, 0,
                     -1.0f, none, none);
    // The 65536 codes span 20 V, so 49152 / 65536 x 20 - 10 = 5 V.
    sr.SetProperty(VnsrLib::SrId::IoValue, VnsrLib::Value(49152.0));
    sr.Refresh();
    ASSERT_EQ(CheckLastResult(sr), 0);

    std::vector<std::int16_t> channels{0, 14};
    const std::vector<float> gains{-1.0f, -1.0f};
    const std::vector<std::int16_t> modes{0, 0};
    session.Frequency = 100000.0f;
    session.Samples = 5000;
    VoltsArray volts(2, session.Samples);
    CountsArray counts(2, session.Samples);
    BlockSink sink(sr, volts, counts);
    // The sink must be in place before the pump runs, or no samples would reach the arrays.
    sr.SetEventSink(&sink);
    SetupBufferedInput(sr, *session.DeviceDescriptor, 0, VnsrLib::SubsystemCode::AnalogInput,
                       channels, gains, session.Frequency, static_cast<float>(session.Samples), 2,
                       1, TransferChoice::Dma, modes);
    sr.Refresh();
    std::string text;
    ASSERT_EQ(GetResult(sr, text), 0) << text;
    EXPECT_EQ(sink.started, 0);  // events come only from the pump
    pump.RunUntilIdle();
    EXPECT_EQ(sink.started, 1);
    EXPECT_EQ(sink.buffers, 1);
    EXPECT_EQ(sink.done, 1);
    EXPECT_EQ(sink.overruns, 0);

    // The first argument is the position in the channel list, not the channel number: 0 is channel
    // 0 and 1 is channel 14.
    const ChannelStats sine = VoltsStatistics(0, volts, session);
    EXPECT_NEAR(sine.Average, 0.0, 0.01);
    // A sine of 5 V amplitude has an RMS of 5 / sqrt(2), about 3.536 V, and swings 10 V from peak
    // to peak.
    EXPECT_NEAR(sine.Rms, 5.0 / std::sqrt(2.0), 0.01);
    EXPECT_NEAR(sine.PeakToPeak, 10.0, 0.01);
    const ChannelStats loop = VoltsStatistics(1, volts, session);
    EXPECT_NEAR(loop.Average, 5.0, 0.002);
    // One code is 20 / 65536 V, about 0.0003 V, so the limit leaves a constant signal room for
    // some 16 codes.
    EXPECT_LT(loop.PeakToPeak, 0.005);
    // Counts and volts are the same samples on the +/-10 V range.
    const ChannelStats loopCounts = CountsStatistics(1, counts, session);
    EXPECT_NEAR(loopCounts.Average * 10.0 / 32768.0, loop.Average, 1e-9);
    ReleaseDriver(sr);
    EXPECT_EQ(sr.GetProperty(VnsrLib::SrId::Req_DLL_name).AsString(), "");
}
