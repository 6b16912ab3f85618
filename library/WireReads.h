#pragma once
// Narrowing of values read back from the driver, with the rules this library applies when a
// value does not fit the type it is used as.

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

// A result code as the callers see it: the value read, or UnreadableResultCode.
inline std::int16_t ResultCodeOf(const VnsrLib::Value& v) {
    return Int16Via32(v).value_or(UnreadableResultCode);
}

}  // namespace VantrelLibrary
