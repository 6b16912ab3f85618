/*
 * Carries out the host's requests on a board. Property writes only fill the table, except the
 * driver name, which opens or releases the driver at once; Refresh then runs a copy of the table
 * and stores the outcome as the result. Start checks the request and passes it on as a buffered
 * block, which runs on through feed_, or as a single value, finished within the call. Stop ends a
 * running block, and Release also withdraws pending events and closes the devices.
 */
#include "component/ServiceRequestControl.h"

#include <optional>

namespace VnsrLib {

namespace Sub = SubsystemCode;

namespace {
std::string Int(std::int64_t v) {
    return std::to_string(v);
}
}  // namespace

ServiceRequestControl::ServiceRequestControl(Backend& board, EventPump& pump)
    : board_(board), events_(pump) {}

ServiceRequestControl::~ServiceRequestControl() {
    // Pending callbacks point into events_, so they have to be withdrawn while it still exists.
    Release();
}

// --- Properties -------------------------------------------------------------------------------

void ServiceRequestControl::SetProperty(DispatchId id, const Value& value) {
    if (id == SrId::Req_DLL_name) {
        WriteDriverName(value.AsString());
        return;
    }
    table_.Write(id, value);
}

Value ServiceRequestControl::GetProperty(DispatchId id) {
    if (id == SrId::Req_DLL_name) {
        // Reads back the name as the host wrote it, case and "$" included, or an empty string
        // while the driver is closed.
        return driverOpen_ ? driverName_ : std::string();
    }
    return table_.Read(id);
}

void ServiceRequestControl::SetChannelListEntry(std::int16_t& index, std::int16_t& channel) {
    table_.SetListChannel(index, channel);
}

void ServiceRequestControl::SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) {
    table_.SetListGainCodeWord(index, gainCodeWord);
}

void ServiceRequestControl::WriteDriverName(const std::string& name) {
    if (board_.DriverOpens(name)) {
        // Naming the open driver again keeps it open, and a running request with it.
        driverName_ = name;
        driverOpen_ = true;
        return;
    }
    // Any name the board doesn't recognise closes the driver, and with it a running block.
    Release();
}

void ServiceRequestControl::Release() {
    // Closing the driver takes the board away from the request: no event may follow.
    events_.WithdrawAll();
    if (feed_.Running()) {
        feed_.Cancel();
        board_.CancelBlock();
    }
    buffer_.Clear();
    board_.CloseDevices();
    driverName_.clear();
    driverOpen_ = false;
}

Value ServiceRequestControl::BufferToArray(std::int16_t& bufferIndex, std::int32_t firstSample,
                                           std::int32_t& count, BufferArray destination,
                                           std::int32_t kind, float /*arg6*/, float /*arg7*/) {
    return buffer_.ToArray(bufferIndex, firstSample, count, destination, kind);
}

// --- Executions -------------------------------------------------------------------------------

void ServiceRequestControl::Refresh() {
    // The execution works on its own copy, so an IoValue stored on the way doesn't alter the
    // request being run. Each path returns an Outcome, so the previous result is always replaced.
    const Outcome outcome = Execute(table_.Copy());
    table_.SetResult(outcome.code, outcome.text);
}

Outcome ServiceRequestControl::Execute(const RequestCopy& request) {
    switch (request.operation) {
        case OperationCode::Start:
            return Start(request);
        case OperationCode::Stop:
            return Stop();
        case OperationCode::InitDevice:
            return InitializeDevice(request);
        case OperationCode::ResultCheck:
            // The host has seen the failure; the board has nothing left to report.
            return Report(SharedResult::Ok);
        default:
            return Report(SharedResult::UnknownOperation, {Int(request.operation)});
    }
}

