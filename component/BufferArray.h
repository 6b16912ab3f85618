#pragma once
// BufferToArray's destination: the caller's own array storage, filled in place.

#include <cstdint>
#include <span>
#include <variant>

namespace VnsrLib {

using BufferArray = std::variant<std::span<std::int32_t>, std::span<double>>;

}  // namespace VnsrLib
