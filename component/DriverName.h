#pragma once
// The driver's name on the boundary, as the host writes it to Req_DLL_name: the same for every
// board behind it.

#include <string>

namespace VnsrLib {

inline constexpr const char* DriverName = "TRX5520";

// Whether writing `name` opens the driver: "TRX5520" or "*.DLL", in any case, with an optional
// trailing "$".
bool DriverNameOpens(const std::string& name);

}  // namespace VnsrLib
