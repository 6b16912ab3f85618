/*
 * Carries out device, block and single-value requests on the simulated board, returning refusals
 * as outcomes. StartBlock checks a request, plans its timing, keeps it in running_ and schedules
 * EndBlock through the feed. EndBlock computes all counts in one go and hands them over, or
 * reports an overrun; CancelBlock drops the block instead. One block at most is held for the whole
 * board, whichever device it uses. Output writes are recorded with their board time, so a block
 * computed at its end still sees the levels that held while it ran.
 */
#include "simulator/SimulatedBoard.h"

#include <cmath>
#include <memory>
#include <vector>

#include "simulator/BoardModel.h"

namespace TrxSim {

using VnsrLib::Value;

namespace {
std::string Int(std::int64_t v) {
    return std::to_string(v);
}

// Quotes a string so that a refusal message tells the text "5" from the number 5.
std::string NumberOf(const Value& v) {
    return v.IsString() ? "\"" + v.AsString() + "\"" : PlainNumber(v.AsDouble());
}
}  // namespace

// --- Devices ----------------------------------------------------------------------------------

std::optional<Outcome> SimulatedBoard::OpenDevice(std::int32_t number,
                                                  VnsrLib::DeviceFacts& facts) {
    const InstalledDevice* device = installation_.Device(number);
    if (device == nullptr) {
        return MakeOutcome(Result::NoSuchDevice, {Int(number), installation_.DeviceNumbers()});
    }
    // The facts are filled in only once the device is found; a refusal leaves them as they were.
    facts = {device->config.model, Installation::SubsystemMask(device->config)};
    return std::nullopt;
}

std::optional<VnsrLib::DeviceDescription> SimulatedBoard::Describe(std::int32_t number) {
    const InstalledDevice* device = installation_.Device(number);
    if (device == nullptr) {
        return std::nullopt;
    }
    VnsrLib::DeviceDescription d{device->config.model, Installation::SubsystemMask(device->config)};
    for (std::size_t sub = 0; sub < d.dmaResource.size(); ++sub) {
        d.dmaResource[sub] = DmaResourceOf(device->config, static_cast<int>(sub));
        d.interruptResource[sub] = InterruptResourceOf(device->config, static_cast<int>(sub));
    }
    return d;
}

// --- Methods ----------------------------------------------------------------------------------

Value SimulatedBoard::GainToCode(float& gain) {
    // The qualifier is needed: the bare name would find this member and call itself. The same
    // holds for SecondsToTics below.
    return TrxSim::GainToCode(gain);
}

Value SimulatedBoard::SecondsToTics(std::int16_t base, float seconds) {
    if (base != Board::TicsTimeBase) {
        return std::int32_t{0};  // no such time base: a zero period, refused at the start
    }
    return TrxSim::SecondsToTics(static_cast<double>(seconds));
}

// --- The block --------------------------------------------------------------------------------

Outcome SimulatedBoard::StartBlock(const RequestCopy& request, VnsrLib::BlockFeed& feed) {
    AcquisitionSetup setup;
    // A refusal returns before running_ is touched, so it does not disturb a block already held
    // there.
    if (auto refused = CheckAcquisition(request, setup)) {
        return *refused;
    }
    // The lookup is not tested here, so the request must name an installed device by this point.
    InstalledDevice& device = *installation_.Device(request.deviceNumber);
    const std::int64_t armedNs = installation_.NowNs();
    const std::int64_t waitNs =
        setup.triggered ? TriggerDelayNs(armedNs, setup.triggerPolarity) : 0;
    const SimConfig& config = installation_.Config();
    // With overrunAfterBlocks at 3, three blocks fill and the fourth overruns. Overrun and
    // cancelled blocks do not count as filled.
    const bool inject = config.overrunAfterBlocks > 0 && !faultInjected_ &&
                        blocksFilled_ >= config.overrunAfterBlocks;

    Acquisition a;
    a.device = &device;
    a.feed = &feed;
    a.firstConversionNs = armedNs + waitNs;
    a.injectedFault = inject;
    // An external clock does not run from the board's time base, so the time base error leaves it
    // alone.
    a.timeBaseRatio = setup.externalClock ? 1.0 : TimeBaseRatio(config.faults.timeBasePpm);
    a.timing = PlanBlock(BlockPlan{static_cast<std::int64_t>(setup.entries.size()), setup.scans,
                                   setup.scanPeriodTics, a.timeBaseRatio,
                                   TransferCapacity(setup.mode), inject});
    // This moves the setup away, so everything read from it has to come above this line.
    a.setup = std::move(setup);
    running_ = std::move(a);
    // The block samples nothing earlier than the moment it was armed, so older output history can
    // go. Changes from now on are kept until the block ends.
    for (OutputTrack& track : device.outputs) {
        track.ForgetBefore(static_cast<double>(armedNs) * 1e-9);
    }

    // The new request takes the board's one buffer (its memory stays with the driver).
    feed.Started();
    // The end is counted from arming, so the wait for the trigger is added to the planned
    // duration.
    const std::int64_t endNs = waitNs + running_->timing.endNs;
    if (endNs == 0) {
        feed.Step([this] { EndBlock(); });
    } else {
        // The planned end is in board time, which HostDelay turns into the time to wait. The
        // callback holds a bare this, so the board must outlive the pending step.
        feed.StepAfter(installation_.HostDelay(endNs), [this] { EndBlock(); });
    }
    return MakeOutcome(Result::Ok);
}

void SimulatedBoard::EndBlock() {
    // Nothing is left to end once CancelBlock has cleared running_.
    if (!running_) {
        return;
    }
    // The acquisition is taken out and running_ cleared before the feed is told. A new block
    // started from that call is then not wiped, and SettleOutputs finds the device idle.
    Acquisition a = std::move(*running_);
    running_.reset();
    if (a.timing.overrun) {
        // The mark is set when the injected overrun is delivered, not when it is planned, so
        // cancelling that block leaves the injection to a later one.
        if (a.injectedFault) {
            faultInjected_ = true;
        }
        SettleOutputs(*a.device);
        // The conversions that did not fit the FIFO are lost; the board ends the request.
        a.feed->Overran();
        return;
    }

    const auto n = static_cast<std::int64_t>(a.setup.entries.size());
    VnsrLib::BlockData data;
    data.counts.assign(static_cast<std::size_t>(n * a.setup.scans), 0);
    BlockSetup block;
    block.entries = a.setup.entries;
    block.scans = a.setup.scans;
    block.firstSampleSeconds = static_cast<double>(a.firstConversionNs) * 1e-9;
    // Divides the scan period in seconds by the number of entries: with 4 entries and a ratio of
    // 1, conversions are a quarter of a scan apart. A ratio above 1 is a fast clock and shortens
    // the interval.
    block.conversionInterval = static_cast<double>(a.setup.scanPeriodTics) /
                               (static_cast<double>(Board::TimeBaseHz * n) * a.timeBaseRatio);
    block.zeroCorrection = a.setup.zeroCorrection;
    // The key is drawn once and kept in the block's setup, so making the block again gives the
    // same noise.
    block.noiseKey = installation_.NextNoiseKey();
    block.outputs = &a.device->outputs;
    block.faults = &installation_.Config().faults;
    GenerateBlock(block, data.counts);
    // One factor per entry, in list order, on the nominal scale; an injected gain error therefore
    // stays visible in the volts.
    for (const ScanEntry& e : a.setup.entries) {
        data.voltsPerCount.push_back(CountScaleOf(e.range).voltsPerCount);
    }
    // What made the block, to make it again once its counts are let go: the signals and the
    // noise are functions of board time and the block's noise key.
    struct Made {
        BlockSetup setup;
        std::vector<ScanEntry> entries;
        OutputTracks outputs;
    };
    // Copies the entries and output tracks because block only points at them: the entries go away
    // with this call, and the tracks change with later writes. The copy must be taken before
    // SettleOutputs below drops the history the block was sampled from.
    auto made = std::make_shared<const Made>(Made{block, a.setup.entries, a.device->outputs});
    // The shared pointer keeps the copies alive as long as the callable. The pointers inside the
    // stored setup still refer to the originals, so entries and outputs are set to the copies
    // first. GenerateBlock cannot enlarge counts, which must already have room for the whole
    // block.
    data.remake = [made](VnsrLib::BlockCounts& counts) {
        BlockSetup setup = made->setup;
        setup.entries = made->entries;
        setup.outputs = &made->outputs;
        GenerateBlock(setup, counts);
    };
    ++blocksFilled_;
    SettleOutputs(*a.device);
    a.feed->Filled(std::move(data), a.setup.notify);
}

// Drops the block without counts and without a call to the feed. The device pointer is saved first
// because it lives in running_, and running_ is cleared before settling because SettleOutputs does
// nothing for a running device.
void SimulatedBoard::CancelBlock() {
    if (!running_) {
        return;
    }
    InstalledDevice* device = running_->device;
    running_.reset();
    SettleOutputs(*device);
}

// --- Single values ----------------------------------------------------------------------------

Outcome SimulatedBoard::ReadAnalogInput(const RequestCopy& request, VnsrLib::ReadBack& read) {
    ScanEntry entry;
    if (auto refused = CheckScanEntry(request.startChannel, request.startGainCode, "", entry)) {
        return *refused;
    }
    InstalledDevice* device = installation_.Device(request.deviceNumber);
    // Converts at the present board time with a noise key of its own, whether or not a block is
    // running.
    read =
        ConvertOnce(entry, installation_.NowSeconds(),
                    request.zeroCorrection == VnsrLib::ZeroCorrectionCode::On,
                    installation_.NextNoiseKey(), device->outputs, installation_.Config().faults);
    return MakeOutcome(Result::Ok);
}

Outcome SimulatedBoard::WriteAnalogOutput(const RequestCopy& request) {
    InstalledDevice& device = *installation_.Device(request.deviceNumber);
    const std::int32_t output = request.startChannel;
    if (output < 0 || output >= Board::AnalogOutputs) {
        return MakeOutcome(Result::OutputNotAvailable, {Int(output)});
    }
    const std::int32_t gainCode = (request.startGainCode & 0xFFFF) & Board::GainCodeMask;
    const auto range = OutputRangeOfGainCode(gainCode);
    if (!range) {
        return MakeOutcome(Result::OutputRangeNotAvailable, {Int(gainCode)});
    }
    // A value that is not a number becomes NaN, which fails the negated range test below and so
    // shares its refusal.
    const double written = request.ioValue.IsNumber() ? request.ioValue.AsDouble() : std::nan("");
    // Rounding comes before the range test, so -0.4 becomes zero and is accepted as code 0, while
    // -0.6 becomes -1 and is refused.
    const double code = std::nearbyint(written);  // halves to even
    if (!(code >= 0.0 && code <= HighestOutputCode)) {
        return MakeOutcome(Result::OutputCodeOutOfRange, {NumberOf(request.ioValue)});
    }
    const double volts =
        DrivenVolts(static_cast<std::int32_t>(code), *range,
                    installation_.Config().faults.outputs[static_cast<std::size_t>(output)]);
    // The level is stored with its time, so a running block sees the old level before this moment
    // and the new one after it.
    device.outputs[static_cast<std::size_t>(output)].Set(installation_.NowSeconds(), volts);
    if (!RunningOn(device)) {
        SettleOutputs(device);
    }
    return MakeOutcome(Result::Ok);
}

Outcome SimulatedBoard::ReadDigitalInput(const RequestCopy& request, VnsrLib::ReadBack& read) {
    const InstalledDevice& device = *installation_.Device(request.deviceNumber);
    const std::int32_t port = request.startChannel;
    if (port < 0 || port >= Board::DigitalPorts) {
        return MakeOutcome(Result::PortNotAvailable, {Int(port)});
    }
    // Each input port is wired to the output port of the same number.
    const auto p = static_cast<std::size_t>(port);
    read = PortInput(device.ports[p], installation_.Config().faults.ports[p]);
    return MakeOutcome(Result::Ok);
}

Outcome SimulatedBoard::WriteDigitalOutput(const RequestCopy& request) {
    InstalledDevice& device = *installation_.Device(request.deviceNumber);
    const std::int32_t port = request.startChannel;
    if (port < 0 || port >= Board::DigitalPorts) {
        return MakeOutcome(Result::PortNotAvailable, {Int(port)});
    }
    const auto value = request.ioValue.ToInt32();
    if (!value) {
        return MakeOutcome(Result::OutputValueNotANumber, {NumberOf(request.ioValue)});
    }
    // The port latches the low 8 bits.
    device.ports[static_cast<std::size_t>(port)] = static_cast<std::uint8_t>(*value & 0xFF);
    return MakeOutcome(Result::Ok);
}

// --- Board state ------------------------------------------------------------------------------

bool SimulatedBoard::RunningOn(const InstalledDevice& device) const {
    return running_ && running_->device == &device;
}

// Trimming during a block would lose levels that EndBlock has yet to sample, so callers that end a
// block must clear running_ first.
void SimulatedBoard::SettleOutputs(InstalledDevice& device) {
    // With no block to sample them, only the outputs' present levels matter.
    if (!RunningOn(device)) {
        for (OutputTrack& track : device.outputs) {
            track.ForgetBefore(installation_.NowSeconds());
        }
    }
}

}  // namespace TrxSim
