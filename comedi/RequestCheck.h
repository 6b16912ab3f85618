#pragma once
// What a Comedi board can carry out: checks a request copy against the opened board and turns
// an acceptable one into a command (or a single value's channel). Every refusal names the value
// and the reason; nothing is changed to fit.
//
// The mapping, request to Comedi:
//   list entry (channel c, gain g, mode m)  packed channel CR_PACK(c, r, aref): r is the board's
//                                           range -10/|g|..+10/|g| V (g < 0) or 0..10/g V
//                                           (g > 0) on channel c; m 0, 2, 3 is AREF_GROUND,
//                                           AREF_DIFF, AREF_COMMON
//   TimingEventKind 8, RatePeriod p tics    scan_begin_src TRIG_TIMER, p x 100 ns, where the
//                                           subdevice takes it (convert TRIG_NOW where it takes
//                                           that); comedi_get_cmd_generic_timed's command where
//                                           the timed scan cannot be kept exactly; checked by
//                                           comedi_command_test; the actual period is read back,
//                                           must be within 1 % of p, and goes back into
//                                           RatePeriod (in whole tics) once the command runs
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
#include "comedi/ReadTypes.h"
#include "comedi/ResultTable.h"
#include "component/Outcome.h"

namespace ComediBackend {

// Largest block, as BufferSamples holds it exactly.
inline constexpr std::int64_t MaxBufferSamples = std::int64_t{1} << 24;
// How far the board's actual scan period may be from the one asked for (its timer's rounding).
inline constexpr double PeriodTolerance = 0.01;
// The longest scan period a command's 32-bit nanosecond argument holds, in tics.
inline constexpr std::int64_t LongestPeriodTics = 0xFFFFFFFFll / 100;

// One entry of the scanned list, and how its codes become counts and volts.
struct ScanEntry {
    unsigned channel = 0;
    unsigned range = 0;
    unsigned aref = Aref::Ground;
    Range volts;
    unsigned maxdata = 0;
    unsigned Packed() const { return PackChannel(channel, range, aref); }
};

// The code as counts: a bipolar range is shifted to be signed around zero (code - (maxdata+1)/2);
// a unipolar one is the code itself.
std::int32_t CountsOf(unsigned code, const ScanEntry& entry);
// The code as volts: min + (max - min) * code / maxdata, comedi_to_phys's arithmetic.
double VoltsOf(unsigned code, const ScanEntry& entry);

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

// The kernel buffer a plan needs, in bytes: a second and a quarter of its data, or the whole
// block if that is less, so that an event loop held up for up to a second loses nothing.
std::int64_t WantedBufferBytes(const AcquisitionPlan& plan);

// One analog-input channel with its gain code word. `where` goes after the value in texts, for
// example " (list entry 3)".
std::optional<Outcome> CheckInputEntry(OpenBoard& board, const SubdeviceInfo& subdevice,
                                       std::int32_t channel, std::int32_t gainCodeWord,
                                       const GainCodes& gains, const std::string& where,
                                       ScanEntry& entry);

// The analog output channel and range of a single value.
std::optional<Outcome> CheckOutputChannel(OpenBoard& board, const SubdeviceInfo& subdevice,
                                          std::int32_t channel, std::int32_t gainCodeWord,
                                          const GainCodes& gains, ScanEntry& entry);

// The board's ranges on a channel as text: "-10 to +10 V, -5 to +5 V".
std::string RangesText(ComediCalls& calls, unsigned subdevice, unsigned channel);

using VnsrLib::SubsystemName;
std::string SourceName(unsigned source);  // "TRIG_NOW"; "none" for 0

}  // namespace ComediBackend
