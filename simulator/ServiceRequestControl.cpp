/*
 * Carries out a service request against the simulated board. Refresh copies the properties,
 * Execute picks the operation, and the outcome is written back as the result. Single values finish
 * inside that call. A buffered start instead fills running_ and posts EndBlock for the board time
 * at which the block ends; EndBlock then fills buffer_ and posts the events, after which
 * BufferToArray can read it. Stop and ReleaseDriver end a run early by withdrawing that callback
 * and emptying running_.
 */
#include "simulator/ServiceRequestControl.h"

#include <cmath>
#include <span>
#include <variant>

#include "simulator/BoardModel.h"

namespace TrxSim {

using VnsrLib::DispatchId;
using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;
namespace Sub = VnsrLib::SubsystemCode;

namespace {
std::string Int(std::int64_t v) {
    return std::to_string(v);
}

// The one buffer a request fills is buffer 0.
constexpr std::int16_t kBufferIndex = 0;

// Text is shown in quotes, so an operator can tell a written "12" from the number 12.
std::string NumberOf(const Value& v) {
    return v.IsString() ? "\"" + v.AsString() + "\"" : PlainNumber(v.AsDouble());
}
}  // namespace

// The installation is held by reference and must outlive the control.
ServiceRequestControl::ServiceRequestControl(Installation& installation)
    : installation_(installation), events_(installation.Pump()) {}

// Posted callbacks capture this, so none may remain in the pump once the object is gone.
ServiceRequestControl::~ServiceRequestControl() {
    events_.WithdrawAll();
}

// --- Properties -------------------------------------------------------------------------------

void ServiceRequestControl::SetProperty(DispatchId id, const Value& value) {
    // The driver name does not enter the property table, because writing it opens or closes the
    // driver.
    if (id == SrId::Req_DLL_name) {
        WriteDriverName(value.AsString());
        return;
    }
    properties_.Write(id, value);
}

Value ServiceRequestControl::GetProperty(DispatchId id) {
    if (id == SrId::Req_DLL_name) {
        // Reads back empty unless the driver is open, so the host can learn from the name whether
        // opening worked.
        return driverOpen_ ? driverName_ : std::string();
    }
    return properties_.Read(id);
}

void ServiceRequestControl::SetChannelListEntry(std::int16_t& index, std::int16_t& channel) {
    properties_.SetListChannel(index, channel);
}

void ServiceRequestControl::SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) {
    properties_.SetListGainCodeWord(index, gainCodeWord);
}

// A name that does not open a driver closes the one that was open, together with its running
// request and its buffer.
void ServiceRequestControl::WriteDriverName(const std::string& name) {
    if (installation_.DriverOpens(name)) {
        // Naming the open driver again keeps it open, and a running request with it.
        driverName_ = name;
        driverOpen_ = true;
        return;
    }
    ReleaseDriver();
}

void ServiceRequestControl::ReleaseDriver() {
    // Closing the driver takes the board away from the request: no event may follow.
    events_.WithdrawAll();
    // The device is remembered before running_ is emptied, and settled afterwards: SettleOutputs
    // does nothing for a device that still counts as running.
    InstalledDevice* device = running_ ? running_->device : nullptr;
    running_.reset();
    if (device != nullptr) {
        SettleOutputs(*device);
    }
    buffer_ = Buffer{};
    driverName_.clear();
    driverOpen_ = false;
}

// --- Methods ----------------------------------------------------------------------------------

Value ServiceRequestControl::GainToCode(float& gain) {
    return TrxSim::GainToCode(gain);
}

Value ServiceRequestControl::SecondsToTics(std::int16_t base, float seconds) {
    if (base != Board::TicsTimeBase) {
        return std::int32_t{0};  // no such time base: a zero period, refused at the start
    }
    return TrxSim::SecondsToTics(static_cast<double>(seconds));
}

