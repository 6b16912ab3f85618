/*
 * Turns the text of one fault key into settings in BoardFaults. ApplyFault picks the parser; a
 * list parser first clears its own fault everywhere, then has ForEachItem split the value and pass
 * the fields of each item to a callback. A callback returns false for a malformed item, which
 * ForEachItem reports as a ParseError, and throws by itself for a repeated one. Giving a key again
 * therefore replaces its earlier list and leaves the faults of other keys alone. Items are stored
 * as they are read, so those before a refused item are already in place when the error is thrown.
 */
#include "simulator/FaultKeys.h"

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "simulator/ConfigText.h"
#include "simulator/ResultTable.h"

namespace TrxSim {

namespace {

using ConfigText::Number;
using ConfigText::ParseError;
using ConfigText::Quoted;
using ConfigText::Split;
using ConfigText::Trim;

constexpr double kWidestGainErrorPpm = 1e6;      // gain 0 to 2
constexpr double kWidestOffsetCounts = 65536.0;  // the converter's whole span
constexpr double kWidestDeadVolts = 15.0;        // the input amplifier's supply rails
constexpr double kHighestNoiseCountsRms = 65536.0;
constexpr double kHighestSpurHz = 10e6;  // the time base; anything above only aliases again
constexpr double kHighestSpurVolts = 20.0;
// 1e5 ppm is 10 percent either way.
constexpr double kWidestTimeBasePpm = 1e5;

// Both bounds are included. Text that is no whole number and a number out of range give the same
// empty result, so callers report both with the form of the item.
std::optional<int> WholeIn(std::string_view s, int lo, int hi) {
    const auto n = Number<int>(s);
    if (!n || *n < lo || *n > hi) {
        return std::nullopt;
    }
    return n;
}

// A real number in lo..hi; a sign of its own ("+50") is taken as well.
std::optional<double> RealIn(std::string_view s, double lo, double hi) {
    // Strips a single plus before Number sees the text. Looking at the next character keeps "+-5"
    // from turning into a valid -5, and the size test leaves a lone "+" as it is.
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') {
        s.remove_prefix(1);
    }
    const auto x = Number<double>(s);
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too; testing x < lo or x > hi would let it through.
    if (!x || !(*x >= lo && *x <= hi)) {
        return std::nullopt;
    }
    return x;
}

// An empty result means neither level, which differs from a level of 0. Just the single characters
// count: "01" or "high" is refused.
std::optional<bool> Level(std::string_view s) {
    if (s == "0" || s == "1") {
        return s == "1";
    }
    return std::nullopt;
}

// Calls `take` with the ':'-separated fields of each ','-separated item of a fault list; an
// item it does not take is refused with the form the key accepts.
template <typename Take>
void ForEachItem(const std::string& key, std::string_view value, const std::string& form,
                 Take take) {
    for (std::string_view item : Split(value, ',')) {
        // Blanks are trimmed around the item and again around each field, so " 3 : 50 " arrives at
        // the callback as "3" and "50".
        item = Trim(item);
        std::vector<std::string_view> fields = Split(item, ':');
        for (std::string_view& f : fields) {
            f = Trim(f);
        }
        if (!take(fields)) {
            throw ParseError{key + " item " + Quoted(item) + " is not " + form};
        }
    }
}

// Throws on each call and does not return, so callers need no exit after it.
void Twice(const std::string& key, const std::string& what) {
    throw ParseError{key + " names " + what + " twice"};
}

// Text for messages alone. The limit applied is Board::AnalogInputChannels - 1, so the two have to
// change together.
const std::string kInputs = "an input from 0 to 15";

// gain_error, offset, noise: CH:X with X in lo..hi.
void ParseInputNumbers(const std::string& key, std::string_view value, const std::string& name,
                       double lo, double hi, double InputFault::*field, BoardFaults& faults) {
    // Resetting the field on each input makes the list the whole setting: an input it does not
    // name ends at 0 instead of keeping a value from an earlier use of the key.
    for (InputFault& input : faults.inputs) {
        input.*field = 0.0;
    }
    const std::string form = "CH:" + name + " with CH " + kInputs + " and " + name + " from " +
                             PlainNumber(lo) + " to " + PlainNumber(hi);
    // Repeats need marks of their own because 0 is a legal value: in "3:0,3:5" the field still
    // reads 0 at the second item, and just the mark shows that input 3 was named before.
    std::array<bool, Board::AnalogInputChannels> seen{};
    ForEachItem(key, value, form, [&](const std::vector<std::string_view>& f) {
        if (f.size() != 2) {
            return false;
        }
        const auto ch = WholeIn(f[0], 0, Board::AnalogInputChannels - 1);
        const auto x = RealIn(f[1], lo, hi);
        if (!ch || !x) {
            return false;
        }
        // The exchange sets the mark and returns the old one in one step. It comes after the
        // checks above, so the index is known to be in range.
        if (std::exchange(seen[static_cast<std::size_t>(*ch)], true)) {
            Twice(key, "input " + std::to_string(*ch));
        }
        faults.inputs[static_cast<std::size_t>(*ch)].*field = *x;
        return true;
    });
}

void ParseDead(std::string_view value, BoardFaults& faults) {
    for (InputFault& input : faults.inputs) {
        input.deadVolts.reset();
    }
    const std::string form = "CH or CH:VOLTS with CH " + kInputs + " and VOLTS from " +
                             PlainNumber(-kWidestDeadVolts) + " to " +
                             PlainNumber(kWidestDeadVolts);
    ForEachItem("dead", value, form, [&](const std::vector<std::string_view>& f) {
        if (f.empty() || f.size() > 2) {
            return false;
        }
        const auto ch = WholeIn(f[0], 0, Board::AnalogInputChannels - 1);
        // Without a second field the conditional yields an optional that holds 0.0, not an empty
        // one, and so passes the test below: "4" makes input 4 dead at 0 V, "4:2.5" at 2.5 V.
        const auto volts = f.size() == 2 ? RealIn(f[1], -kWidestDeadVolts, kWidestDeadVolts) : 0.0;
        if (!ch || !volts) {
            return false;
        }
        // The optional serves as the repeat mark, since it was reset for each input above and
        // holds a value even when the voltage given is 0.
        auto& dead = faults.inputs[static_cast<std::size_t>(*ch)].deadVolts;
        if (dead) {
            Twice("dead", "input " + std::to_string(*ch));
        }
        dead = *volts;
        return true;
    });
}

void ParseShort(std::string_view value, BoardFaults& faults) {
    // An entry c of shorts joins inputs c and c + 1, so the list of inputs in the text becomes a
    // list of joints between neighbours.
    faults.shorts.fill(false);
    std::array<bool, Board::AnalogInputChannels> seen{};
    ForEachItem(
        "short", value, "CH with CH " + kInputs, [&](const std::vector<std::string_view>& f) {
            // The field count is tested before f[0] is read; any count but 1 gives an empty result
            // and is refused as malformed.
            const auto ch =
                f.size() == 1 ? WholeIn(f[0], 0, Board::AnalogInputChannels - 1) : std::nullopt;
            if (!ch) {
                return false;
            }
            // Repeats are judged by the input as written, not by the entry it sets. "14,15" is
            // accepted although both set entry 14, while "14,14" is refused.
            if (std::exchange(seen[static_cast<std::size_t>(*ch)], true)) {
                Twice("short", "input " + std::to_string(*ch));
            }
            // The last input has no higher neighbour: it is shorted to the one below.
            faults.shorts[static_cast<std::size_t>(std::min(*ch, Board::AnalogInputChannels - 2))] =
                true;
            return true;
        });
}

void ParseSpur(std::string_view value, BoardFaults& faults) {
    for (InputFault& input : faults.inputs) {
        input.spurs.clear();
    }
    const std::string form = "CH:HZ:VOLTS with CH " + kInputs + ", HZ more than 0 up to " +
                             PlainNumber(kHighestSpurHz) + " and VOLTS (peak) from 0 to " +
                             PlainNumber(kHighestSpurVolts);
    ForEachItem("spur", value, form, [&](const std::vector<std::string_view>& f) {
        if (f.size() != 3) {
            return false;
        }
        const auto ch = WholeIn(f[0], 0, Board::AnalogInputChannels - 1);
        const auto hz = RealIn(f[1], 0.0, kHighestSpurHz);
        const auto volts = RealIn(f[2], 0.0, kHighestSpurVolts);
        // RealIn includes its lower bound, so a frequency of exactly 0 has to be refused here. A
        // spur of 0 volts is accepted.
        if (!ch || !hz || !(*hz > 0.0) || !volts) {
            return false;
        }
        // An input may be named several times, each item adding one more sine to it, even one
        // equal to an earlier spur. Past the limit the item is well formed, so the error speaks of
        // the count and not of the form.
        auto& spurs = faults.inputs[static_cast<std::size_t>(*ch)].spurs;
        if (spurs.size() == MaxSpursPerInput) {
            throw ParseError{"spur gives input " + std::to_string(*ch) + " more than " +
                             std::to_string(MaxSpursPerInput) + " spurs"};
        }
        spurs.push_back(Spur{*hz, *volts});
        return true;
    });
}

// stuck_bit and missing_code: WHERE:BIT:0|1, setting a bit of `high` or `low` of each place.
template <typename Bits>
void ParseStuckBits(const std::string& key, std::string_view value, const std::string& form,
                    int places, int bits, const std::string& placeName, Bits bitsOf) {
    // bitsOf returns a tuple of references, so high and low are the stored masks themselves and
    // assigning to them clears the fault in place. A bitsOf that returned copies would make this
    // loop and the one below do nothing.
    for (int p = 0; p < places; ++p) {
        auto [high, low] = bitsOf(p);
        high = 0;
        low = 0;
    }
    ForEachItem(key, value, form, [&](const std::vector<std::string_view>& f) {
        if (f.size() != 3) {
            return false;
        }
        const auto place = WholeIn(f[0], 0, places - 1);
        const auto bit = WholeIn(f[1], 0, bits - 1);
        const auto level = Level(f[2]);
        if (!place || !bit || !level) {
            return false;
        }
        // Fetched after the checks because bitsOf indexes an array with the place it is given.
        auto [high, low] = bitsOf(*place);
        const auto mask = static_cast<unsigned>(1u << *bit);
        // Looking in both masks refuses a bit named twice at the same level and also one asked to
        // be 0 and 1 at once, as in "2:3:1,2:3:0". No bit can therefore be set in both high and
        // low.
        if (((high | low) & mask) != 0) {
            Twice(key, "bit " + std::to_string(*bit) + " of " + placeName + " " +
                           std::to_string(*place));
        }
        auto& set = *level ? high : low;
        // The OR with an unsigned mask gives an unsigned result; the cast brings it back to the
        // type of the stored mask. Bit 5 at level 1 adds 0x20 to high, at level 0 it adds 0x20 to
        // low.
        set = static_cast<std::remove_reference_t<decltype(set)>>(set | mask);
        return true;
    });
}

void ParseOutputGain(std::string_view value, BoardFaults& faults) {
    for (OutputFault& out : faults.outputs) {
        out.gainErrorPpm = 0.0;
    }
    const std::string form = "OUT:PPM with OUT an output 0 or 1 and PPM from " +
                             PlainNumber(-kWidestGainErrorPpm) + " to " +
                             PlainNumber(kWidestGainErrorPpm);
    // Marks are kept apart from the values because an error of 0 ppm may be given explicitly and
    // would look like an output not yet named.
    std::array<bool, Board::AnalogOutputs> seen{};
    ForEachItem("ao_gain", value, form, [&](const std::vector<std::string_view>& f) {
        if (f.size() != 2) {
            return false;
        }
        const auto out = WholeIn(f[0], 0, Board::AnalogOutputs - 1);
        const auto ppm = RealIn(f[1], -kWidestGainErrorPpm, kWidestGainErrorPpm);
        if (!out || !ppm) {
            return false;
        }
        if (std::exchange(seen[static_cast<std::size_t>(*out)], true)) {
            Twice("ao_gain", "output " + std::to_string(*out));
        }
        faults.outputs[static_cast<std::size_t>(*out)].gainErrorPpm = *ppm;
        return true;
    });
}

void ParseOutputStuck(std::string_view value, BoardFaults& faults) {
    for (OutputFault& out : faults.outputs) {
        out.stuckCode.reset();
    }
    ForEachItem("ao_stuck", value,
                "OUT:CODE with OUT an output 0 or 1 and CODE a whole number from 0 to " +
                    std::to_string(HighestOutputCode),
                [&](const std::vector<std::string_view>& f) {
                    if (f.size() != 2) {
                        return false;
                    }
                    const auto out = WholeIn(f[0], 0, Board::AnalogOutputs - 1);
                    const auto code = WholeIn(f[1], 0, HighestOutputCode);
                    if (!out || !code) {
                        return false;
                    }
                    // An empty stuckCode means the output works, so code 0 remains usable as a
                    // stuck value, and a held value here can come just from an earlier item of
                    // this list.
                    auto& stuck = faults.outputs[static_cast<std::size_t>(*out)].stuckCode;
                    if (stuck) {
                        Twice("ao_stuck", "output " + std::to_string(*out));
                    }
                    stuck = *code;
                    return true;
                });
}

void ParseNoLoopback(std::string_view value, BoardFaults& faults) {
    for (OutputFault& out : faults.outputs) {
        out.loopbackBroken = false;
    }
    ForEachItem("no_loopback", value, "OUT with OUT an output 0 or 1",
                [&](const std::vector<std::string_view>& f) {
                    const auto out =
                        f.size() == 1 ? WholeIn(f[0], 0, Board::AnalogOutputs - 1) : std::nullopt;
                    if (!out) {
                        return false;
                    }
                    auto& broken = faults.outputs[static_cast<std::size_t>(*out)].loopbackBroken;
                    // The flag was cleared for both outputs above, so finding it set means a
                    // repeat within this list, not a leftover from an earlier use of the key.
                    if (broken) {
                        Twice("no_loopback", "output " + std::to_string(*out));
                    }
                    broken = true;
                    return true;
                });
}

}  // namespace

