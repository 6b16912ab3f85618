/*
 * Checks an acquisition request against the board's limits and translates it into an
 * AcquisitionSetup. The checks run in a fixed order and the first that fails returns its outcome;
 * an empty result means the request is accepted. The setup is filled in along the way, so after a
 * refusal it is partly written and must not be used. CheckScanEntry handles one channel with its
 * gain word and is called for each list entry.
 */
#include "simulator/RequestCheck.h"

#include "component/BlockEvents.h"
#include "component/DispatchIds.h"
#include "simulator/AcquisitionTiming.h"

namespace TrxSim {

namespace {
std::string Int(std::int64_t v) {
    return std::to_string(v);
}

std::string Channels(std::int64_t n) {
    return Int(n) + (n == 1 ? " channel" : " channels");
}
}  // namespace

// Writes entry just on success. The text in where is passed into the refusals, so that one can say
// which list entry it concerns.
std::optional<Outcome> CheckScanEntry(std::int32_t channel, std::int32_t gainCodeWord,
                                      const std::string& where, ScanEntry& entry) {
    // The word travels as 16 bits; take its bit pattern.
    const std::int32_t word = gainCodeWord & 0xFFFF;
    // The gain code sits in the low bits of the word and the input mode above it, so both are cut
    // from the same masked value.
    const std::int32_t gainCode = word & Board::GainCodeMask;
    const int mode = static_cast<int>((word >> Board::InputModeShift) & Board::InputModeMask);
    // The gain first: a gain the board lacks gives a word whose upper bits are not a mode.
    const auto range = InputRangeOfGainCode(gainCode);
    if (!range) {
        return MakeOutcome(Result::GainCodeNotAvailable, {Int(gainCode), where});
    }
    // The highest channel depends on the input mode, so the mode has to be accepted before the
    // channel can be judged.
    const auto highest = HighestChannel(mode);
    if (!highest) {
        return MakeOutcome(Result::InputModeNotSupported, {Int(mode), where});
    }
    if (channel < 0 || channel > *highest) {
        return MakeOutcome(Result::ChannelNotInInputMode,
                           {Int(channel), where, InputModeName(mode), Int(*highest)});
    }
    entry = ScanEntry{channel, *range};
    return std::nullopt;
}

std::optional<Outcome> CheckAcquisition(const RequestCopy& r, AcquisitionSetup& setup) {
    if (r.channelCount < 1) {
        return MakeOutcome(Result::EmptyChannelList);
    }
    if (r.channelCount > Board::ChannelListCapacity) {
        return MakeOutcome(Result::ChannelListTooLong,
                           {Int(r.channelCount), Int(Board::ChannelListCapacity)});
    }
    // Entries from an earlier use of the same setup must go first, since the loop below appends.
    setup.entries.clear();
    for (std::size_t i = 0; i < r.list.size(); ++i) {
        ScanEntry e;
        if (auto refused =
                CheckScanEntry(r.list[i].channel, r.list[i].gainCodeWord,
                               " (list entry " + Int(static_cast<std::int64_t>(i)) + ")", e)) {
            return refused;
        }
        setup.entries.push_back(e);
    }
    const auto n = static_cast<std::int64_t>(setup.entries.size());

    if (r.timingEvent == VnsrLib::TimingEvent::InternalRate) {
        if (r.ratePeriod < 1) {
            return MakeOutcome(Result::PeriodNotPossible, {Int(r.ratePeriod)});
        }
        // The period is that of a whole scan, not of one channel.
        setup.scanPeriodTics = r.ratePeriod;
        setup.externalClock = false;
    } else if (r.timingEvent == VnsrLib::TimingEvent::ExternalClock) {
        // An external clock brings no period in the request; this fixed one takes its place, so
        // the converter check below applies to it as well.
        setup.scanPeriodTics = Board::ExternalClockPeriodTics;
        setup.externalClock = true;
    } else {
        return MakeOutcome(Result::TimingEventNotAvailable, {Int(r.timingEvent)});
    }
    // The load is scans times channels: 4 channels at 1,000 scans a second need 4,000 conversions
    // a second.
    if (ExceedsConverter(n, setup.scanPeriodTics)) {
        const double scanRate = AggregateRate(1, setup.scanPeriodTics);
        return MakeOutcome(
            Result::RateExceedsConverter,
            {GroupedNumber(scanRate * static_cast<double>(n)), Channels(n), GroupedNumber(scanRate),
             GroupedNumber(static_cast<double>(Board::ConverterLimit))});
    }

    VnsrLib::BlockStart start;
    if (auto refused = VnsrLib::CheckBlockEvents<Result>(r, start)) {
        return refused;
    }
    setup.triggered = start.triggered;
    setup.triggerPolarity = start.triggerPolarity;
    const auto total = VnsrLib::WholeSamples(r.bufferSamples, Board::MaxBufferSamples);
    if (!total) {
        return MakeOutcome(Result::BufferSizeNotPossible,
                           {GroupedNumber(r.bufferSamples),
                            GroupedNumber(static_cast<double>(Board::MaxBufferSamples))});
    }
    // The buffer counts samples over all channels and has to end on a full scan: with 4 channels,
    // 1,000 samples make 250 scans, while 1,002 would leave 2 over and are refused.
    if (*total % n != 0) {
        return MakeOutcome(Result::BufferNotWholeScans, {GroupedNumber(r.bufferSamples), Int(n)});
    }
    setup.scans = *total / n;
    // Any code other than On leaves the correction off, whereas for the notification below any
    // nonzero value means yes.
    setup.zeroCorrection = r.zeroCorrection == VnsrLib::ZeroCorrectionCode::On;
    setup.notify = r.bufferNotify != 0;
    setup.mode = r.mode;
    return std::nullopt;
}

}  // namespace TrxSim
