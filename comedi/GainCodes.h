#pragma once
// Gains, ranges and periods as the Comedi backend codes them. A gain g selects the range
// -10/|g| to +10/|g| V when negative and 0 to 10/g V when positive; GainToCode hands out one code
// per distinct gain, and the range is looked up on the board at the start, where a board without
// it refuses. Periods are tics of 100 ns, the program's unit on either board; a Comedi command
// times in nanoseconds.

#include <cstdint>
#include <optional>
#include <vector>

namespace ComediBackend {

// GainToCode's answer for a gain that selects no range (0, not a number).
inline constexpr std::int16_t NoGainCode = -1;
// The gain code is the low 13 bits of the gain code word, the input mode bits 13 and 14.
inline constexpr std::int32_t GainCodeMask = 0x1FFF;
inline constexpr int InputModeShift = 13;
inline constexpr std::int32_t InputModeMask = 0x3;
// How NoGainCode reads back from a gain code word's low bits.
inline constexpr std::int32_t NoGainCodeBits = NoGainCode & GainCodeMask;

// Input modes as the list carries them.
namespace InputMode {
inline constexpr int Ground = 0;
inline constexpr int Differential = 2;
inline constexpr int Common = 3;
}  // namespace InputMode

class GainCodes {
  public:
    // The code of `gain`: the same code for the same gain, NoGainCode for one with no range, and
    // NoGainCode too once every code is taken.
    std::int16_t CodeOf(float gain);
    // The gain a code stands for.
    std::optional<float> GainOf(std::int32_t code) const;

  private:
    std::vector<float> gains_;
};

struct VoltageSpan {
    double min = 0.0;
    double max = 0.0;
};

// -10/|g| to +10/|g| V for a negative gain, 0 to 10/g V for a positive one; nothing for 0 or a
// gain that is no finite number.
std::optional<VoltageSpan> SpanOfGain(double gain);
// Whether a board's range is that span, allowing for the rounding of a single-precision gain.
bool SameSpan(double min, double max, VoltageSpan span);

// SecondsToTics(253, seconds): the period in whole tics of 100 ns (halves to even); -1 for
// another time base, or a period that rounds outside 1 to 2147483647 tics.
inline constexpr std::int16_t TicsTimeBase = 253;
inline constexpr std::int64_t NanosecondsPerTic = 100;
std::int32_t SecondsToTics(std::int16_t base, float seconds);
// A period in tics as nanoseconds, and nanoseconds as the nearest whole tics (halves up).
constexpr std::int64_t TicsToNanoseconds(std::int64_t tics) {
    return tics * NanosecondsPerTic;
}
constexpr std::int64_t NanosecondsToTics(std::int64_t ns) {
    return (ns + NanosecondsPerTic / 2) / NanosecondsPerTic;
}

}  // namespace ComediBackend
