/*
 * Keeps the configured boards with the state of their outputs and converts between host time and
 * board time. The constructor builds the board list once; after that boards are found by number.
 * NowNs divides by the timing scale and HostDelay multiplies by it, so the two are inverses and
 * have to change together.
 */
#include "simulator/Installation.h"

#include <algorithm>
#include <cmath>

#include "component/DispatchIds.h"
#include "component/DriverName.h"

namespace TrxSim {

Installation::Installation(VnsrLib::EventPump& pump, SimConfig config)
    : pump_(pump), config_(std::move(config)), origin_(pump.Now()) {
    // The negated test also catches NaN, and isfinite catches infinity. NowNs divides by the
    // scale, so a value of 0 must not get past this point.
    if (!(config_.timingScale > 0.0) || !std::isfinite(config_.timingScale)) {
        config_.timingScale = 1.0;
    }
    for (const SimDevice& d : config_.devices) {
        InstalledDevice device{d, {}, {}};
        // Each output starts at the voltage its own fault settings give at power-up, so the faults
        // must be in the configuration before this runs.
        for (std::size_t o = 0; o < device.outputs.size(); ++o) {
            device.outputs[o] = OutputTrack(PowerUpVolts(config_.faults.outputs[o]));
        }
        devices_.push_back(std::move(device));
    }
}

bool Installation::DriverOpens(const std::string& name) const {
    return config_.driverInstalled && VnsrLib::DriverNameOpens(name);
}

InstalledDevice* Installation::Device(std::int32_t number) {
    auto it = std::find_if(devices_.begin(), devices_.end(), [number](const InstalledDevice& d) {
        return d.config.number == number;
    });
    // Points into devices_, which is filled in the constructor and not resized later, so the
    // pointer stays valid. If two boards share a number, the first configured is found.
    return it == devices_.end() ? nullptr : &*it;
}

std::string Installation::DeviceNumbers() const {
    std::string out;
    for (const InstalledDevice& d : devices_) {
        if (!out.empty()) {
            out += ", ";
        }
        out += std::to_string(d.config.number);
    }
    return out.empty() ? "none" : out;
}

std::int32_t Installation::SubsystemMask(const SimDevice& device) {
    namespace Sub = VnsrLib::SubsystemCode;
    std::int32_t mask = 0;
    for (int bit : {Sub::Device, Sub::AnalogInput, Sub::AnalogOutput, Sub::DigitalInput,
                    Sub::DigitalOutput, Sub::CounterTimer}) {
        // The analog input is the one subsystem a board may lack; the bits of the others are set
        // for each board.
        if (bit != Sub::AnalogInput || device.hasAnalogInput) {
            mask |= 1 << bit;
        }
    }
    return mask;
}

std::int64_t Installation::NowNs() const {
    const auto host = (pump_.Now() - origin_).count();
    // At scale 1 the count is returned exactly, without a trip through double. At scale 2, 10 ms
    // of host time are 5 ms of board time.
    if (config_.timingScale == 1.0) {
        return host;
    }
    return std::llround(static_cast<double>(host) / config_.timingScale);
}

VnsrLib::EventPump::Clock Installation::HostDelay(std::int64_t boardNs) const {
    // The reverse of NowNs: at scale 2, a board delay of 5 ms means waiting 10 ms on the host.
    if (config_.timingScale == 1.0) {
        return VnsrLib::EventPump::Clock{boardNs};
    }
    return VnsrLib::EventPump::Clock{
        std::llround(static_cast<double>(boardNs) * config_.timingScale)};
}

namespace Sub = VnsrLib::SubsystemCode;

std::int32_t DmaResourceOf(const SimDevice& device, int subsystem) {
    // Only the converter has a DMA channel.
    if (subsystem == Sub::AnalogInput && device.hasAnalogInput) {
        return AnalogInputDmaChannel;
    }
    return VnsrLib::LddId::NoResource;
}

std::int32_t InterruptResourceOf(const SimDevice& device, int subsystem) {
    switch (subsystem) {
        case Sub::AnalogInput:
            return device.hasAnalogInput ? InterruptLine : VnsrLib::LddId::NoResource;
        case Sub::AnalogOutput:
        case Sub::DigitalInput:
        case Sub::DigitalOutput:
        case Sub::CounterTimer:
            return InterruptLine;
        default:
            return VnsrLib::LddId::NoResource;
    }
}

}  // namespace TrxSim
