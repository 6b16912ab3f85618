#pragma once
// Fixed facts of the simulated TRX-5520 board.

namespace TrxSim {

inline constexpr const char* DriverName = "TRX5520";
inline constexpr const char* DefaultModel = "TRX-5520";

}  // namespace TrxSim
