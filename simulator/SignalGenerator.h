#pragma once
// The converter that turns what the test fixture wired to the board's inputs carries
// (FixtureSignals.h) into counts, a block at a time or one conversion. Signals are functions of
// the board's own time, so consecutive blocks join without a phase step.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "simulator/BoardFaults.h"
#include "simulator/BoardModel.h"
#include "simulator/BoardOutputs.h"
#include "simulator/FixtureSignals.h"

namespace TrxSim {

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

// Peak of the converter's input noise, volts.
inline constexpr double NoisePeakVolts = 0.6e-3;

}  // namespace TrxSim
