#include "comedi/RequestCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "component/BlockEvents.h"
#include "component/DispatchIds.h"

namespace ComediBackend {

namespace {

std::string Int(std::int64_t v) {
    return std::to_string(v);
}

std::string DeviceNumber(const OpenBoard& board) {
    return Int(board.Number());
}

// Where the matching range of `span` is on a channel, if the board has it.
std::optional<unsigned> FindRange(ComediCalls& calls, unsigned subdevice, unsigned channel,
                                  VoltageSpan span) {
    const int n = calls.RangeCount(subdevice, channel);
    for (int i = 0; i < n; ++i) {
        const auto r = calls.GetRange(subdevice, channel, static_cast<unsigned>(i));
        if (r && r->unit == UnitVolt && SameSpan(r->min, r->max, span)) {
            return static_cast<unsigned>(i);
        }
    }
    return std::nullopt;
}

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

// The scan period the command runs at, as the board has it.
std::int64_t ActualPeriod(const Command& c) {
    if (c.scan_begin_src == Trig::Timer) {
        return c.scan_begin_arg;
    }
    if (c.scan_begin_src == Trig::Follow && c.convert_src == Trig::Timer) {
        return std::int64_t{c.convert_arg} * static_cast<std::int64_t>(c.chanlist.size());
    }
    return 0;
}

std::string ScansPerSecond(std::int64_t periodNs) {
    return periodNs > 0 ? NumberText(1e9 / static_cast<double>(periodNs)) : "0";
}

// What the test of a command says about it, in the operator's terms.
std::optional<Outcome> Explain(int test, const Command& asked, const Command& got,
                               const OpenBoard& board, bool triggered, bool externalClock) {
    const std::string dev = DeviceNumber(board);
    const std::string name = board.Label();
    if (test == 1) {
        struct Source {
            unsigned asked;
            unsigned got;
            const char* what;
            const char* role;
        };
        const Source sources[] = {
            {asked.start_src, got.start_src,
             triggered ? "external digital trigger" : "start on command", "start"},
            {asked.scan_begin_src, got.scan_begin_src,
             externalClock ? "external pacer clock" : "timed scan", "scan begin"},
            {asked.convert_src, got.convert_src, "conversion timing", "convert"},
            {asked.scan_end_src, got.scan_end_src, "counted scan", "scan end"},
            {asked.stop_src, got.stop_src, "counted stop", "stop"},
        };
        for (const Source& s : sources) {
            if ((s.got & s.asked) != s.asked) {
                return MakeOutcome(Result::SourceNotAvailable,
                                   {dev, name, s.what, SourceName(s.asked), s.role});
            }
        }
    }
    if (test == 1 || test == 2) {
        return MakeOutcome(Result::SourcesNotCombinable,
                           {dev, name, SourceName(asked.start_src),
                            SourceName(asked.scan_begin_src), SourceName(asked.convert_src),
                            SourceName(asked.scan_end_src), SourceName(asked.stop_src)});
    }
    if (test == 3 || test == 4) {
        const bool timingChanged =
            asked.scan_begin_arg != got.scan_begin_arg || asked.convert_arg != got.convert_arg;
        if (test == 3 && timingChanged && !externalClock) {
            const std::int64_t want = ActualPeriod(asked);
            const std::int64_t nearest = ActualPeriod(got);
            return MakeOutcome(Result::PeriodOutsideBoard,
                               {Int(want), ScansPerSecond(want), dev, name,
                                ChannelsText(static_cast<std::int64_t>(asked.chanlist.size())),
                                Int(nearest), ScansPerSecond(nearest)});
        }
        struct Argument {
            unsigned asked;
            unsigned got;
            const char* what;
        };
        const Argument arguments[] = {
            {asked.start_arg, got.start_arg, "start argument (the trigger input)"},
            {asked.scan_begin_arg, got.scan_begin_arg, "scan begin argument"},
            {asked.convert_arg, got.convert_arg, "convert argument"},
            {asked.scan_end_arg, got.scan_end_arg, "scan end argument (channels per scan)"},
            {asked.stop_arg, got.stop_arg, "stop argument (scans in the block)"},
        };
        for (const Argument& a : arguments) {
            if (a.asked != a.got) {
                return MakeOutcome(Result::ArgumentChanged,
                                   {dev, name, a.what, Int(a.asked), Int(a.got)});
            }
        }
    }
    if (test == 5) {
        std::string list;
        for (unsigned packed : asked.chanlist) {
            if (!list.empty()) {
                list += ", ";
            }
            list += "channel " + Int(ChannelOf(packed)) + " range " + Int(RangeOf(packed)) +
                    " aref " + Int(ArefOf(packed));
        }
        return MakeOutcome(Result::ChannelListNotSupported, {dev, name, list});
    }
    return MakeOutcome(Result::CommandNotSettled, {dev, name, Int(test)});
}

// A command as the board settles it: the test's answer, the command asked and the one the board
// made of it. Rounding a timer to the board's clock is the one adjustment taken, and only once.
struct Settled {
    int test = 0;  // comedi_command_test's answer; < 0 when the call failed
    Command asked;
    Command got;
};

Settled Settle(ComediCalls& calls, const Command& command, bool externalClock) {
    Settled s{0, command, command};
    s.test = calls.CommandTest(s.got);
    if (s.test == 4) {
        const Command& a = s.asked;
        const Command& g = s.got;
        const bool onlyTiming = a.start_arg == g.start_arg && a.scan_end_arg == g.scan_end_arg &&
                                a.stop_arg == g.stop_arg &&
                                (!externalClock || a.scan_begin_arg == g.scan_begin_arg);
        if (onlyTiming) {
            s.test = calls.CommandTest(s.got);
        }
    }
    return s;
}

}  // namespace

std::int32_t CountsOf(unsigned code, const ScanEntry& entry) {
    if (entry.volts.min < 0.0) {
        const std::int64_t mid = (std::int64_t{entry.maxdata} + 1) / 2;
        return static_cast<std::int32_t>(std::int64_t{code} - mid);
    }
    return static_cast<std::int32_t>(code);
}

double VoltsOf(unsigned code, const ScanEntry& entry) {
    if (entry.maxdata == 0) {
        return 0.0;
    }
    return entry.volts.min + (entry.volts.max - entry.volts.min) * static_cast<double>(code) /
                                 static_cast<double>(entry.maxdata);
}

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

std::string SourceName(unsigned source) {
    struct Name {
        unsigned bit;
        const char* name;
    };
    constexpr Name names[] = {{Trig::None, "TRIG_NONE"},     {Trig::Now, "TRIG_NOW"},
                              {Trig::Follow, "TRIG_FOLLOW"}, {Trig::Timer, "TRIG_TIMER"},
                              {Trig::Count, "TRIG_COUNT"},   {Trig::Ext, "TRIG_EXT"},
                              {Trig::Int, "TRIG_INT"}};
    std::string text;
    for (const Name& n : names) {
        if ((source & n.bit) != 0) {
            if (!text.empty()) {
                text += '|';
            }
            text += n.name;
        }
    }
    return text.empty() ? "none" : text;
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
    if (channel < 0 || static_cast<unsigned>(channel) >= subdevice.channels) {
        return MakeOutcome(Result::ChannelNotOnBoard,
                           {Int(channel), where, dev, board.Label(),
                            Int(static_cast<std::int64_t>(subdevice.channels) - 1)});
    }
    const auto c = static_cast<unsigned>(channel);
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

std::optional<Outcome> PlanAcquisition(const RequestCopy& r, OpenBoard& board,
                                       const GainCodes& gains, AcquisitionPlan& plan) {
    const SubdeviceInfo* ai = board.AcquisitionSubdevice();
    if (ai == nullptr) {
        return MakeOutcome(Result::TakesNoCommands, {DeviceNumber(board), board.Label()});
    }
    if (r.zeroCorrection == VnsrLib::ZeroCorrectionCode::On) {
        return MakeOutcome(Result::ZeroCorrectionNotAvailable);
    }
    if (r.channelCount < 1) {
        return MakeOutcome(Result::EmptyChannelList);
    }
    if (r.channelCount > ChannelListCapacity) {
        return MakeOutcome(Result::ChannelListTooLong,
                           {Int(r.channelCount), Int(ChannelListCapacity)});
    }
    plan = AcquisitionPlan{};
    plan.subdevice = ai->index;
    for (std::size_t i = 0; i < r.list.size(); ++i) {
        ScanEntry e;
        const std::string where = " (list entry " + Int(static_cast<std::int64_t>(i)) + ")";
        if (auto refused = CheckInputEntry(board, *ai, r.list[i].channel, r.list[i].gainCodeWord,
                                           gains, where, e)) {
            return refused;
        }
        plan.entries.push_back(e);
    }
    const auto n = static_cast<std::int64_t>(plan.entries.size());

    if (r.timingEvent == VnsrLib::TimingEvent::InternalRate) {
        if (r.ratePeriod < 1 || r.ratePeriod > LongestPeriodTics) {
            return MakeOutcome(Result::PeriodNotPossible,
                               {Int(r.ratePeriod), Int(LongestPeriodTics)});
        }
    } else if (r.timingEvent == VnsrLib::TimingEvent::ExternalClock) {
        plan.externalClock = true;
    } else {
        return MakeOutcome(Result::TimingEventNotAvailable, {Int(r.timingEvent)});
    }
    VnsrLib::BlockStart start;
    if (auto refused = VnsrLib::CheckBlockEvents<Result>(r, start)) {
        return refused;
    }
    const bool triggered = start.triggered;
    const auto total = VnsrLib::WholeSamples(r.bufferSamples, MaxBufferSamples);
    if (!total) {
        return MakeOutcome(Result::BufferSizeNotPossible,
                           {NumberText(r.bufferSamples), Int(MaxBufferSamples)});
    }
    if (*total % n != 0) {
        return MakeOutcome(Result::BufferNotWholeScans,
                           {NumberText(r.bufferSamples), ChannelsText(n)});
    }
    plan.scans = *total / n;
    plan.notify = r.bufferNotify != 0;
    plan.sampleBytes = (ai->flags & SubdeviceFlag::LSampl) != 0 ? 4u : 2u;

    // The board's own sources for a timed scan; with the external clock the fastest conversions
    // it has, so that a scan ends well before the next clock edge.
    ComediCalls& calls = board.Calls();
    Command cmd;
    const std::int64_t askedNs = TicsToNanoseconds(r.ratePeriod);
    const unsigned hint = plan.externalClock ? 1u : static_cast<unsigned>(askedNs);
    if (calls.GetCmdGenericTimed(ai->index, cmd, static_cast<unsigned>(n), hint) < 0) {
        return CallFailed(board, "comedi_get_cmd_generic_timed");
    }
    cmd.subdev = ai->index;
    cmd.chanlist.clear();
    for (const ScanEntry& e : plan.entries) {
        cmd.chanlist.push_back(e.Packed());
    }
    cmd.start_src = triggered ? Trig::Ext : Trig::Now;
    cmd.start_arg = triggered ? (CrEdge | (r.triggerPolarity == 1 ? CrInvert : 0u)) : 0u;
    if (plan.externalClock) {
        cmd.scan_begin_src = Trig::Ext;
        cmd.scan_begin_arg = CrEdge;
    }
    cmd.scan_end_src = Trig::Count;
    cmd.scan_end_arg = static_cast<unsigned>(n);
    cmd.stop_src = Trig::Count;
    cmd.stop_arg = static_cast<unsigned>(plan.scans);

    if (plan.externalClock) {
        Settled settled = Settle(calls, cmd, true);
        if (settled.test < 0) {
            return CallFailed(board, "comedi_command_test");
        }
        if (settled.test != 0) {
            return Explain(settled.test, settled.asked, settled.got, board, triggered, true);
        }
        plan.command = std::move(settled.got);
        return std::nullopt;
    }

    // The generic timing lets scans follow each other and spaces the conversions by the period
    // over the channels, so the board's rounding of one conversion is multiplied by the channels.
    // Where the scan begin takes a timer, the scan period itself is asked for and kept exactly
    // whenever the board's timer can express it; the generic command runs only otherwise.
    std::vector<Command> candidates;
    Command mask;
    if (cmd.scan_begin_src != Trig::Timer && calls.GetCmdSrcMask(ai->index, mask) == 0 &&
        (mask.scan_begin_src & Trig::Timer) != 0) {
        Command timed = cmd;
        timed.scan_begin_src = Trig::Timer;
        timed.scan_begin_arg = static_cast<unsigned>(askedNs);
        if ((mask.convert_src & Trig::Now) != 0) {
            // All the entries of a scan at once: no conversion timer to round.
            timed.convert_src = Trig::Now;
            timed.convert_arg = 0;
        }
        candidates.push_back(std::move(timed));
    }
    candidates.push_back(cmd);

    std::optional<Settled> refused;  // the generic command's refusal, if nothing runs
    std::optional<Command> best;     // the accepted command nearest the asked period
    std::optional<Command> nearest;  // the settled command nearest it, accepted or not
    auto distance = [askedNs](const Command& c) { return std::llabs(ActualPeriod(c) - askedNs); };
    for (const Command& candidate : candidates) {
        Settled settled = Settle(calls, candidate, false);
        if (settled.test < 0) {
            return CallFailed(board, "comedi_command_test");
        }
        if (settled.test != 0) {
            refused = std::move(settled);
            continue;
        }
        const std::int64_t actual = ActualPeriod(settled.got);
        const auto want = static_cast<double>(askedNs);
        if (!nearest || distance(settled.got) < distance(*nearest)) {
            nearest = settled.got;
        }
        if (actual >= 1 &&
            std::fabs(static_cast<double>(actual) - want) <= PeriodTolerance * want &&
            (!best || distance(settled.got) < distance(*best))) {
            best = settled.got;
        }
        if (best && ActualPeriod(*best) == askedNs) {
            break;
        }
    }
    if (!best) {
        if (nearest) {
            const std::int64_t actual = ActualPeriod(*nearest);
            return MakeOutcome(
                Result::PeriodOutsideBoard,
                {Int(askedNs), ScansPerSecond(askedNs), DeviceNumber(board), board.Label(),
                 ChannelsText(n), Int(actual), ScansPerSecond(actual)});
        }
        return Explain(refused->test, refused->asked, refused->got, board, triggered, false);
    }
    plan.periodNs = ActualPeriod(*best);
    plan.command = std::move(*best);
    return std::nullopt;
}

std::int64_t WantedBufferBytes(const AcquisitionPlan& plan) {
    const auto scanBytes = static_cast<std::int64_t>(plan.entries.size() * plan.sampleBytes);
    const std::int64_t block = plan.scans * scanBytes;
    if (plan.externalClock || plan.periodNs <= 0) {
        return block;  // the clock's rate is not known: room for the whole block
    }
    // A second, and a quarter more for the poll and the kernel's own pace (on comedi_test a
    // buffer of exactly a second overran after a stall of a second).
    const std::int64_t scans = (1'250'000'000 + plan.periodNs - 1) / plan.periodNs;
    return std::min(block, scans * scanBytes);
}

}  // namespace ComediBackend
