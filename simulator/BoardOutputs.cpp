/*
 * Keeps each output's voltage as a starting level plus time-ordered changes, and applies output
 * and port faults to what was written. Set appends, At searches by time, and ForgetBefore folds
 * old changes into the starting level.
 */
#include "simulator/BoardOutputs.h"

#include <algorithm>
#include <iterator>

namespace TrxSim {

void OutputTrack::Set(double boardSeconds, double volts) {
    // A change can only be later than the last one: board time does not run backwards.
    changes_.emplace_back(boardSeconds, volts);
}

// A change exactly at boardSeconds is kept; the last one dropped becomes the new starting level.
void OutputTrack::ForgetBefore(double boardSeconds) {
    auto keep = std::find_if(changes_.begin(), changes_.end(),
                             [&](const auto& c) { return c.first >= boardSeconds; });
    if (keep != changes_.begin()) {
        initial_ = std::prev(keep)->second;
        changes_.erase(changes_.begin(), keep);
    }
}

double OutputTrack::At(double boardSeconds) const {
    // upper_bound makes a change count from its own instant, and the latest of several at one
    // instant wins.
    auto after = std::upper_bound(changes_.begin(), changes_.end(), boardSeconds,
                                  [](double t, const auto& c) { return t < c.first; });
    return after == changes_.begin() ? initial_ : std::prev(after)->second;
}

double DrivenVolts(std::int32_t code, AnalogRange range, const OutputFault& fault) {
    return OutputVolts(fault.stuckCode.value_or(code), range) * (1.0 + fault.gainErrorPpm * 1e-6);
}

double PowerUpVolts(const OutputFault& fault) {
    if (!fault.stuckCode) {
        return 0.0;
    }
    return DrivenVolts(*fault.stuckCode, *OutputRangeOfGainCode(0), fault);
}

std::uint8_t PortInput(std::uint8_t outputLatch, const PortFault& fault) {
    // A bit in both masks reads 1, since stuckHigh is applied last.
    return static_cast<std::uint8_t>((outputLatch & ~fault.stuckLow) | fault.stuckHigh);
}

}  // namespace TrxSim