// Copies count samples, starting at firstSample, as counts or as volts. Samples lie scan by scan,
// so sample s belongs to list entry s modulo the number of entries. Each refusal comes before the
// first write, so a failed call leaves the destination unchanged.
Value ServiceRequestControl::BufferToArray(std::int16_t& bufferIndex, std::int32_t firstSample,
                                           std::int32_t& count, VnsrLib::BufferArray destination,
                                           std::int32_t kind, float /*arg6*/, float /*arg7*/) {
    constexpr std::int32_t failed = 0;
    if (!buffer_.filled || bufferIndex != kBufferIndex || firstSample < 0 || count < 0) {
        return failed;
    }
    const auto first = static_cast<std::size_t>(firstSample);
    const auto n = static_cast<std::size_t>(count);
    // The range must lie wholly inside the buffer: with 8 samples, first 6 and count 2 passes,
    // while count 3 is refused rather than shortened.
    if (first + n > buffer_.samples) {
        return failed;
    }
    const std::size_t entries = buffer_.voltsPerCount.size();
    if (kind == VnsrLib::ConversionKind::Counts) {
        // The destination must hold the element type that belongs to the kind; get_if gives null
        // for the other one.
        auto* out = std::get_if<std::span<std::int32_t>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        std::copy_n(HeldCounts() + first, n, out->begin());
        // Has to follow the copy, because Read may free the counts that were just copied.
        Read(kind, first, n);
        return VnsrLib::BufferToArraySuccess;
    }
    if (kind == VnsrLib::ConversionKind::Volts) {
        auto* out = std::get_if<std::span<double>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        // This pointer is good until Read below, which may release the memory behind it.
        const std::int32_t* counts = HeldCounts() + first;
        const double* scale = buffer_.voltsPerCount.data();
        double* to = out->data();
        std::size_t i = 0;
        // A read may begin in the middle of a scan. With 3 entries, first = 4 and n = 7, entry
        // starts at 1: the first loop converts two samples with scales 1 and 2, the second one
        // whole scan, and the last the remaining two with scales 0 and 1.
        std::size_t entry = first % entries;
        // Up to the first whole scan, then scan by scan (a loop the compiler vectorises).
        for (; i < n && entry != 0; ++i) {
            to[i] = counts[i] * scale[entry];
            entry = entry + 1 == entries ? 0 : entry + 1;
        }
        for (; i + entries <= n; i += entries) {
            for (std::size_t e = 0; e < entries; ++e) {
                to[i + e] = counts[i + e] * scale[e];
            }
        }
        // Reached with i below n only at the start of a scan, so the scales begin again at entry
        // 0.
        for (std::size_t e = 0; i < n; ++i, ++e) {
            to[i] = counts[i] * scale[e];
        }
        Read(kind, first, n);
        return VnsrLib::BufferToArraySuccess;
    }
    return failed;
}

// A size that differs from samples means the counts were let go. They are generated again from the
// saved setup, including its noise key, with entries and outputs pointed at the buffer's own
// copies, since the device's output history is cut after the block.
const std::int32_t* ServiceRequestControl::HeldCounts() {
    if (buffer_.counts.size() != buffer_.samples) {
        buffer_.counts.assign(buffer_.samples, 0);
        BlockSetup setup = buffer_.setup;
        setup.entries = buffer_.entries;
        setup.outputs = &buffer_.outputs;
        GenerateBlock(setup, buffer_.counts);
    }
    return buffer_.counts.data();
}

// Only a read of the whole buffer counts; piecewise reads never release the counts, even if
// together they cover it.
void ServiceRequestControl::Read(std::int32_t kind, std::size_t first, std::size_t n) {
    if (first != 0 || n != buffer_.samples) {
        return;
    }
    (kind == VnsrLib::ConversionKind::Counts ? buffer_.countsRead : buffer_.voltsRead) = true;
    if (buffer_.countsRead && buffer_.voltsRead) {
        // The swap gives the memory back, which clear() would not do. The empty vector is also
        // what HeldCounts recognises, and with the flags reset another pair of whole reads frees
        // the counts again.
        std::vector<std::int32_t>().swap(buffer_.counts);
        buffer_.countsRead = false;
        buffer_.voltsRead = false;
    }
}

