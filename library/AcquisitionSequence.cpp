/*
 * Sets up, starts and waits out requests on the board, all through one service request and device
 * descriptor that the caller owns. A caller opens the device first; after that, single values are
 * written or read with one setup and one Refresh, while a block goes through
 * BlockAcquisition::Run. Run attaches itself as event sink, builds and executes the request, then
 * pumps events until the sink methods have set flags that tell it how the request ended. Those
 * flags and the two data arrays are the state shared between the waiting loop and the event
 * methods.
 */
#include "library/AcquisitionSequence.h"

#include <algorithm>
#include <chrono>

#include "component/DispatchIds.h"
#include "library/BufferRetrieval.h"
#include "library/DeviceAccess.h"
#include "library/RequestBuilders.h"

namespace VantrelLibrary {

namespace {
constexpr std::int16_t kAnalogInput = VnsrLib::SubsystemCode::AnalogInput;
constexpr std::int16_t kOneBuffer = 1;
constexpr const char* kDriverName = "TRX5520";
// A wait is cut into slices, so a cancel or a stalled board is seen within this.
constexpr VnsrLib::EventPump::Clock kWaitSlice = std::chrono::milliseconds(50);
// How long a stopped request may take to report its end.
constexpr VnsrLib::EventPump::Clock kStopWait = std::chrono::seconds(3);
}  // namespace

// `model` is filled before the analog input check, so it holds the board's name even when that
// check fails; it is left untouched when the driver or the device fails earlier.
std::optional<std::string> OpenDeviceForRun(VnsrLib::VantrelSR& serviceRequest,
                                            VnsrLib::VantrelLDD& deviceDescriptor,
                                            std::int16_t deviceNumber, bool requireAnalogInput,
                                            std::string& model) {
    if (OpenDriver(serviceRequest, kDriverName, False16).empty()) {
        return "the driver did not open";
    }
    if (InitializeDevice(serviceRequest, deviceNumber) != 0) {
        std::string text;
        GetResult(serviceRequest, text);
        return "device " + std::to_string(deviceNumber) + " did not initialise" +
               (text.empty() ? "" : ": " + text);
    }
    model = GetModelName(serviceRequest, deviceDescriptor);
    if (requireAnalogInput && HasSubsystem(serviceRequest, deviceDescriptor,
                                           VnsrLib::SubsystemCode::AnalogInput) == False16) {
        return "device " + std::to_string(deviceNumber) + " (" + model + ") has no analog input";
    }
    return std::nullopt;
}

void BuildBufferedAcquisition(VnsrLib::VantrelSR& serviceRequest,
                              VnsrLib::VantrelLDD& deviceDescriptor, AcquisitionRequest& request) {
    // Written for both settings, since the service request is reused and would otherwise keep the
    // choice of an earlier run.
    serviceRequest.SetProperty(
        VnsrLib::SrId::ZeroCorrection,
        VnsrLib::Value(request.ZeroCorrection ? VnsrLib::ZeroCorrectionCode::On
                                              : VnsrLib::ZeroCorrectionCode::Off));
    SetupBufferedInput(serviceRequest, deviceDescriptor, request.DeviceNumber, kAnalogInput,
                       request.ChannelList, request.GainList, request.Frequency,
                       static_cast<float>(request.Samples), request.ChannelCount(), kOneBuffer,
                       request.TransferChoice, request.InputModeList);
    if (request.ExternalTrigger) {
        SetStartOnDigitalTrigger(serviceRequest, request.TriggerPolarity);
    }
    if (request.ExternalClock) {
        SetExternalClock(serviceRequest);
    }
}

std::int16_t ExecuteRequest(VnsrLib::VantrelSR& serviceRequest, std::string& resultText) {
    serviceRequest.Refresh();
    return GetResult(serviceRequest, resultText);
}

void WriteSingleValue(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                      std::int16_t deviceNumber, std::int16_t subsystem, std::int16_t channel,
                      float gain, double value) {
    const std::int16_t transferChoice = TransferChoice::None;
    const std::int16_t inputMode = 0;
    SetupSingleValue(serviceRequest, deviceDescriptor, deviceNumber, subsystem, channel, gain,
                     transferChoice, inputMode);
    serviceRequest.SetProperty(VnsrLib::SrId::IoValue, VnsrLib::Value(value));
    serviceRequest.Refresh();
}

// A refused read is not reported here: the return value is then whatever IoValue still holds, cut
// to 16 bits. A caller that must tell the difference asks GetResult afterwards.
std::int16_t ReadDigitalInput(VnsrLib::VantrelSR& serviceRequest,
                              VnsrLib::VantrelLDD& deviceDescriptor, std::int16_t deviceNumber,
                              std::int16_t channel, float gain) {
    const std::int16_t transferChoice = TransferChoice::None;
    const std::int16_t inputMode = 0;
    SetupSingleValue(serviceRequest, deviceDescriptor, deviceNumber,
                     VnsrLib::SubsystemCode::DigitalInput, channel, gain, transferChoice,
                     inputMode);
    serviceRequest.Refresh();
    return GetVantrelDISingleValue(serviceRequest);
}

BlockAcquisition::BlockAcquisition(VnsrLib::VantrelSR& serviceRequest,
                                   VnsrLib::VantrelLDD& deviceDescriptor, VnsrLib::EventPump& pump)
    : sr_(serviceRequest), ldd_(deviceDescriptor), pump_(pump) {}

// Run leaves the sink attached when it returns, so it is detached here; the service request must
// therefore outlive this object.
BlockAcquisition::~BlockAcquisition() {
    sr_.SetEventSink(nullptr);
}

BlockAcquisition::Result BlockAcquisition::Run(AcquisitionRequest& request,
                                               VnsrLib::EventPump::Clock slack,
                                               const std::function<bool()>& cancelled) {
    // Cleared before the sink is attached and the request starts, so that one object can run
    // several blocks without seeing the ending of the last.
    done_ = false;
    filled_ = false;
    overrun_ = false;
    sr_.SetEventSink(this);
    // Sized before the start, because BufferReady converts in place and the driver is given the
    // arrays' own extent.
    VoltsData.Redim(request.ChannelCount(), request.Samples);
    CountsData.Redim(request.ChannelCount(), request.Samples);

    BuildBufferedAcquisition(sr_, ldd_, request);
    Result result;
    result.resultCode = ExecuteRequest(sr_, result.resultText);
    result.ratePeriodTics = sr_.GetProperty(VnsrLib::SrId::RatePeriod).ToInt32().value_or(0);
    if (result.resultCode != 0) {
        result.ending = Ending::Refused;
        // A refused start posts nothing that matters; let whatever it posted go by.
        pump_.ProcessPending();
        return result;
    }

    // Frequency is per channel, so the channel count does not enter: 1000 samples at 500 per
    // second take 2 s. Without a positive rate the time is 0 and `slack` alone limits the wait.
    const double seconds =
        request.Frequency > 0.0f ? request.Samples / static_cast<double>(request.Frequency) : 0.0;
    // The cap of 1e6 s, about eleven and a half days, keeps a tiny rate from giving a duration too
    // large to convert.
    const auto blockTime = std::chrono::duration_cast<VnsrLib::EventPump::Clock>(
        std::chrono::duration<double>(std::min(seconds, 1e6)));
    const auto deadline = pump_.Now() + blockTime + slack;
    for (;;) {
        // Events are handled before the cancel check and the deadline, so an ending that is
        // already queued wins over both.
        pump_.ProcessPending();
        // A filled buffer alone does not end the loop; the request's own end or an overrun does.
        if (done_ || overrun_) {
            break;
        }
        if (cancelled && cancelled()) {
            StopAndWait();
            result.ending = Ending::Cancelled;
            return result;
        }
        const auto now = pump_.Now();
        if (now >= deadline) {
            StopAndWait();
            result.ending = Ending::TimedOut;
            return result;
        }
        // Never waits past the deadline: with 20 ms left it waits 20 ms, not the full slice.
        pump_.WaitForEvents(std::min(deadline - now, kWaitSlice));
    }
    // Tested first, so an overrun is reported even when a buffer was also filled.
    if (overrun_) {
        StopAndWait();
        result.ending = Ending::Overrun;
    } else {
        result.ending = filled_ ? Ending::Filled : Ending::NoBuffer;
    }
    return result;
}

void BlockAcquisition::StopAndWait() {
    // When the stop itself is refused, no end is waited for.
    if (StopRequest(sr_) != 0) {
        return;
    }
    // This limit is separate from Run's, so a timed-out or cancelled Run can return up to about 3
    // s later.
    const auto deadline = pump_.Now() + kStopWait;
    while (!done_) {
        pump_.ProcessPending();
        const auto now = pump_.Now();
        if (done_ || now >= deadline) {
            break;
        }
        pump_.WaitForEvents(std::min(deadline - now, kWaitSlice));
    }
}

void BlockAcquisition::RequestStarted() {}

void BlockAcquisition::RequestDone() {
    done_ = true;
}

void BlockAcquisition::BufferReady(std::int16_t& bufferIndex) {
    MyGetVantrelAIBuffer(sr_, bufferIndex, VoltsData, CountsData);
    // Set after the conversion has returned, so Filled means that the arrays hold the data, not
    // just that a buffer was announced.
    filled_ = true;
}

void BlockAcquisition::DataOverrun() {
    overrun_ = true;
}

std::string EndingText(BlockAcquisition::Ending ending) {
    switch (ending) {
        case BlockAcquisition::Ending::Filled:
            return "the block was filled";
        case BlockAcquisition::Ending::Refused:
            return "the board refused the start";
        case BlockAcquisition::Ending::Overrun:
            return "data overrun: the board lost samples";
        case BlockAcquisition::Ending::NoBuffer:
            return "the request ended without a filled buffer";
        case BlockAcquisition::Ending::TimedOut:
            return "the board did not finish the block in time";
        case BlockAcquisition::Ending::Cancelled:
            return "cancelled";
    }
    // Reached only by a value outside the enumeration; with no default label, compilers can warn
    // when a new ending lacks its text.
    return "unknown";
}

}  // namespace VantrelLibrary
