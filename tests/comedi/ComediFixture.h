#pragma once
// The Comedi backend on a fake board and the deterministic pump, driven through the boundary
// the way the program drives it: the library's builders write the request, then Refresh.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comedi/ComediDriver.h"
#include "component/DeterministicPump.h"
#include "component/DispatchIds.h"
#include "component/VantrelEvents.h"
#include "library/BufferRetrieval.h"
#include "library/DataArray.h"
#include "library/DeviceAccess.h"
#include "library/DeviceSession.h"
#include "library/RequestBuilders.h"
#include "tests/comedi/FakeComediBoard.h"
#include "tests/support/RecordingHost.h"

namespace ComediTest {

using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;

// Records each event with the pump time of its delivery and whether Refresh was running.
class EventLog final : public VnsrLib::VantrelSREvents {
  public:
    EventLog(const VnsrLib::EventPump& pump, const bool& insideRefresh)
        : pump_(pump), insideRefresh_(insideRefresh) {}

    void RequestStarted() override { Add("RequestStarted"); }
    void RequestDone() override { Add("RequestDone"); }
    void BufferReady(std::int16_t& index) override {
        Add("BufferReady");
        lastIndex = index;
    }
    void DataOverrun() override { Add("DataOverrun"); }

    std::vector<std::string> names;
    std::vector<VnsrLib::EventPump::Clock> times;
    std::int16_t lastIndex = -1;
    bool anyInsideRefresh = false;

  private:
    const VnsrLib::EventPump& pump_;
    const bool& insideRefresh_;

    void Add(const char* name) {
        names.push_back(name);
        times.push_back(pump_.Now());
        anyInsideRefresh = anyInsideRefresh || insideRefresh_;
    }
};

struct Entry {
    std::int16_t channel = 0;
    float gain = -1.0f;
    std::int16_t inputMode = 0;
};

// A buffered analog-input request as the acquisition window builds it.
struct Acquisition {
    std::vector<Entry> list{Entry{}};
    float frequency = 100000.0f;  // per channel
    float samples = 1000.0f;      // per channel
    std::int16_t transferChoice = VantrelLibrary::TransferChoice::Dma;
    std::optional<std::int16_t> triggerPolarity;
    bool externalClock = false;
    bool zeroCorrection = false;
};

inline constexpr const char* kDevice0 = "/dev/comedi0";

struct ComediFixture : testing::Test {
    VnsrLib::DeterministicPump pump;
    std::ostringstream diagnostics;
    ComediFake::FakeDevices* devices = nullptr;  // owned by the driver
    std::shared_ptr<ComediFake::FakeBoard> boardOwner;
    ComediFake::FakeBoard* board = nullptr;  // /dev/comedi0
    std::unique_ptr<ComediBackend::ComediDriver> driver;
    VantrelLibrary::DeviceSession session;
    TestSupport::RecordingHost host{&pump};
    bool insideRefresh = false;
    EventLog events{pump, insideRefresh};

    // A driver whose device 0 is a board of `setup`; with no setup, device 0 has no file.
    void Make(std::optional<ComediFake::FakeBoardSetup> setup = ComediFake::ComediTestSetup()) {
        auto d = std::make_unique<ComediFake::FakeDevices>(pump);
        devices = d.get();
        boardOwner = setup ? d->AddBoard(kDevice0, *setup) : nullptr;
        board = boardOwner.get();
        driver = std::make_unique<ComediBackend::ComediDriver>(pump, std::move(d), diagnostics);
        session.ServiceRequest = &SR();
        session.DeviceDescriptor = &driver->DeviceDescriptor();
        session.DriverName = "TRX5520";
        session.DeviceNumber = 0;
        SR().SetEventSink(&events);
    }

    VnsrLib::VantrelSR& SR() { return driver->ServiceRequest(); }

    // Start-up: opens the driver and initialises the device, as the window's start-up does.
    void Open(std::int16_t device = 0) {
        session.DeviceNumber = device;
        VantrelLibrary::OpenAndValidateDevice(session, host);
    }

    void Refresh() {
        insideRefresh = true;
        SR().Refresh();
        insideRefresh = false;
    }

    std::int32_t ResultCode() { return SR().GetProperty(SrId::ResultCode).ToInt32().value_or(-1); }
    std::string ResultText() { return SR().GetProperty(SrId::ResultText).AsString(); }

    // Builds the request as Acquire does, without executing it.
    void Build(const Acquisition& a) {
        channels.clear();
        gains.clear();
        modes.clear();
        for (const Entry& e : a.list) {
            channels.push_back(e.channel);
            gains.push_back(e.gain);
            modes.push_back(e.inputMode);
        }
        SR().SetProperty(SrId::ZeroCorrection,
                         Value(a.zeroCorrection ? VnsrLib::ZeroCorrectionCode::On
                                                : VnsrLib::ZeroCorrectionCode::Off));
        VantrelLibrary::SetupBufferedInput(
            SR(), driver->DeviceDescriptor(), session.DeviceNumber,
            VnsrLib::SubsystemCode::AnalogInput, channels, gains, a.frequency, a.samples,
            static_cast<std::int16_t>(a.list.size()), 1, a.transferChoice, modes);
        if (a.triggerPolarity) {
            VantrelLibrary::SetStartOnDigitalTrigger(SR(), *a.triggerPolarity);
        }
        if (a.externalClock) {
            VantrelLibrary::SetExternalClock(SR());
        }
        built = a;
    }

    // Builds and executes; the result code.
    std::int32_t Acquire(const Acquisition& a) {
        Build(a);
        Refresh();
        return ResultCode();
    }

    // The filled buffer as the window retrieves it.
    void Fetch() {
        const auto n = static_cast<std::int32_t>(built.list.size());
        const auto s = static_cast<std::int32_t>(built.samples);
        volts.Redim(n, s);
        counts.Redim(n, s);
        VantrelLibrary::MyGetVantrelAIBuffer(SR(), 0, volts, counts);
    }

    // A single value as the tool windows build it; the result code.
    std::int32_t SingleValue(std::int16_t subsystem, std::int16_t channel, float gain,
                             std::optional<double> ioValue = std::nullopt) {
        const std::int16_t none = 0;
        VantrelLibrary::SetupSingleValue(SR(), driver->DeviceDescriptor(), session.DeviceNumber,
                                         subsystem, channel, gain, none, none);
        if (ioValue) {
            SR().SetProperty(SrId::IoValue, Value(*ioValue));
        }
        Refresh();
        return ResultCode();
    }

    std::vector<std::int16_t> channels;
    std::vector<float> gains;
    std::vector<std::int16_t> modes;
    Acquisition built;
    VantrelLibrary::VoltsArray volts;
    VantrelLibrary::CountsArray counts;
};

}  // namespace ComediTest