// --- Executions -------------------------------------------------------------------------------

void ServiceRequestControl::Refresh() {
    // The execution works on a copy, and its outcome is stored on success too, so an earlier
    // failure does not linger in the result properties.
    const Outcome outcome = Execute(properties_.Copy());
    properties_.SetResult(outcome.code, outcome.text);
}

// Stop and the result check do not ask for an open driver. Stop needs no such test, as closing the
// driver has already emptied running_.
Outcome ServiceRequestControl::Execute(const RequestCopy& request) {
    switch (request.operation) {
        case VnsrLib::OperationCode::Start:
            return Start(request);
        case VnsrLib::OperationCode::Stop:
            return Stop();
        case VnsrLib::OperationCode::InitDevice:
            return InitializeDevice(request);
        case VnsrLib::OperationCode::ResultCheck:
            // The host has seen the failure; the board has nothing left to report.
            return MakeOutcome(Result::Ok);
        default:
            return MakeOutcome(Result::UnknownOperation, {Int(request.operation)});
    }
}

// Checks the driver and the device number and changes no state.
Outcome ServiceRequestControl::InitializeDevice(const RequestCopy& request) {
    if (!driverOpen_) {
        return MakeOutcome(Result::DriverNotOpen);
    }
    if (installation_.Device(request.deviceNumber) == nullptr) {
        return MakeOutcome(Result::NoSuchDevice,
                           {Int(request.deviceNumber), installation_.DeviceNumbers()});
    }
    // A device-level initialisation leaves a running acquisition alone.
    return MakeOutcome(Result::Ok);
}

// Checks go from the driver to the device, subsystem, mode and style, and the first that fails
// decides the result. Nothing on the board has changed by the time one of them refuses.
Outcome ServiceRequestControl::Start(const RequestCopy& request) {
    if (!driverOpen_) {
        return MakeOutcome(Result::DriverNotOpen);
    }
    InstalledDevice* device = installation_.Device(request.deviceNumber);
    if (device == nullptr) {
        return MakeOutcome(Result::NoSuchDevice,
                           {Int(request.deviceNumber), installation_.DeviceNumbers()});
    }
    const std::int32_t sub = request.subsystem;
    // Comes before the range test, which would otherwise report these two known subsystems as
    // unknown.
    if (sub == Sub::Device || sub == Sub::CounterTimer) {
        return MakeOutcome(Result::SubsystemTakesNoTransfer, {Int(sub), SubsystemName(sub)});
    }
    if (sub < Sub::AnalogInput || sub > Sub::DigitalOutput) {
        return MakeOutcome(Result::UnknownSubsystem, {Int(sub)});
    }
    // Bit number sub stands for the subsystem, so subsystem 3 tests the value 8. The range test
    // above keeps the shift count valid.
    if ((Installation::SubsystemMask(device->config) & (1 << sub)) == 0) {
        return MakeOutcome(Result::NoSuchSubsystemOnDevice,
                           {Int(request.deviceNumber), device->config.model, SubsystemName(sub)});
    }
    // Applies to single values as well as to buffered requests.
    if (request.mode < VnsrLib::ModeCode::Polled || request.mode > VnsrLib::ModeCode::Interrupt) {
        return MakeOutcome(Result::UnknownTransferMode, {Int(request.mode)});
    }
    if (request.requestStyle == VnsrLib::RequestStyleCode::Buffered) {
        if (sub != Sub::AnalogInput) {
            return MakeOutcome(Result::SingleValuesOnly, {SubsystemName(sub)});
        }
        return StartAcquisition(request, *device);
    }
    if (request.requestStyle != VnsrLib::RequestStyleCode::SingleValue) {
        return MakeOutcome(Result::UnknownRequestStyle, {Int(request.requestStyle)});
    }
    // The earlier range test leaves the digital output as the one case for default.
    switch (sub) {
        case Sub::AnalogInput:
            return ReadAnalogInput(request);
        case Sub::AnalogOutput:
            return WriteAnalogOutput(request, *device);
        case Sub::DigitalInput:
            return ReadDigitalInput(request, *device);
        default:
            return WriteDigitalOutput(request, *device);
    }
}

