#pragma once
// What a Comedi board can carry out: checks a buffered request against the opened board and
// turns an acceptable one into a command. Every refusal names the value and the reason; nothing
// is changed to fit. The list entries' ranges and references are checked in InputRanges, the
// timing in ScanTiming, the board's test of the command in CommandSettle.
//
// The mapping, request to Comedi:
//   list entry                              the packed channel (see InputRanges.h)
//   TimingEventKind 8, RatePeriod p tics    a timed scan (see ScanTiming.h)
//   TimingEventKind 7 (external clock)      scan_begin_src TRIG_EXT, input 0, rising edge
//   StartEventKind 1                        start_src TRIG_NOW
//   StartEventKind 7, polarity 0 / 1        start_src TRIG_EXT, input 0, CR_EDGE (rising) or
//                                           CR_EDGE | CR_INVERT (falling)
//   StopEventKind 5, BufferSamples n x s    stop_src TRIG_COUNT, stop_arg s scans; scan_end_arg n

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "comedi/Boards.h"
#include "comedi/ComediCalls.h"
#include "comedi/GainCodes.h"
#include "comedi/InputRanges.h"
#include "comedi/ReadTypes.h"
#include "comedi/ResultTable.h"
#include "component/Outcome.h"

namespace ComediBackend {

// Largest block, as BufferSamples holds it exactly.
inline constexpr std::int64_t MaxBufferSamples = std::int64_t{1} << 24;

struct AcquisitionPlan {
    unsigned subdevice = 0;
    std::vector<ScanEntry> entries;
    Command command;
    std::int64_t scans = 0;
    unsigned sampleBytes = 2;
    bool notify = true;
    bool externalClock = false;
    std::int64_t periodNs = 0;  // the actual scan period; 0 with the external clock
};

// A buffered analog-input request: checks it, builds its command and tests it on the board.
// Refusal, or the plan.
std::optional<Outcome> PlanAcquisition(const RequestCopy& request, OpenBoard& board,
                                       const GainCodes& gains, AcquisitionPlan& plan);

}  // namespace ComediBackend
