/*
 * Turns a channel and its gain code word into the channel, range and reference a Comedi board
 * needs, and refuses what the board lacks. The word's low bits give a gain, the gain a voltage
 * span, and the span is searched for among the ranges of that channel. The ScanEntry that results
 * carries the span and maxdata that CountsOf and VoltsOf later need to convert codes. Both checks
 * return nothing on success and fill the entry only after the last test, so a refusal leaves it as
 * it was.
 */
#include "comedi/InputRanges.h"

#include "comedi/ResultTable.h"

namespace ComediBackend {

namespace {

// Where the matching range of `span` is on a channel, if the board has it.
std::optional<unsigned> FindRange(ComediCalls& calls, unsigned subdevice, unsigned channel,
                                  VoltageSpan span) {
    // A count of 0 or below skips the loop and ends as no match.
    const int n = calls.RangeCount(subdevice, channel);
    for (int i = 0; i < n; ++i) {
        const auto r = calls.GetRange(subdevice, channel, static_cast<unsigned>(i));
        // Ranges in another unit are passed over, since their limits could equal the span by
        // number alone. If two ranges match, the lower index wins.
        if (r && r->unit == UnitVolt && SameSpan(r->min, r->max, span)) {
            return static_cast<unsigned>(i);
        }
    }
    return std::nullopt;
}

// Only words a refusal; CheckInputEntry calls it after ArefOfMode has accepted the mode, so the
// empty text is not reached from there.
const char* ReferenceName(int mode) {
    switch (mode) {
        case InputMode::Ground:
            return "ground";
        case InputMode::Differential:
            return "differential";
        case InputMode::Common:
            return "common";
        default:
            return "";
    }
}

// Pairs the reference that goes into the packed channel with the subdevice flag that shows the
// board offers it. Mode 1 has no case and gives nothing, like any other unlisted number.
std::optional<std::pair<unsigned, unsigned>> ArefOfMode(int mode) {
    switch (mode) {
        case InputMode::Ground:
            return std::pair{Aref::Ground, SubdeviceFlag::Ground};
        case InputMode::Differential:
            return std::pair{Aref::Diff, SubdeviceFlag::Diff};
        case InputMode::Common:
            return std::pair{Aref::Common, SubdeviceFlag::Common};
        default:
            return std::nullopt;
    }
}

// The gain a gain code word stands for, or the refusal.
std::optional<Outcome> GainOfWord(std::int32_t word, const GainCodes& gains,
                                  const std::string& where, float& gain) {
    const std::int32_t code = word & GainCodeMask;
    // Tested before the lookup so that a gain without a range gets its own text instead of "gain
    // code 8191 is not known". The output gain is written only on success.
    if (code == NoGainCodeBits) {
        return MakeOutcome(Result::GainHasNoRange, {where});
    }
    const std::optional<float> g = gains.GainOf(code);
    if (!g) {
        return MakeOutcome(Result::GainCodeUnknown, {Int(code), where});
    }
    gain = *g;
    return std::nullopt;
}

}  // namespace

std::int32_t CountsOf(unsigned code, const ScanEntry& entry) {
    if (entry.volts.min < 0.0) {
        // With maxdata 65535 the middle is 32768, so code 0 becomes -32768 and code 65535 becomes
        // 32767. The sum is done in 64 bits because maxdata + 1 could wrap in unsigned.
        const std::int64_t mid = (std::int64_t{entry.maxdata} + 1) / 2;
        return static_cast<std::int32_t>(std::int64_t{code} - mid);
    }
    return static_cast<std::int32_t>(code);
}

double VoltsOf(unsigned code, const ScanEntry& entry) {
    // Avoids a division by zero for a channel that reports no codes above 0. Otherwise code 0
    // gives min and code maxdata gives max.
    if (entry.maxdata == 0) {
        return 0.0;
    }
    return entry.volts.min + (entry.volts.max - entry.volts.min) * static_cast<double>(code) /
                                 static_cast<double>(entry.maxdata);
}

// Lists what the channel does offer, in the board's order, for the two refusals about a missing
// range. It skips the same non-volt ranges as FindRange, so the text shows just the candidates
// that were compared.
std::string RangesText(ComediCalls& calls, unsigned subdevice, unsigned channel) {
    std::string text;
    const int n = calls.RangeCount(subdevice, channel);
    for (int i = 0; i < n; ++i) {
        const auto r = calls.GetRange(subdevice, channel, static_cast<unsigned>(i));
        if (r && r->unit == UnitVolt) {
            if (!text.empty()) {
                text += ", ";
            }
            text += RangeText(r->min, r->max);
        }
    }
    return text.empty() ? "none in volts" : text;
}

std::optional<Outcome> CheckInputEntry(OpenBoard& board, const SubdeviceInfo& subdevice,
                                       std::int32_t channel, std::int32_t gainCodeWord,
                                       const GainCodes& gains, const std::string& where,
                                       ScanEntry& entry) {
    // The word travels as 16 bits; take its bit pattern. The gain first: the word of a gain
    // without a code borrows from the mode bits.
    const std::int32_t word = gainCodeWord & 0xFFFF;
    float gain = 0.0f;
    if (auto refused = GainOfWord(word, gains, where, gain)) {
        return refused;
    }
    // Example: word 0x4005 has gain code 5 and, shifted by 13, mode 2, differential. Bit 15 is
    // masked away.
    const int mode = static_cast<int>((word >> InputModeShift) & InputModeMask);
    const auto aref = ArefOfMode(mode);
    if (!aref) {
        return MakeOutcome(Result::InputModeNotSupported, {Int(mode), where});
    }
    const std::string dev = DeviceNumber(board);
    if ((subdevice.flags & aref->second) == 0) {
        return MakeOutcome(Result::ReferenceNotOnBoard,
                           {Int(mode), where, ReferenceName(mode), dev, board.Label()});
    }
    // The sign is tested first, because a negative channel cast to unsigned would become a huge
    // number.
    if (channel < 0 || static_cast<unsigned>(channel) >= subdevice.channels) {
        return MakeOutcome(Result::ChannelNotOnBoard,
                           {Int(channel), where, dev, board.Label(),
                            Int(static_cast<std::int64_t>(subdevice.channels) - 1)});
    }
    const auto c = static_cast<unsigned>(channel);
    // The dereference relies on GainCodes handing out codes only for gains that have a span; a
    // gain of 0 gets NoGainCode and was refused above.
    const VoltageSpan span = *SpanOfGain(gain);
    ComediCalls& calls = board.Calls();
    const std::optional<unsigned> range = FindRange(calls, subdevice.index, c, span);
    if (!range) {
        return MakeOutcome(Result::RangeNotOnBoard,
                           {NumberText(gain), where, RangeText(span.min, span.max), dev,
                            board.Label(), Int(channel), RangesText(calls, subdevice.index, c)});
    }
    entry.channel = c;
    entry.range = *range;
    entry.aref = aref->first;
    entry.volts = *calls.GetRange(subdevice.index, c, *range);
    entry.maxdata = calls.MaxData(subdevice.index, c);
    return std::nullopt;
}

// Unlike the input check, this one tests the channel before the gain and ignores the mode bits:
// the reference is ground whatever the word says. The gain texts get an empty `where`, since a
// single value has no list entry to name.
std::optional<Outcome> CheckOutputChannel(OpenBoard& board, const SubdeviceInfo& subdevice,
                                          std::int32_t channel, std::int32_t gainCodeWord,
                                          const GainCodes& gains, ScanEntry& entry) {
    const std::string dev = DeviceNumber(board);
    if (channel < 0 || static_cast<unsigned>(channel) >= subdevice.channels) {
        return MakeOutcome(Result::OutputNotAvailable,
                           {Int(channel), dev, board.Label(),
                            Int(static_cast<std::int64_t>(subdevice.channels) - 1)});
    }
    float gain = 0.0f;
    if (auto refused = GainOfWord(gainCodeWord & 0xFFFF, gains, "", gain)) {
        return refused;
    }
    const auto c = static_cast<unsigned>(channel);
    const VoltageSpan span = *SpanOfGain(gain);
    ComediCalls& calls = board.Calls();
    const std::optional<unsigned> range = FindRange(calls, subdevice.index, c, span);
    if (!range) {
        return MakeOutcome(Result::OutputRangeNotOnBoard,
                           {NumberText(gain), RangeText(span.min, span.max), dev, board.Label(),
                            Int(channel), RangesText(calls, subdevice.index, c)});
    }
    entry.channel = c;
    entry.range = *range;
    entry.aref = Aref::Ground;
    entry.volts = *calls.GetRange(subdevice.index, c, *range);
    entry.maxdata = calls.MaxData(subdevice.index, c);
    return std::nullopt;
}

}  // namespace ComediBackend
