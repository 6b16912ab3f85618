#pragma once
// Fixed facts of the simulated TRX-5520 board: its channels, ranges, time base, transfer limits
// and the conversions between volts, counts and codes. Everything here is a pure function of
// its arguments; the board's state lives elsewhere.

#include <cstdint>
#include <optional>

#include "component/DispatchIds.h"
#include "component/RequestTable.h"

namespace TrxSim {

inline constexpr const char* DefaultModel = "TRX-5520";

namespace Board {
inline constexpr int AnalogInputChannels = 16;  // single-ended and pseudo-differential
inline constexpr int DifferentialChannels = 8;  // each uses two inputs
inline constexpr int AnalogOutputs = 2;
inline constexpr int DigitalPorts = 5;
// Entries of the channel/gain list memory; the request table holds them.
inline constexpr int ChannelListCapacity = VnsrLib::ChannelListCapacity;

// Converter time base: one tic is 100 ns.
inline constexpr std::int64_t TimeBaseHz = 10'000'000;
inline constexpr std::int64_t NanosecondsPerTic = 100;

// Samples per second over all channels.
inline constexpr std::int64_t ConverterLimit = 1'000'000;
inline constexpr std::int64_t InterruptCapacity = 250'000;
inline constexpr std::int64_t PolledCapacity = 20'000;
inline constexpr std::int64_t FifoSamples = 1024;

// The external pacer on the test fixture: one scan every 100 us.
inline constexpr std::int64_t ExternalClockPeriodTics = 1000;
// The external trigger on the test fixture: 10 ms pulses, 10 per second.
inline constexpr std::int64_t TriggerPeriodNs = 100'000'000;
inline constexpr std::int64_t TriggerPulseNs = 10'000'000;

// Host memory the driver lends a buffer: the exact range of a single-precision sample count.
inline constexpr std::int64_t MaxBufferSamples = std::int64_t{1} << 24;

// SecondsToTics' time base selector for the 10 MHz clock (the only one this board has).
inline constexpr std::int16_t TicsTimeBase = VnsrLib::TicsBase;

// The gain code word: gain code in the low 13 bits, input mode in bits 13 and 14.
inline constexpr std::int32_t GainCodeMask = 0x1FFF;
inline constexpr int InputModeShift = 13;
inline constexpr std::int32_t InputModeMask = 0x3;
}  // namespace Board

namespace InputMode {
inline constexpr int SingleEnded = 0;
inline constexpr int Differential = 2;
inline constexpr int PseudoDifferential = 3;
}  // namespace InputMode

// One analog range: bipolar -fullScale..+fullScale or unipolar 0..fullScale volts.
struct AnalogRange {
    bool bipolar = true;
    double fullScale = 10.0;

    bool operator==(const AnalogRange&) const = default;
};

// Gain codes 0..7: bipolar gains 1, 2, 4, 8, then unipolar gains 1, 2, 4, 8.
inline constexpr int GainCodeCount = 8;
std::optional<AnalogRange> InputRangeOfGainCode(std::int32_t gainCode);
// The analog outputs have four of those ranges: +/-10 V, +/-5 V, 0..10 V, 0..5 V.
std::optional<AnalogRange> OutputRangeOfGainCode(std::int32_t gainCode);

// The gain code of a gain (negative gains are bipolar); -1 for a gain the board lacks.
std::int16_t GainToCode(float gain);

// A period in seconds as tics of the 10 MHz time base, rounded to the nearest tic (halves to
// even), saturating at the 32-bit limits; 0 for a non-number.
std::int32_t SecondsToTics(double seconds);

// Highest channel number an input mode reaches; nothing for a mode the board lacks.
std::optional<int> HighestChannel(int inputMode);
const char* InputModeName(int inputMode);

// Converter codes: bipolar two's complement -32768..32767, unipolar 0..65535.
struct CountScale {
    double countsPerVolt;
    double voltsPerCount;
    std::int32_t lowest;
    std::int32_t highest;
};
CountScale CountScaleOf(AnalogRange range);

// The D/A code's voltage in an output range (offset binary for bipolar ranges).
double OutputVolts(std::int32_t code, AnalogRange range);
inline constexpr std::int32_t HighestOutputCode = 65535;

// Each input's zero offset, in counts; the zero correction removes it.
std::int32_t ZeroOffsetCounts(int channel);

// Resource numbers the device descriptor reports (a DMA channel, an interrupt line).
inline constexpr std::int32_t AnalogInputDmaChannel = 5;
inline constexpr std::int32_t InterruptLine = 10;

}  // namespace TrxSim
