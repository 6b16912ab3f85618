/*
 * Holds the lookup tables and arithmetic that relate gain codes, ranges, volts, counts and tics. A
 * gain code becomes an AnalogRange, which CountScaleOf and OutputVolts then use to convert between
 * codes and volts. Unknown codes and modes are answered with an empty optional or a fallback
 * value, so callers must check before using a range.
 */
#include "simulator/BoardModel.h"

#include <array>
#include <cmath>
#include <limits>

namespace TrxSim {

namespace {
constexpr std::array<double, 4> kGains{1.0, 2.0, 4.0, 8.0};

// Measured offsets of the inputs' buffer amplifiers, in counts of the converter.
constexpr std::array<std::int32_t, Board::AnalogInputChannels> kZeroOffsets{
    3, -2, 4, -3, 2, -4, 5, -1, 3, -5, 1, -3, 4, -2, 2, -4};
}  // namespace

std::optional<AnalogRange> InputRangeOfGainCode(std::int32_t gainCode) {
    if (gainCode < 0 || gainCode >= GainCodeCount) {
        return std::nullopt;
    }
    const bool bipolar = gainCode < 4;
    // The remainder picks the gain within either half of the codes: code 6 is unipolar with gain
    // 4, hence 0 to 2.5 V.
    return AnalogRange{bipolar, 10.0 / kGains[static_cast<std::size_t>(gainCode % 4)]};
}

// Codes 2, 3, 6 and 7 are valid for inputs but yield nothing here.
std::optional<AnalogRange> OutputRangeOfGainCode(std::int32_t gainCode) {
    switch (gainCode) {
        case 0:
        case 1:
        case 4:
        case 5:
            return InputRangeOfGainCode(gainCode);
        default:
            return std::nullopt;
    }
}

// Exact comparison works because 1, 2, 4 and 8 have exact float values. A gain of -2 gives code 1
// and +2 gives code 5; zero and NaN match nothing.
std::int16_t GainToCode(float gain) {
    for (std::size_t i = 0; i < kGains.size(); ++i) {
        if (static_cast<double>(gain) == -kGains[i]) {
            return static_cast<std::int16_t>(i);
        }
        if (static_cast<double>(gain) == kGains[i]) {
            return static_cast<std::int16_t>(i + 4);
        }
    }
    return -1;
}

std::int32_t SecondsToTics(double seconds) {
    // NaN would fail both limit tests below and reach the integer cast, whose result would be
    // undefined.
    if (std::isnan(seconds)) {
        return 0;
    }
    const double tics = std::nearbyint(seconds * static_cast<double>(Board::TimeBaseHz));
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // The limits are tested as doubles before the cast, because casting an out-of-range value is
    // undefined; infinities end here too.
    if (tics <= lo) {
        return std::numeric_limits<std::int32_t>::min();
    }
    if (tics >= hi) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(tics);
}

std::optional<int> HighestChannel(int inputMode) {
    switch (inputMode) {
        case InputMode::SingleEnded:
        case InputMode::PseudoDifferential:
            return Board::AnalogInputChannels - 1;
        case InputMode::Differential:
            return Board::DifferentialChannels - 1;
        default:
            return std::nullopt;
    }
}

const char* InputModeName(int inputMode) {
    switch (inputMode) {
        case InputMode::SingleEnded:
            return "single-ended";
        case InputMode::Differential:
            return "differential";
        case InputMode::PseudoDifferential:
            return "pseudo-differential";
        default:
            return "unknown";
    }
}

// The top code lies one count below full scale: in the +/-10 V range 5 V is 16384 counts, but +10
// V would be 32768, one above the highest.
CountScale CountScaleOf(AnalogRange range) {
    if (range.bipolar) {
        return {32768.0 / range.fullScale, range.fullScale / 32768.0, -32768, 32767};
    }
    return {65536.0 / range.fullScale, range.fullScale / 65536.0, 0, 65535};
}

double OutputVolts(std::int32_t code, AnalogRange range) {
    if (range.bipolar) {
        // Code 0 is negative full scale and 32768 is 0 V.
        return (code - 32768) * (range.fullScale / 32768.0);
    }
    return code * (range.fullScale / 65536.0);
}

std::int32_t ZeroOffsetCounts(int channel) {
    if (channel < 0 || channel >= Board::AnalogInputChannels) {
        return 0;
    }
    return kZeroOffsets[static_cast<std::size_t>(channel)];
}

}  // namespace TrxSim
