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
#include "tests/comedi/RequestSteps.h"
#include "tests/support/EventLog.h"
#include "tests/support/RecordingHost.h"

namespace ComediTest {

using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;

using TestSupport::EventLog;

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
        BuildAcquisition(SR(), driver->DeviceDescriptor(), session.DeviceNumber, a);
        built = a;
    }

    // Builds and executes; the result code.
    std::int32_t Acquire(const Acquisition& a) {
        Build(a);
        Refresh();
        return ResultCode();
    }

    // The filled buffer as the window retrieves it.
    void Fetch() { FetchBlock(SR(), built, volts, counts); }

    // A single value as the tool windows build it; the result code.
    std::int32_t SingleValue(std::int16_t subsystem, std::int16_t channel, float gain,
                             std::optional<double> ioValue = std::nullopt) {
        BuildSingleValue(SR(), driver->DeviceDescriptor(), session.DeviceNumber, subsystem, channel,
                         gain, ioValue);
        Refresh();
        return ResultCode();
    }

    Acquisition built;
    VantrelLibrary::VoltsArray volts;
    VantrelLibrary::CountsArray counts;
};

}  // namespace ComediTest
