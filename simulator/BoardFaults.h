#pragma once
// What is broken on the simulated board, as the configuration asks: faults of the inputs, the
// converter, the outputs, the digital ports and the time base. A default value is a sound
// board. The physics that each fault changes lives in SignalGenerator and AcquisitionTiming.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "simulator/BoardModel.h"

namespace TrxSim {

// An interfering sine at an input pin, on the pin's side of any short.
struct Spur {
    double frequencyHz = 0.0;
    double peakVolts = 0.0;

    bool operator==(const Spur&) const = default;
};

struct InputFault {
    double gainErrorPpm = 0.0;         // the input amplifier's gain is 1 + ppm / 10^6
    double offsetCounts = 0.0;         // a drift the zero correction does not know
    std::optional<double> deadVolts;   // the amplifier's output is stuck at this level
    double extraNoiseCountsRms = 0.0;  // white Gaussian noise added to the converter's input
    std::vector<Spur> spurs;           // at most MaxSpursPerInput
    std::uint16_t codeBitsHigh = 0;    // converter output bits stuck at 1 (missing codes)
    std::uint16_t codeBitsLow = 0;     // converter output bits stuck at 0

    bool operator==(const InputFault&) const = default;
};

struct OutputFault {
    double gainErrorPpm = 0.0;              // the output amplifier's volts are 1 + ppm / 10^6 times
    std::optional<std::int32_t> stuckCode;  // the D/A converter holds this code
    bool loopbackBroken = false;            // the cable to input 14 or 15 is open: it reads 0 V

    bool operator==(const OutputFault&) const = default;
};

struct PortFault {
    std::uint8_t stuckHigh = 0;  // input bits that read 1 whatever the output drives
    std::uint8_t stuckLow = 0;   // input bits that read 0

    bool operator==(const PortFault&) const = default;
};

inline constexpr int MaxSpursPerInput = 8;

struct BoardFaults {
    std::array<InputFault, Board::AnalogInputChannels> inputs{};
    // shorts[k]: inputs k and k + 1 are joined.
    std::array<bool, Board::AnalogInputChannels - 1> shorts{};
    std::array<OutputFault, Board::AnalogOutputs> outputs{};
    std::array<PortFault, Board::DigitalPorts> ports{};
    double timeBasePpm = 0.0;  // the 10 MHz time base runs this much fast (negative: slow)

    bool operator==(const BoardFaults&) const = default;
};

}  // namespace TrxSim
