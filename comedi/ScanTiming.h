#pragma once
// The timing of a Comedi command: the scan period it runs at, the timed command nearest the one
// asked for, and the kernel buffer a block needs.
//
//   TimingEventKind 8, RatePeriod p tics    scan_begin_src TRIG_TIMER, p x 100 ns, where the
//                                           subdevice takes it (convert TRIG_NOW where it takes
//                                           that); comedi_get_cmd_generic_timed's command where
//                                           the timed scan cannot be kept exactly; checked by
//                                           comedi_command_test; the actual period is read back,
//                                           must be within 1 % of p, and goes back into
//                                           RatePeriod (in whole tics) once the command runs

#include <cstdint>
#include <optional>
#include <string>

#include "comedi/Boards.h"
#include "comedi/ComediCalls.h"
#include "comedi/RequestCheck.h"

namespace ComediBackend {

// How far the board's actual scan period may be from the one asked for (its timer's rounding).
inline constexpr double PeriodTolerance = 0.01;
// The longest scan period a command's 32-bit nanosecond argument holds, in tics.
inline constexpr std::int64_t LongestPeriodTics = 0xFFFFFFFFll / 100;

// The scan period a command runs at, as the board has it; 0 when it has none.
std::int64_t ActualPeriod(const Command& command);
// "1000" for a period of 1 ms; "0" for none.
std::string ScansPerSecond(std::int64_t periodNs);

// The command `cmd` (comedi_get_cmd_generic_timed's) timed to scan every `askedNs`: where
// the scan begin takes a timer the period itself is asked for, otherwise the generic command
// runs; the accepted command nearest the period, within PeriodTolerance, goes to `chosen`.
// Refusal, or nothing.
std::optional<Outcome> TimeCommand(OpenBoard& board, const SubdeviceInfo& subdevice,
                                   const Command& cmd, std::int64_t askedNs, bool triggered,
                                   Command& chosen);

// The kernel buffer a plan needs, in bytes: a second and a quarter of its data, or the whole
// block if that is less, so that an event loop held up for up to a second loses nothing.
std::int64_t WantedBufferBytes(const AcquisitionPlan& plan);

}  // namespace ComediBackend