// An unknown key returns false with faults untouched, which lets the caller try the key elsewhere
// or refuse it. A known key returns true or throws, so false never stands for a bad value.
bool ApplyFault(BoardFaults& faults, const std::string& key, std::string_view value) {
    if (key == "gain_error") {
        ParseInputNumbers(key, value, "PPM", -kWidestGainErrorPpm, kWidestGainErrorPpm,
                          &InputFault::gainErrorPpm, faults);
    } else if (key == "offset") {
        ParseInputNumbers(key, value, "COUNTS", -kWidestOffsetCounts, kWidestOffsetCounts,
                          &InputFault::offsetCounts, faults);
    } else if (key == "noise") {
        // The lower bound is 0 because an RMS figure has no sign.
        ParseInputNumbers(key, value, "COUNTS_RMS", 0.0, kHighestNoiseCountsRms,
                          &InputFault::extraNoiseCountsRms, faults);
    } else if (key == "dead") {
        ParseDead(value, faults);
    } else if (key == "short") {
        ParseShort(value, faults);
    } else if (key == "spur") {
        ParseSpur(value, faults);
    } else if (key == "stuck_bit") {
        // The lambda picks the pair of masks for a place, which is all that separates this key
        // from missing_code: here 8 bits of a digital port, there 16 bits of an input's converter
        // code.
        ParseStuckBits(key, value,
                       "PORT:BIT:0|1 with PORT a digital port from 0 to 4 and BIT from 0 to 7",
                       Board::DigitalPorts, 8, "port", [&](int p) {
                           PortFault& port = faults.ports[static_cast<std::size_t>(p)];
                           return std::tie(port.stuckHigh, port.stuckLow);
                       });
    } else if (key == "missing_code") {
        ParseStuckBits(key, value,
                       "CH:BIT:0|1 with CH " + kInputs + " and BIT a converter bit from 0 to 15",
                       Board::AnalogInputChannels, 16, "input", [&](int c) {
                           InputFault& input = faults.inputs[static_cast<std::size_t>(c)];
                           return std::tie(input.codeBitsHigh, input.codeBitsLow);
                       });
    } else if (key == "ao_gain") {
        ParseOutputGain(value, faults);
    } else if (key == "ao_stuck") {
        ParseOutputStuck(value, faults);
    } else if (key == "no_loopback") {
        ParseNoLoopback(value, faults);
    } else if (key == "timebase_ppm") {
        // One number for the whole board, not a list: there is nothing to clear and a later value
        // simply replaces the earlier one. The text reaches RealIn without the trimming that
        // ForEachItem does.
        const auto ppm = RealIn(value, -kWidestTimeBasePpm, kWidestTimeBasePpm);
        if (!ppm) {
            throw ParseError{"timebase_ppm must be a number from " +
                             PlainNumber(-kWidestTimeBasePpm) + " to " +
                             PlainNumber(kWidestTimeBasePpm) + ", not " + Quoted(value)};
        }
        faults.timeBasePpm = *ppm;
    } else {
        return false;
    }
    return true;
}

}  // namespace TrxSim