// Arms a buffered request and returns at once; the samples are made in EndBlock. A refused request
// leaves the previous buffer readable, because the buffer is emptied only after the checks.
Outcome ServiceRequestControl::StartAcquisition(const RequestCopy& request,
                                                InstalledDevice& device) {
    if (running_ || events_.Finishing()) {
        return MakeOutcome(Result::Busy);
    }
    AcquisitionSetup setup;
    if (auto refused = CheckAcquisition(request, setup)) {
        return *refused;
    }
    // The new request takes the board's one buffer (its memory stays with the driver).
    buffer_.filled = false;
    buffer_.samples = 0;
    buffer_.counts.clear();
    buffer_.voltsPerCount.clear();
    buffer_.countsRead = false;
    buffer_.voltsRead = false;

    const std::int64_t armedNs = installation_.NowNs();
    const std::int64_t waitNs =
        setup.triggered ? TriggerDelayNs(armedNs, setup.triggerPolarity) : 0;
    const SimConfig& config = installation_.Config();
    // A threshold of 0 turns the injection off; with 3, the start after three filled blocks gets
    // the overrun. The fault is marked as used in EndBlock, so a run stopped before its end leaves
    // it for the next start.
    const bool inject = config.overrunAfterBlocks > 0 && !faultInjected_ &&
                        blocksFilled_ >= config.overrunAfterBlocks;

    Acquisition a;
    a.device = &device;
    a.firstConversionNs = armedNs + waitNs;
    a.injectedFault = inject;
    // The configured time-base error belongs to the board's own clock, so scans paced from outside
    // keep a ratio of exactly 1.
    a.timeBaseRatio = setup.externalClock ? 1.0 : TimeBaseRatio(config.faults.timeBasePpm);
    a.timing = PlanBlock(BlockPlan{static_cast<std::int64_t>(setup.entries.size()), setup.scans,
                                   setup.scanPeriodTics, a.timeBaseRatio,
                                   TransferCapacity(setup.mode), inject});
    // Moved only now, since the plan above still reads the entries, scans and mode from setup.
    a.setup = std::move(setup);
    running_ = std::move(a);
    for (OutputTrack& track : device.outputs) {
        // No conversion of this block happens before the arming time, so older output history is
        // not needed.
        track.ForgetBefore(static_cast<double>(armedNs) * 1e-9);
    }

    events_.PostEvent([](VnsrLib::VantrelSREvents& sink) { sink.RequestStarted(); });
    // running_ is already set, so EndBlock finds its acquisition. The key is kept so that Stop can
    // withdraw the callback.
    running_->endKey = PostAfter(waitNs + running_->timing.endNs, [this] { EndBlock(); });
    return MakeOutcome(Result::Ok);
}

