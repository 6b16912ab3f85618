#pragma once
// The board's outputs: what its analog outputs drive over board time, and what a digital input
// port reads of the output port wired to it.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "simulator/BoardFaults.h"
#include "simulator/BoardModel.h"

namespace TrxSim {

// The voltage an analog output drives over board time: its level before the first recorded
// change and each change since. Only the changes inside a running block need keeping.
class OutputTrack {
  public:
    OutputTrack() = default;
    explicit OutputTrack(double initialVolts) : initial_(initialVolts) {}
    void Set(double boardSeconds, double volts);
    // Forgets changes before `boardSeconds`, keeping the level they left.
    void ForgetBefore(double boardSeconds);
    double At(double boardSeconds) const;
    bool Changes() const { return !changes_.empty(); }
    double Initial() const { return initial_; }

  private:
    double initial_ = 0.0;
    std::vector<std::pair<double, double>> changes_;  // (board seconds, volts), in time order
};

using OutputTracks = std::array<OutputTrack, Board::AnalogOutputs>;

using OutputTracks = std::array<OutputTrack, Board::AnalogOutputs>;

// The voltage an analog output drives for a written code in its range.
double DrivenVolts(std::int32_t code, AnalogRange range, const OutputFault& fault);
// The level the outputs start at: 0 V in the +/-10 V range, or the stuck code's in it.
double PowerUpVolts(const OutputFault& fault);

// What a digital input port reads of the output port wired to it.
std::uint8_t PortInput(std::uint8_t outputLatch, const PortFault& fault);

}  // namespace TrxSim
