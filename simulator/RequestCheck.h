#pragma once
// What the board can carry out: checks a request copy against the board's channels, ranges,
// pacing and buffer limits, and turns an acceptable one into the setup of a block.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "component/Outcome.h"
#include "simulator/ReadTypes.h"
#include "simulator/ResultTable.h"
#include "simulator/SignalGenerator.h"

namespace TrxSim {

struct AcquisitionSetup {
    std::vector<ScanEntry> entries;
    std::int64_t scans = 0;
    std::int64_t scanPeriodTics = 0;
    bool externalClock = false;  // paced by the fixture, not by the board's time base
    bool triggered = false;
    int triggerPolarity = 0;
    bool zeroCorrection = false;
    bool notify = true;
    int mode = 0;
};

// A buffered analog-input request: its channel/gain list, pacing, start, stop and buffer.
// Refusal or the setup.
std::optional<Outcome> CheckAcquisition(const RequestCopy& request, AcquisitionSetup& setup);

// One channel with its gain code word. `where` is added to the channel or code in texts, for
// example " (list entry 3)".
std::optional<Outcome> CheckScanEntry(std::int32_t channel, std::int32_t gainCodeWord,
                                      const std::string& where, ScanEntry& entry);

using VnsrLib::SubsystemName;

}  // namespace TrxSim
