#pragma once
// Configuration of the simulated board, read once at start from one environment variable.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "simulator/BoardFaults.h"

namespace TrxSim {

struct SimDevice {
    std::int16_t number = 0;
    std::string model = "TRX-5520";
    bool hasAnalogInput = true;
};

struct SimConfig {
    std::vector<SimDevice> devices{SimDevice{}};
    bool driverInstalled = true;
    int overrunAfterBlocks = 0;  // 0: never inject a data overrun
    std::uint64_t noiseSeed = 1;
    double timingScale = 1.0;  // board time runs this many times slower than real time
    BoardFaults faults;        // on every configured device
};

inline constexpr const char* ConfigVariable = "NULBASE_SIM";

// Parses the variable's text. Unknown keys or bad values give one line on `err` and the
// default configuration.
SimConfig ParseSimConfig(const std::string& text, std::ostream& err);
// Reads ConfigVariable from the environment (default configuration when unset).
SimConfig SimConfigFromEnvironment(std::ostream& err);

}  // namespace TrxSim
