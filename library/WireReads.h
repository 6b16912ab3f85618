#pragma once
// Narrowing of values read back from the driver, with the rules this library applies when a
// value does not fit the type it is used as.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "component/Value.h"

namespace VantrelLibrary {

// What a result code that cannot be read as a 16-bit integer is reported as: a failure code,
// so that an unreadable result never passes for success (0).
inline constexpr std::int16_t UnreadableResultCode = std::numeric_limits<std::int16_t>::min();

// "Read as 32-bit integer, used as 16-bit": nothing when either step does not fit.
inline std::optional<std::int16_t> Int16Via32(const VnsrLib::Value& v) {
    const std::optional<std::int32_t> wide = v.ToInt32();
    if (!wide || *wide < std::numeric_limits<std::int16_t>::min() ||
        *wide > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*wide);
}

// A value used as a 16-bit register: its low 16 bits in two's complement, 0 for a value that is
// no number. Used where a value left from an earlier request may be any size.
inline std::int16_t Low16BitsOf(const VnsrLib::Value& v) {
    if (!v.IsNumber() || !std::isfinite(v.AsDouble())) {
        return 0;
    }
    const double r = std::fmod(std::nearbyint(v.AsDouble()), 65536.0);
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::int32_t>(r) & 0xFFFF));
}

// A result code as the callers see it: the value read, or UnreadableResultCode.
inline std::int16_t ResultCodeOf(const VnsrLib::Value& v) {
    return Int16Via32(v).value_or(UnreadableResultCode);
}

}  // namespace VantrelLibrary