// Ends the block in one of two ways: an overrun discards it and leaves the buffer unfilled,
// otherwise the samples are generated all at once and the buffer becomes readable. RequestDone is
// posted in both cases.
void ServiceRequestControl::EndBlock() {
    if (!running_) {
        return;
    }
    // Taken out of running_ first, so the device counts as idle when SettleOutputs is called
    // below.
    Acquisition a = std::move(*running_);
    running_.reset();
    if (a.timing.overrun) {
        if (a.injectedFault) {
            faultInjected_ = true;
        }
        SettleOutputs(*a.device);
        // The conversions that did not fit the FIFO are lost; the board ends the request.
        events_.PostEvent([](VnsrLib::VantrelSREvents& sink) { sink.DataOverrun(); });
        events_.PostRequestDone();
        return;
    }

    // One sample per entry and scan: 4 entries and 250 scans make 1000 counts.
    const auto n = static_cast<std::int64_t>(a.setup.entries.size());
    buffer_.counts.assign(static_cast<std::size_t>(n * a.setup.scans), 0);
    BlockSetup block;
    block.entries = a.setup.entries;
    block.scans = a.setup.scans;
    block.firstSampleSeconds = static_cast<double>(a.firstConversionNs) * 1e-9;
    // The scan period is shared evenly among the entries. With tics of 100 ns, 1000 tics and 4
    // entries at ratio 1 give 25 microseconds between conversions; a ratio above 1 shortens that.
    block.conversionInterval = static_cast<double>(a.setup.scanPeriodTics) /
                               (static_cast<double>(Board::TimeBaseHz * n) * a.timeBaseRatio);
    block.zeroCorrection = a.setup.zeroCorrection;
    // Drawn once per block and saved with the setup, so that generating the counts again repeats
    // the same noise.
    block.noiseKey = installation_.NextNoiseKey();
    block.outputs = &a.device->outputs;
    block.faults = &installation_.Config().faults;
    GenerateBlock(block, buffer_.counts);
    buffer_.samples = buffer_.counts.size();
    // What made the block, to make it again once its counts are let go.
    buffer_.entries = a.setup.entries;
    // Must be copied before SettleOutputs below drops the history the block was sampled from.
    buffer_.outputs = a.device->outputs;
    buffer_.setup = block;
    buffer_.voltsPerCount.clear();
    // One factor per list entry, in list order, as BufferToArray indexes them by position in the
    // scan.
    for (const ScanEntry& e : a.setup.entries) {
        buffer_.voltsPerCount.push_back(CountScaleOf(e.range).voltsPerCount);
    }
    buffer_.filled = true;
    // Overrun and stopped blocks are not counted, so the injection threshold refers to filled
    // buffers.
    ++blocksFilled_;
    SettleOutputs(*a.device);

    // The index is a local variable because the sink takes it by reference. RequestDone is posted
    // after this event and also when no notification was asked for.
    if (a.setup.notify) {
        events_.PostEvent([](VnsrLib::VantrelSREvents& sink) {
            std::int16_t index = kBufferIndex;
            sink.BufferReady(index);
        });
    }
    events_.PostRequestDone();
}

// Stopping while idle succeeds and posts no event. Otherwise the pending end is withdrawn and
// RequestDone is posted here, since EndBlock will no longer do it.
Outcome ServiceRequestControl::Stop() {
    if (!running_) {
        return MakeOutcome(Result::Ok);
    }
    // The partial block is discarded: no buffer is filled.
    events_.Withdraw(running_->endKey);
    InstalledDevice* device = running_->device;
    running_.reset();
    SettleOutputs(*device);
    events_.PostRequestDone();
    return MakeOutcome(Result::Ok);
}

// Converts once at the present board time and puts the counts into IoValue, where the host reads
// them.
Outcome ServiceRequestControl::ReadAnalogInput(const RequestCopy& request) {
    if (running_) {
        return MakeOutcome(Result::Busy);  // the converter belongs to the acquisition
    }
    ScanEntry entry;
    if (auto refused = CheckScanEntry(request.startChannel, request.startGainCode, "", entry)) {
        return *refused;
    }
    // Start has already found this device number, so the pointer is used without a test.
    InstalledDevice* device = installation_.Device(request.deviceNumber);
    const std::int32_t counts =
        ConvertOnce(entry, installation_.NowSeconds(),
                    request.zeroCorrection == VnsrLib::ZeroCorrectionCode::On,
                    installation_.NextNoiseKey(), device->outputs, installation_.Config().faults);
    properties_.SetIoValue(counts);
    return MakeOutcome(Result::Ok);
}

