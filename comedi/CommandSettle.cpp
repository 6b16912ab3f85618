/*
 * Runs a command through the board's own test and turns a refusal into an outcome the operator can
 * read. Settle keeps the command as asked beside the copy the board adjusts; Explain compares such
 * a pair to find what was refused. Its branches follow the stages of the test: sources for 1 and
 * 2, arguments for 3 and 4, the channel list for 5. Neither function starts the command.
 */
#include "comedi/CommandSettle.h"

#include "comedi/ResultTable.h"
#include "comedi/ScanTiming.h"

namespace ComediBackend {

Settled Settle(ComediCalls& calls, const Command& command, bool externalClock) {
    Settled s{0, command, command};
    // Only got is handed to the test, so asked stays as the reference for every later comparison.
    s.test = calls.CommandTest(s.got);
    if (s.test == 4) {
        const Command& a = s.asked;
        const Command& g = s.got;
        // Answer 4 means arguments were adjusted. convert_arg is left out here because it may be
        // rounded, and so may scan_begin_arg unless an external clock uses it to describe its
        // input. If 100100 ns comes back as 100000 with the rest equal, the command is tested
        // again.
        const bool onlyTiming = a.start_arg == g.start_arg && a.scan_end_arg == g.scan_end_arg &&
                                a.stop_arg == g.stop_arg &&
                                (!externalClock || a.scan_begin_arg == g.scan_begin_arg);
        if (onlyTiming) {
            // The second answer stands whatever it is; a board that adjusts again leaves 4 here,
            // and the caller sees a refusal.
            s.test = calls.CommandTest(s.got);
        }
    }
    return s;
}

Outcome Explain(int test, const Command& asked, const Command& got, const OpenBoard& board,
                bool triggered, bool externalClock) {
    const std::string dev = DeviceNumber(board);
    const std::string name = board.Label();
    if (test == 1) {
        struct Source {
            unsigned asked;
            unsigned got;
            const char* what;
            const char* role;
        };
        // The order decides which source is named when several are missing.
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
            // The board clears the bits it does not support. Asked TRIG_EXT (0x40) and got 0 is a
            // refusal; asked 0x10 and got 0x10 passes.
            if ((s.got & s.asked) != s.asked) {
                return MakeOutcome(Result::SourceNotAvailable,
                                   {dev, name, s.what, SourceName(s.asked), s.role});
            }
        }
    }
    // Answer 1 gets here only if no single source lost a bit, so the whole combination is
    // reported.
    if (test == 1 || test == 2) {
        return MakeOutcome(Result::SourcesNotCombinable,
                           {dev, name, SourceName(asked.start_src),
                            SourceName(asked.scan_begin_src), SourceName(asked.convert_src),
                            SourceName(asked.scan_end_src), SourceName(asked.stop_src)});
    }
    if (test == 3 || test == 4) {
        const bool timingChanged =
            asked.scan_begin_arg != got.scan_begin_arg || asked.convert_arg != got.convert_arg;
        // Only a period beyond the board's limits is put as scans per second; with an external
        // clock the scan begin argument is no period.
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
        // Names the first argument that differs. If none does, control falls through to the last
        // return.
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
            // An entry of 0x02020005 reads "channel 5 range 2 aref 2".
            list += "channel " + Int(ChannelOf(packed)) + " range " + Int(RangeOf(packed)) +
                    " aref " + Int(ArefOf(packed));
        }
        return MakeOutcome(Result::ChannelListNotSupported, {dev, name, list});
    }
    // Takes whatever is left, including a negative answer from a failed call.
    return MakeOutcome(Result::CommandNotSettled, {dev, name, Int(test)});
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
        // A mask of 0x42 gives "TRIG_NOW|TRIG_EXT". Bits outside the table are skipped, so a mask
        // made only of those also reads "none".
        if ((source & n.bit) != 0) {
            if (!text.empty()) {
                text += '|';
            }
            text += n.name;
        }
    }
    return text.empty() ? "none" : text;
}

}  // namespace ComediBackend
