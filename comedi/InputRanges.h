#pragma once
// Ranges and references on a Comedi board: a list entry's channel, gain and input mode as the
// board's channel, range and analog reference, and how its codes become counts and volts.
//
//   list entry (channel c, gain g, mode m)  packed channel CR_PACK(c, r, aref): r is the board's
//                                           range -10/|g|..+10/|g| V (g < 0) or 0..10/g V
//                                           (g > 0) on channel c; m 0, 2, 3 is AREF_GROUND,
//                                           AREF_DIFF, AREF_COMMON

#include <cstdint>
#include <optional>
#include <string>

#include "comedi/Boards.h"
#include "comedi/ComediCalls.h"
#include "comedi/GainCodes.h"
#include "comedi/ReadTypes.h"

namespace ComediBackend {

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

}  // namespace ComediBackend