Outcome ServiceRequestControl::WriteAnalogOutput(const RequestCopy& request,
                                                 InstalledDevice& device) {
    const std::int32_t output = request.startChannel;
    if (output < 0 || output >= Board::AnalogOutputs) {
        return MakeOutcome(Result::OutputNotAvailable, {Int(output)});
    }
    // The first mask undoes sign extension: a word read as -16384 becomes 49152. The second keeps
    // the gain code bits, and a refusal names just those.
    const std::int32_t gainCode = (request.startGainCode & 0xFFFF) & Board::GainCodeMask;
    const auto range = OutputRangeOfGainCode(gainCode);
    if (!range) {
        return MakeOutcome(Result::OutputRangeNotAvailable, {Int(gainCode)});
    }
    // A value that is not a number becomes NaN, which the test below refuses: comparisons with NaN
    // are false, and the condition is negated.
    const double written = request.ioValue.IsNumber() ? request.ioValue.AsDouble() : std::nan("");
    // The range is tested after rounding: 65535.4 becomes 65535 and passes, 65535.5 becomes 65536
    // and is refused. The refusal quotes the value as written.
    const double code = std::nearbyint(written);  // halves to even
    if (!(code >= 0.0 && code <= HighestOutputCode)) {
        return MakeOutcome(Result::OutputCodeOutOfRange, {NumberOf(request.ioValue)});
    }
    const double volts =
        DrivenVolts(static_cast<std::int32_t>(code), *range,
                    installation_.Config().faults.outputs[static_cast<std::size_t>(output)]);
    // Recorded with its time, because a running block is generated only at its end and must still
    // find the level at each conversion. The history is therefore cut here only when the device is
    // idle.
    device.outputs[static_cast<std::size_t>(output)].Set(installation_.NowSeconds(), volts);
    if (!RunningOn(device)) {
        SettleOutputs(device);
    }
    return MakeOutcome(Result::Ok);
}

// Allowed during an acquisition, as it uses neither the converter nor the buffer.
Outcome ServiceRequestControl::ReadDigitalInput(const RequestCopy& request,
                                                InstalledDevice& device) {
    const std::int32_t port = request.startChannel;
    if (port < 0 || port >= Board::DigitalPorts) {
        return MakeOutcome(Result::PortNotAvailable, {Int(port)});
    }
    // Each input port is wired to the output port of the same number.
    const auto p = static_cast<std::size_t>(port);
    properties_.SetIoValue(PortInput(device.ports[p], installation_.Config().faults.ports[p]));
    return MakeOutcome(Result::Ok);
}

Outcome ServiceRequestControl::WriteDigitalOutput(const RequestCopy& request,
                                                  InstalledDevice& device) {
    const std::int32_t port = request.startChannel;
    if (port < 0 || port >= Board::DigitalPorts) {
        return MakeOutcome(Result::PortNotAvailable, {Int(port)});
    }
    // Any 32-bit integer is accepted and cut to its low byte: 256 drives 0 and -1 drives 255.
    const auto value = request.ioValue.ToInt32();
    if (!value) {
        return MakeOutcome(Result::OutputValueNotANumber, {NumberOf(request.ioValue)});
    }
    // The port latches the low 8 bits.
    device.ports[static_cast<std::size_t>(port)] = static_cast<std::uint8_t>(*value & 0xFF);
    return MakeOutcome(Result::Ok);
}

// --- Board state ------------------------------------------------------------------------------

bool ServiceRequestControl::RunningOn(const InstalledDevice& device) const {
    // Compares addresses, so a device object must stay in place while an acquisition runs on it.
    return running_ && running_->device == &device;
}

void ServiceRequestControl::SettleOutputs(InstalledDevice& device) {
    // With no block to sample them, only the outputs' present levels matter.
    if (!RunningOn(device)) {
        for (OutputTrack& track : device.outputs) {
            track.ForgetBefore(installation_.NowSeconds());
        }
    }
}

// --- Event pump -------------------------------------------------------------------------------

std::uint64_t ServiceRequestControl::PostAfter(std::int64_t boardDelayNs,
                                               std::function<void()> action) {
    // No delay means posting directly, without converting to host time; otherwise HostDelay turns
    // the board delay into the pump's. The returned key can withdraw the callback.
    return boardDelayNs == 0
               ? events_.Post(std::move(action))
               : events_.PostAfter(installation_.HostDelay(boardDelayNs), std::move(action));
}

}  // namespace TrxSim
