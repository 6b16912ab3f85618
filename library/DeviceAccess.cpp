/*
 * Opens, queries, stops and releases a device by writing properties to the service request and
 * reading them back. Writing properties only prepares a request; Refresh executes it, and the
 * result code is read after that. The order is OpenDriver, then InitializeDevice, then the
 * queries, and ReleaseDriver at the end. The queries address the device descriptor with the number
 * and driver name currently held by the service request, so they depend on the driver having been
 * opened there. All state lives in the two control objects; nothing is kept here between calls.
 */
#include "library/DeviceAccess.h"

#include <array>
#include <cassert>
#include <optional>

#include "component/DispatchIds.h"
#include "library/NumberText.h"
#include "library/RequestBuilders.h"
#include "library/WireReads.h"

namespace VantrelLibrary {

namespace LddId = VnsrLib::LddId;
namespace SrId = VnsrLib::SrId;
using VnsrLib::Value;

namespace {

constexpr const char* DefaultDriverName = "*.DLL";
constexpr const char* NoDriverName = "";
constexpr std::int16_t HighestSubsystemBit = 14;
constexpr std::int16_t NoBuffers = 0;
// Entry of the resource tables for a subsystem without that property.
constexpr VnsrLib::DispatchId NoProperty = 0;

std::string DriverNameOf(VnsrLib::VantrelSR& sr) {
    return sr.GetProperty(SrId::Req_DLL_name).AsString();
}

// The device number to address the descriptor with. A number that does not read back as 16-bit
// names no device, so the queries answer "no" rather than address a guessed one.
std::optional<std::int16_t> DeviceNumberOf(VnsrLib::VantrelSR& sr) {
    return sr.GetProperty(SrId::DeviceNumber).ToInt16();
}

// The saved Operation, or nothing when it does not fit 16 bits. Without a value to restore the
// restoring write is skipped: every request build writes Operation again before it executes.
std::optional<std::int16_t> SavedOperation(VnsrLib::VantrelSR& sr) {
    return Int16Via32(sr.GetProperty(SrId::Operation));
}

std::int16_t ReadResultCode(VnsrLib::VantrelSR& sr) {
    return ResultCodeOf(sr.GetProperty(SrId::ResultCode));
}

// Looks up one resource property of the descriptor, `table` giving the property to read for each
// subsystem. An unreadable device number returns before the descriptor is touched.
std::int16_t HasResource(VnsrLib::VantrelSR& sr, VnsrLib::VantrelLDD& ldd,
                         const std::array<VnsrLib::DispatchId, 6>& table, std::int16_t subsystem) {
    const std::optional<std::int16_t> device = DeviceNumberOf(sr);
    if (!device) {
        return False16;
    }
    ldd.SetProperty(LddId::device, Value(*device));
    ldd.SetProperty(LddId::Req_DLL_name, Value(DriverNameOf(sr)));
    std::int16_t result = False16;
    // Positions 0 to 5 exist. The sign is tested before the cast, because -1 would turn into a
    // huge index. A subsystem of -1 or 6, or one marked NoProperty, skips the read and keeps
    // False16.
    if (subsystem >= 0 && static_cast<std::size_t>(subsystem) < table.size() &&
        table[static_cast<std::size_t>(subsystem)] != NoProperty) {
        // A value that is not a 32-bit integer counts as no resource: the mode then falls back
        // to the transfer every subsystem has.
        const std::optional<std::int32_t> v =
            ldd.GetProperty(table[static_cast<std::size_t>(subsystem)]).ToInt32();
        result = (v && *v != LddId::NoResource) ? True16 : False16;
    }
    // Reached with or without a lookup, so the descriptor is not left holding the driver name.
    ldd.SetProperty(LddId::Req_DLL_name, Value(NoDriverName));
    return result;
}

}  // namespace

// The default name never receives the "$": with dollarFlag 1, an empty name is written as "*.DLL",
// while "abc.dll" is written as "abc.dll$".
std::string OpenDriver(VnsrLib::VantrelSR& serviceRequest, const std::string& driverName,
                       std::int16_t dollarFlag) {
    std::string name = driverName;
    if (name.empty()) {
        name = DefaultDriverName;
    } else if (dollarFlag != 0) {
        name += '$';
    }
    serviceRequest.SetProperty(SrId::Req_DLL_name, Value(name));
    // The control's own answer is returned instead of `name`, since an empty read-back is how
    // OpenAndValidateDevice recognises a failed open.
    return DriverNameOf(serviceRequest);
}

// Fills in the request without executing it; InitializeDevice adds the rest and calls Refresh.
void PrepareDeviceInit(VnsrLib::VantrelSR& serviceRequest, std::int16_t deviceNumber) {
    serviceRequest.SetProperty(SrId::DeviceNumber, Value(deviceNumber));
    serviceRequest.SetProperty(SrId::Subsystem, Value(VnsrLib::SubsystemCode::Device));
    serviceRequest.SetProperty(SrId::Mode, Value(VnsrLib::ModeCode::DeviceLevel));
    serviceRequest.SetProperty(SrId::Operation, Value(VnsrLib::OperationCode::InitDevice));
}

void ClearChannelList(VnsrLib::VantrelSR& serviceRequest) {
    serviceRequest.SetProperty(SrId::ChannelCount, Value(std::int16_t{0}));
}

// Sends the initialisation with an empty channel list and no buffers, so nothing set for an
// earlier acquisition goes along with it. The driver name is not written here, so OpenDriver must
// have run before.
std::int16_t InitializeDevice(VnsrLib::VantrelSR& serviceRequest, std::int16_t deviceNumber) {
    PrepareDeviceInit(serviceRequest, deviceNumber);
    ClearStartEvent(serviceRequest);
    ClearStopEvent(serviceRequest);
    ClearTimingEvent(serviceRequest);
    ClearChannelList(serviceRequest);
    SetupBuffers(serviceRequest, NoBuffers, 0.0f, 0);
    // Must follow all the writes above and precede the read below, which would otherwise return
    // the code of an earlier execution.
    serviceRequest.Refresh();
    return ReadResultCode(serviceRequest);
}

std::int16_t HasSubsystem(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                          std::int16_t bit) {
    // Checked before the shift further down, which is undefined for a negative count.
    if (bit < 0 || bit > HighestSubsystemBit) {
        return False16;
    }
    const std::string name = DriverNameOf(serviceRequest);
    if (name.empty()) {
        return False16;
    }
    const std::optional<std::int16_t> device = DeviceNumberOf(serviceRequest);
    if (!device) {
        return False16;
    }
    deviceDescriptor.SetProperty(LddId::device, Value(*device));
    deviceDescriptor.SetProperty(LddId::Req_DLL_name, Value(name));
    // Bit 3 gives the mask 8: a subsystem mask of 12 leaves 8 and answers True16, a mask of 4
    // leaves 0 and answers False16.
    const auto mask = static_cast<std::int32_t>(1 << bit);
    // An unreadable mask offers nothing.
    const std::int32_t v =
        deviceDescriptor.GetProperty(LddId::SubsystemMask).ToInt32().value_or(0) & mask;
    deviceDescriptor.SetProperty(LddId::Req_DLL_name, Value(NoDriverName));
    return v == mask ? True16 : False16;
}

// Returns "" when no driver is open or the device number is unreadable, in both cases without
// writing to the descriptor.
std::string GetModelName(VnsrLib::VantrelSR& serviceRequest,
                         VnsrLib::VantrelLDD& deviceDescriptor) {
    if (DriverNameOf(serviceRequest).empty()) {
        return "";
    }
    const std::optional<std::int16_t> device = DeviceNumberOf(serviceRequest);
    if (!device) {
        return "";
    }
    deviceDescriptor.SetProperty(LddId::device, Value(*device));
    deviceDescriptor.SetProperty(LddId::Req_DLL_name, Value(DriverNameOf(serviceRequest)));
    return deviceDescriptor.GetProperty(LddId::ModelName).AsString();
}

// Runs the start-up steps in order, each relying on the one before, and stops at the first that
// fails.
void OpenAndValidateDevice(const DeviceSession& session, VnsrLib::HostServices& host) {
    assert(session.ServiceRequest != nullptr && session.DeviceDescriptor != nullptr);
    VnsrLib::VantrelSR& sr = *session.ServiceRequest;
    VnsrLib::VantrelLDD& ldd = *session.DeviceDescriptor;

    if (OpenDriver(sr, session.DriverName, False16).empty()) {
        host.ShowMessage("Vantrel driver not opened.", VnsrLib::ApplicationTitle);
        host.EndProgram(FatalExitStatus);
        // Keeps the device from being initialised should EndProgram return to its caller.
        return;
    }
    if (InitializeDevice(sr, session.DeviceNumber) != 0) {
        host.ShowMessage("Device: " + SignedNumberText(session.DeviceNumber) +
                             " is not valid in your configuration.. Change the Device number on "
                             "the form to an existing one.",
                         VnsrLib::ApplicationTitle);
        // Unlike the other two failures this one leaves the program running and the driver open,
        // so the operator can choose another device number.
        return;
    }
    // Read ahead of the subsystem test because the refusal message needs it; HasSubsystem then
    // clears the driver name this call leaves in the descriptor.
    const std::string model = GetModelName(sr, ldd);
    if (HasSubsystem(sr, ldd, VnsrLib::SubsystemCode::AnalogInput) == False16) {
        host.ShowMessage("This " + model + " does not support analog input.",
                         VnsrLib::ApplicationTitle);
        host.EndProgram(FatalExitStatus);
        return;
    }
    CheckLastResult(sr);
}

// Only reads; unlike CheckLastResult it executes nothing and leaves Operation alone.
std::int16_t GetResult(VnsrLib::VantrelSR& serviceRequest, std::string& resultText) {
    const std::int16_t code = ReadResultCode(serviceRequest);
    resultText = serviceRequest.GetProperty(SrId::ResultText).AsString();
    return code;
}

// The code is taken before the check executes, so the caller gets the original failure and not the
// outcome of the check. A zero code returns without executing anything.
std::int16_t CheckLastResult(VnsrLib::VantrelSR& serviceRequest) {
    const std::int16_t code = ReadResultCode(serviceRequest);
    if (code != 0) {
        const std::optional<std::int16_t> saved = SavedOperation(serviceRequest);
        serviceRequest.SetProperty(SrId::Operation, Value(VnsrLib::OperationCode::ResultCheck));
        serviceRequest.Refresh();
        // Restored after Refresh, so that the check is what executes; writing Operation back does
        // not execute it.
        if (saved) {
            serviceRequest.SetProperty(SrId::Operation, Value(*saved));
        }
    }
    return code;
}

// Executes unconditionally, whatever the last result was. The code is read after Refresh, so it
// belongs to the stop and not to the request being stopped.
std::int16_t StopRequest(VnsrLib::VantrelSR& serviceRequest) {
    const std::optional<std::int16_t> saved = SavedOperation(serviceRequest);
    serviceRequest.SetProperty(SrId::Operation, Value(VnsrLib::OperationCode::Stop));
    serviceRequest.Refresh();
    if (saved) {
        serviceRequest.SetProperty(SrId::Operation, Value(*saved));
    }
    return ReadResultCode(serviceRequest);
}

// Gives up the buffers while the driver is still named, then clears the name. A count of 3 is set
// to 0; a count already 0 is not written again.
void ReleaseDriver(VnsrLib::VantrelSR& serviceRequest) {
    // A count that does not read as 16-bit is cleared too: releasing must not leave buffers.
    const std::optional<std::int16_t> buffers =
        serviceRequest.GetProperty(SrId::BufferCount).ToInt16();
    if (!buffers || *buffers > NoBuffers) {
        serviceRequest.SetProperty(SrId::BufferCount, Value(NoBuffers));
    }
    serviceRequest.SetProperty(SrId::Req_DLL_name, Value(NoDriverName));
}

// Differs from HasInterruptResource only in the table passed; both answer False16 for a subsystem
// outside 0 to 5.
std::int16_t HasDmaResource(VnsrLib::VantrelSR& serviceRequest,
                            VnsrLib::VantrelLDD& deviceDescriptor, const std::int16_t& subsystem) {
    return HasResource(serviceRequest, deviceDescriptor, LddId::DmaResource, subsystem);
}

std::int16_t HasInterruptResource(VnsrLib::VantrelSR& serviceRequest,
                                  VnsrLib::VantrelLDD& deviceDescriptor,
                                  const std::int16_t& subsystem) {
    return HasResource(serviceRequest, deviceDescriptor, LddId::InterruptResource, subsystem);
}

}  // namespace VantrelLibrary
