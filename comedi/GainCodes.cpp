/*
 * Numbers gains with small codes, and works out voltage spans and timer tics. A code is the gain's
 * position in a list that CodeOf only appends to, so GainOf can look it up later.
 */
#include "comedi/GainCodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ComediBackend {

namespace {
constexpr double kFullScale = 10.0;
// Codes 0 to 8190: the low 13 bits of NoGainCode are not handed out.
constexpr std::size_t kCodes = static_cast<std::size_t>(NoGainCodeBits);
// A single-precision gain carries about seven digits.
constexpr double kRelativeTolerance = 1e-6;
}  // namespace

std::int16_t GainCodes::CodeOf(float gain) {
    if (!SpanOfGain(gain)) {
        return NoGainCode;
    }
    // Compared exactly, so gains that differ in the last digit get separate codes.
    auto it = std::find(gains_.begin(), gains_.end(), gain);
    if (it != gains_.end()) {
        return static_cast<std::int16_t>(it - gains_.begin());
    }
    if (gains_.size() >= kCodes) {
        return NoGainCode;
    }
    gains_.push_back(gain);
    return static_cast<std::int16_t>(gains_.size() - 1);
}

std::optional<float> GainCodes::GainOf(std::int32_t code) const {
    if (code < 0 || static_cast<std::size_t>(code) >= gains_.size()) {
        return std::nullopt;
    }
    return gains_[static_cast<std::size_t>(code)];
}

std::optional<VoltageSpan> SpanOfGain(double gain) {
    if (!std::isfinite(gain) || gain == 0.0) {
        return std::nullopt;
    }
    const double top = kFullScale / std::fabs(gain);
    // A tiny gain such as 1e-320 makes the division overflow to infinity.
    if (!std::isfinite(top)) {
        return std::nullopt;
    }
    // Gain -2 gives -5 to 5 V, gain 2 gives 0 to 5 V.
    return gain < 0 ? VoltageSpan{-top, top} : VoltageSpan{0.0, top};
}

bool SameSpan(double min, double max, VoltageSpan span) {
    // Scaled by the larger end, since min may be 0: for a 10 V span it is 0.00001 V.
    const double tolerance =
        kRelativeTolerance * std::max(std::fabs(span.min), std::fabs(span.max));
    return std::fabs(min - span.min) <= tolerance && std::fabs(max - span.max) <= tolerance;
}

std::int32_t SecondsToTics(std::int16_t base, float seconds) {
    if (base != TicsTimeBase) {
        return -1;
    }
    const double tics =
        std::nearbyint(static_cast<double>(seconds) * 1e9 / static_cast<double>(NanosecondsPerTic));
    // Written as a negation so that NaN is refused too; the cast below is undefined for values out
    // of range.
    if (!(tics >= 1.0) || tics > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return -1;
    }
    return static_cast<std::int32_t>(tics);
}

}  // namespace ComediBackend
