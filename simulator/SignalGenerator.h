#pragma once
// What the test fixture wired to the board's inputs carries, and the converter that turns it
// into counts. Signals are functions of the board's own time, so consecutive blocks join
// without a phase step.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "simulator/BoardFaults.h"
#include "simulator/BoardModel.h"

namespace TrxSim {

enum class SourceKind { Sine, Square, Triangle, Level, OutputLoopback };

struct SignalSource {
    SourceKind kind = SourceKind::Level;
    double amplitude = 0.0;  // volts: peak of the waveforms, the level of a DC source
    double frequency = 0.0;  // hertz
    int output = 0;          // which analog output a loopback channel sees
};

// Channel 0: 1 kHz sine, 5 V peak; 1: 500 Hz square +/-2.5 V; 2: 250 Hz triangle +/-7.5 V;
// 3 to 13: DC at (channel - 8) V; 14 and 15: analog outputs 0 and 1 through a loopback cable.
SignalSource SourceOfChannel(int channel);

// The voltage an analog output drives over board time: its level before the first recorded
// change and each change since. Only the changes inside a running block need keeping.
class OutputTrack {
  public:
    OutputTrack() = default;
    explicit OutputTrack(double initialVolts) : initial_(initialVolts) {}
    void Set(double boardSeconds, double volts);
    // Forgets changes before `boardSeconds`, keeping the level they left.
    void ForgetBefore(double boardSeconds);
    double At(double boardSeconds) const;
    bool Changes() const { return !changes_.empty(); }
    double Initial() const { return initial_; }

  private:
    double initial_ = 0.0;
    std::vector<std::pair<double, double>> changes_;  // (board seconds, volts), in time order
};

using OutputTracks = std::array<OutputTrack, Board::AnalogOutputs>;

// One entry of the scanned channel/gain list.
struct ScanEntry {
    int channel = 0;
    AnalogRange range;
};

struct BlockSetup {
    std::span<const ScanEntry> entries;
    std::int64_t scans = 0;
    double firstSampleSeconds = 0.0;  // board time of the first conversion
    double conversionInterval = 0.0;  // seconds between two conversions (entries of a scan too)
    bool zeroCorrection = false;
    std::uint64_t noiseKey = 0;  // distinct per block: the noise is deterministic per seed
    const OutputTracks* outputs = nullptr;
    const BoardFaults* faults = nullptr;  // none: a sound board
};

// Fills `counts` (scans x entries, entries varying fastest). `counts` must hold that many.
void GenerateBlock(const BlockSetup& setup, std::span<std::int32_t> counts);

// One conversion of `channel` at `boardSeconds`.
std::int32_t ConvertOnce(const ScanEntry& entry, double boardSeconds, bool zeroCorrection,
                         std::uint64_t noiseKey, const OutputTracks& outputs,
                         const BoardFaults& faults);

// The noise-free voltage at an input.
double SourceVolts(const SignalSource& source, double boardSeconds, const OutputTracks& outputs);

// The noise-free voltage the input amplifier of `channel` sees: its source with its spurs, or
// the mean over the inputs shorted to it.
double InputNodeVolts(int channel, double boardSeconds, const OutputTracks& outputs,
                      const BoardFaults& faults);

// The voltage an analog output drives for a written code in its range.
double DrivenVolts(std::int32_t code, AnalogRange range, const OutputFault& fault);
// The level the outputs start at: 0 V in the +/-10 V range, or the stuck code's in it.
double PowerUpVolts(const OutputFault& fault);

// What a digital input port reads of the output port wired to it.
std::uint8_t PortInput(std::uint8_t outputLatch, const PortFault& fault);

// Peak of the converter's input noise, volts.
inline constexpr double NoisePeakVolts = 0.6e-3;

}  // namespace TrxSim
