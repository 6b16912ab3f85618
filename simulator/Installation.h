#pragma once
// What the configuration installs: the driver (or none), the boards by device number with the
// state of their outputs, and the board clock that paces them all.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "component/EventPump.h"
#include "simulator/SignalGenerator.h"
#include "simulator/SimConfig.h"

namespace TrxSim {

struct InstalledDevice {
    SimDevice config;
    OutputTracks outputs;                                   // analog outputs, volts over board time
    std::array<std::uint8_t, Board::DigitalPorts> ports{};  // digital output latches
};

class Installation {
  public:
    Installation(VnsrLib::EventPump& pump, SimConfig config);

    const SimConfig& Config() const { return config_; }
    VnsrLib::EventPump& Pump() { return pump_; }

    // Whether writing `name` to Req_DLL_name opens this driver: "TRX5520" or "*.DLL", in any
    // case, with an optional trailing "$"; never when the configuration installs no driver.
    bool DriverOpens(const std::string& name) const;

    InstalledDevice* Device(std::int32_t number);
    // "0, 1", or "none".
    std::string DeviceNumbers() const;
    static std::int32_t SubsystemMask(const SimDevice& device);

    // Board time: the pump's clock since the board was made, slowed by the timing scale.
    std::int64_t NowNs() const;
    double NowSeconds() const { return static_cast<double>(NowNs()) * 1e-9; }
    VnsrLib::EventPump::Clock HostDelay(std::int64_t boardNs) const;

    // A fresh key for the converter noise of one block or one conversion.
    std::uint64_t NextNoiseKey() { return config_.noiseSeed * 0x100000001B3ull + noiseCounter_++; }

  private:
    VnsrLib::EventPump& pump_;
    SimConfig config_;
    VnsrLib::EventPump::Clock origin_;
    std::vector<InstalledDevice> devices_;
    std::uint64_t noiseCounter_ = 0;
};

// The resource a subsystem of a device has: a DMA channel or an interrupt line, or
// LddId::NoResource.
std::int32_t DmaResourceOf(const SimDevice& device, int subsystem);
std::int32_t InterruptResourceOf(const SimDevice& device, int subsystem);

}  // namespace TrxSim