Outcome ServiceRequestControl::InitializeDevice(const RequestCopy& request) {
    if (!driverOpen_) {
        return Report(SharedResult::DriverNotOpen);
    }
    DeviceFacts device;
    // An empty optional means the device opened; otherwise it holds the board's own refusal, which
    // becomes the result.
    if (auto refused = board_.OpenDevice(request.deviceNumber, device)) {
        return *refused;
    }
    // A device-level initialisation leaves a running acquisition alone.
    return Report(SharedResult::Ok);
}

// The order of the checks decides which refusal the host sees when several things are wrong:
// driver, device, subsystem, transfer mode, then request style. Nothing is transferred until they
// have passed.
Outcome ServiceRequestControl::Start(const RequestCopy& request) {
    if (!driverOpen_) {
        return Report(SharedResult::DriverNotOpen);
    }
    DeviceFacts device;
    if (auto refused = board_.OpenDevice(request.deviceNumber, device)) {
        return *refused;
    }
    const std::int32_t sub = request.subsystem;
    if (sub == Sub::Device || sub == Sub::CounterTimer) {
        return Report(SharedResult::SubsystemTakesNoTransfer, {Int(sub), SubsystemName(sub)});
    }
    // Has to precede the mask test below, where a negative or oversized code would make the shift
    // undefined.
    if (sub < Sub::AnalogInput || sub > Sub::DigitalOutput) {
        return Report(SharedResult::UnknownSubsystem, {Int(sub)});
    }
    // The subsystem code is the bit number in the mask: a code of 3 would test the value 8.
    if ((device.subsystemMask & (1 << sub)) == 0) {
        return Report(SharedResult::NoSuchSubsystemOnDevice,
                      {Int(request.deviceNumber), device.label, SubsystemName(sub)});
    }
    if (request.mode < ModeCode::Polled || request.mode > ModeCode::Interrupt) {
        return Report(SharedResult::UnknownTransferMode, {Int(request.mode)});
    }
    if (request.requestStyle == RequestStyleCode::Buffered) {
        if (sub != Sub::AnalogInput) {
            return Report(SharedResult::SingleValuesOnly, {SubsystemName(sub)});
        }
        // A block that has ended still counts as busy until its RequestDone is delivered, because
        // the host may not have taken the buffer yet.
        if (feed_.Running() || events_.Finishing()) {
            return Report(SharedResult::Busy);
        }
        return board_.StartBlock(request, feed_);
    }
    if (request.requestStyle != RequestStyleCode::SingleValue) {
        return Report(SharedResult::UnknownRequestStyle, {Int(request.requestStyle)});
    }
    return StartSingleValue(request);
}

Outcome ServiceRequestControl::StartSingleValue(const RequestCopy& request) {
    ReadBack read;
    Outcome outcome;
    switch (request.subsystem) {
        case Sub::AnalogInput:
            // Only analog input is refused here; the other subsystems can transfer single values
            // while a block runs. A RequestDone still waiting for delivery doesn't hold up a
            // single reading.
            if (feed_.Running()) {
                return Report(SharedResult::Busy);  // the converter belongs to the block
            }
            outcome = board_.ReadAnalogInput(request, read);
            break;
        case Sub::AnalogOutput:
            return board_.WriteAnalogOutput(request);
        case Sub::DigitalInput:
            outcome = board_.ReadDigitalInput(request, read);
            break;
        // Only digital output can arrive here, since Start has already refused every other code.
        default:
            return board_.WriteDigitalOutput(request);
    }
    // Stays empty when the board stored no reading, and IoValue then keeps its earlier value.
    if (read) {
        table_.SetIoValue(*read);
    }
    return outcome;
}

Outcome ServiceRequestControl::Stop() {
    // Stopping with no block running succeeds, even when the driver isn't open.
    if (!feed_.Running()) {
        return Report(SharedResult::Ok);
    }
    // The partial block is discarded: no buffer is filled.
    feed_.Cancel();
    board_.CancelBlock();
    // Release makes the same two cancelling calls but leaves this one out.
    feed_.Ended();
    return Report(SharedResult::Ok);
}

}  // namespace VnsrLib
