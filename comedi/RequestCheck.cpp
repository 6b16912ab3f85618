/*
 * Turns a copied request into a Comedi command, or into the first refusal met. The checks run from
 * the board and channel list through timing, start and stop events to the buffer size, and only
 * then is a command built and tried on the board. A timed scan goes through TimeCommand, an
 * externally clocked one through Settle. The plan may be partly filled when a later step refuses,
 * so a caller may use it only when nothing is returned.
 */
#include "comedi/RequestCheck.h"

#include "comedi/CommandSettle.h"
#include "comedi/ScanTiming.h"
#include "component/BlockEvents.h"
#include "component/DispatchIds.h"

namespace ComediBackend {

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
    // Clears what an earlier request left, above all entries, which are appended below. Refusals
    // before this point leave the caller's plan untouched.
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
    // RequestTable::Copy cuts the list to channelCount entries, which was checked to be at least
    // 1, so n can serve as a divisor below.
    const auto n = static_cast<std::int64_t>(plan.entries.size());

    if (r.timingEvent == VnsrLib::TimingEvent::InternalRate) {
        // Only the internal rate needs a period; with the external clock the value is not looked
        // at. The -1 that SecondsToTics gives for an impossible period is refused here.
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
    // Example: 1000 samples over 4 channels are 250 scans; over 3 channels one sample would be
    // left over, so the request is refused.
    if (*total % n != 0) {
        return MakeOutcome(Result::BufferNotWholeScans,
                           {NumberText(r.bufferSamples), ChannelsText(n)});
    }
    plan.scans = *total / n;
    plan.notify = r.bufferNotify != 0;
    // Comedi delivers samples as 32-bit values when the subdevice has this flag, else as 16-bit
    // ones; a reader must step through the buffer by this size.
    plan.sampleBytes = (ai->flags & SubdeviceFlag::LSampl) != 0 ? 4u : 2u;

    // The board's own sources for a timed scan; with the external clock the fastest conversions
    // it has, so that a scan ends well before the next clock edge.
    ComediCalls& calls = board.Calls();
    Command cmd;
    const std::int64_t askedNs = TicsToNanoseconds(r.ratePeriod);
    // The cast relies on LongestPeriodTics: 42949672 tics, 4294967200 ns, is the longest period
    // that fits a 32-bit unsigned.
    const unsigned hint = plan.externalClock ? 1u : static_cast<unsigned>(askedNs);
    if (calls.GetCmdGenericTimed(ai->index, cmd, static_cast<unsigned>(n), hint) < 0) {
        return CallFailed(board, "comedi_get_cmd_generic_timed");
    }
    // These fields are set after the library call, which fills in the command itself and would
    // overwrite them. The convert source stays as the board proposed it.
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
        // A negative test is a failed call, a positive one a command the board does not take as
        // asked; Explain compares the two versions to word the refusal.
        if (settled.test != 0) {
            return Explain(settled.test, settled.asked, settled.got, board, triggered, true);
        }
        plan.command = std::move(settled.got);
        return std::nullopt;
    }
    if (auto refused = TimeCommand(board, *ai, cmd, askedNs, triggered, plan.command)) {
        return refused;
    }
    // Read from the command TimeCommand has stored, so it must come after it.
    plan.periodNs = ActualPeriod(plan.command);
    return std::nullopt;
}

}  // namespace ComediBackend
