#include "comedi/ScanTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "comedi/CommandSettle.h"
#include "comedi/ResultTable.h"

namespace ComediBackend {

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

std::optional<Outcome> TimeCommand(OpenBoard& board, const SubdeviceInfo& subdevice,
                                   const Command& cmd, std::int64_t askedNs, bool triggered,
                                   Command& chosen) {
    // The generic timing lets scans follow each other and spaces the conversions by the period
    // over the channels, so the board's rounding of one conversion is multiplied by the channels.
    // Where the scan begin takes a timer, the scan period itself is asked for and kept exactly
    // whenever the board's timer can express it; the generic command runs only otherwise.
    ComediCalls& calls = board.Calls();
    const auto n = static_cast<std::int64_t>(cmd.chanlist.size());
    std::vector<Command> candidates;
    Command mask;
    if (cmd.scan_begin_src != Trig::Timer && calls.GetCmdSrcMask(subdevice.index, mask) == 0 &&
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
    chosen = std::move(*best);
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
