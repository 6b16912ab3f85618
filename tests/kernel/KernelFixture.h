/*
 * Runs the Comedi backend against a live board for one test at a time. SetUp builds the driver on
 * the fixture's own pump, points a session at its controls and opens the board; a fatal failure
 * there skips the test body. A test then starts a request with Acquire, lets WaitDone pump until
 * the end-of-request event reaches the shared log, and copies the data out with Fetch, which
 * depends on the list the last Build kept. TearDown releases the driver.
 */
#pragma once
// The Comedi backend on the kernel's own comedi_test driver, through comedilib, on the real
// clock. The board's device number comes from NULBASE_KERNEL_DEVICE (default 0); device files
// that exist without a board from NULBASE_KERNEL_UNATTACHED (comma-separated numbers).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "comedi/ComediDriver.h"
#include "comedi/LibraryDevices.h"
#include "component/DispatchIds.h"
#include "component/VantrelEvents.h"
#include "library/DeviceAccess.h"
#include "library/DeviceSession.h"
#include "tests/comedi/RequestSteps.h"
#include "tests/kernel/SteadyPump.h"
#include "tests/support/EventLog.h"
#include "tests/support/RecordingHost.h"

namespace KernelTest {

using namespace std::chrono_literals;
using ComediTest::Acquisition;
using ComediTest::Entry;

inline std::int16_t BoardDevice() {
    const char* v = std::getenv("NULBASE_KERNEL_DEVICE");
    // Text that is no number reads as 0 through atoi and so selects device 0, the same as an unset
    // variable.
    return v != nullptr ? static_cast<std::int16_t>(std::atoi(v)) : std::int16_t{0};
}

inline std::vector<std::int16_t> UnattachedDevices() {
    std::vector<std::int16_t> list;
    const char* v = std::getenv("NULBASE_KERNEL_UNATTACHED");
    std::istringstream in(v != nullptr ? v : "");
    std::string item;
    while (std::getline(in, item, ',')) {
        // Empty items are skipped, so "1,,2" gives 1 and 2; any other item must start with a
        // number, because stoi throws otherwise.
        if (!item.empty()) {
            list.push_back(static_cast<std::int16_t>(std::stoi(item)));
        }
    }
    return list;
}

inline std::string PathOf(std::int16_t device) {
    return "/dev/comedi" + std::to_string(device);
}

using TestSupport::EventLog;

struct KernelFixture : testing::Test {
    // Declared first because the driver, the host and the event log all refer to it: members are
    // destroyed in reverse order, so the pump outlives them.
    SteadyPump pump;
    std::ostringstream diagnostics;
    std::unique_ptr<ComediBackend::ComediDriver> driver;
    VantrelLibrary::DeviceSession session;
    TestSupport::RecordingHost host{&pump};
    EventLog events{pump};
    std::int16_t device = BoardDevice();
    Acquisition built;
    VantrelLibrary::VoltsArray volts;
    VantrelLibrary::CountsArray counts;

    void SetUp() override {
        driver = std::make_unique<ComediBackend::ComediDriver>(
            pump, ComediBackend::LibraryDevices(), diagnostics);
        session.ServiceRequest = &SR();
        session.DeviceDescriptor = &driver->DeviceDescriptor();
        session.DriverName = "TRX5520";
        session.DeviceNumber = device;
        // WaitDone looks for its event in this log, so the sink has to be in place before a
        // request starts.
        SR().SetEventSink(&events);
        VantrelLibrary::OpenAndValidateDevice(session, host);
        ASSERT_TRUE(host.messages.empty()) << host.messages[0].text << "\n" << diagnostics.str();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even after SetUp failed, when the driver may not have been
        // created.
        if (driver) {
            VantrelLibrary::ReleaseDriver(SR());
        }
    }

    VnsrLib::VantrelSR& SR() { return driver->ServiceRequest(); }
    std::int32_t ResultCode() {
        // A code that does not read as 32-bit becomes -1, so it cannot pass for the 0 of success.
        return SR().GetProperty(VnsrLib::SrId::ResultCode).ToInt32().value_or(-1);
    }
    std::string ResultText() { return SR().GetProperty(VnsrLib::SrId::ResultText).AsString(); }
    std::int32_t RatePeriod() {
        return SR().GetProperty(VnsrLib::SrId::RatePeriod).ToInt32().value_or(-1);
    }

    void Build(const Acquisition& a) {
        ComediTest::BuildAcquisition(SR(), driver->DeviceDescriptor(), device, a);
        // Fetch needs the list and sizes of the request that filled the buffer.
        built = a;
    }
    std::int32_t Acquire(const Acquisition& a) {
        Build(a);
        // The code read after this tells whether the start was accepted; the data comes later,
        // while the pump runs.
        SR().Refresh();
        return ResultCode();
    }
    // Runs the pump until the request is done; whether it ended in time.
    bool WaitDone(VnsrLib::EventPump::Clock timeout = 10s) {
        return pump.RunUntil([this] { return events.Count("RequestDone") > 0; }, timeout);
    }
    void Fetch() { ComediTest::FetchBlock(SR(), built, volts, counts); }
    std::int32_t SingleValue(std::int16_t subsystem, std::int16_t channel, float gain,
                             std::optional<double> ioValue = std::nullopt) {
        ComediTest::BuildSingleValue(SR(), driver->DeviceDescriptor(), device, subsystem, channel,
                                     gain, ioValue);
        SR().Refresh();
        return ResultCode();
    }
};

// The board's file opened beside the backend, to look at the kernel's state.
inline std::unique_ptr<ComediBackend::ComediCalls> OpenBeside(std::int16_t device) {
    int error = 0;
    std::string text;
    auto devices = ComediBackend::LibraryDevices();
    return devices->Open(PathOf(device), error, text);
}

}  // namespace KernelTest
