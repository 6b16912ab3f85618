#pragma once
// The simulated board's fault keys in NULBASE_SIM (gain_error, offset, dead, short, noise, spur,
// stuck_bit, ao_gain, ao_stuck, no_loopback, timebase_ppm, missing_code), each parsed into
// BoardFaults. A bad value throws ConfigText::ParseError.

#include <string>
#include <string_view>

#include "simulator/BoardFaults.h"

namespace TrxSim {

// Applies one fault key; false for a key that is none of them.
bool ApplyFault(BoardFaults& faults, const std::string& key, std::string_view value);

}  // namespace TrxSim
