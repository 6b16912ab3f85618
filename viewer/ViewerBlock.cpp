/*
 * Fills a ViewerBlock from channel-fastest volts, either sharing storage held elsewhere or copying
 * the values. Both paths first reset the entries, rate and timing through Describe, then set
 * samples, volts and statistics. Sharing takes the statistics from the caller, while copying
 * computes them from the array the block then owns.
 */
#include "viewer/ViewerBlock.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "export/AcquisitionDescription.h"

namespace TraceViewer {

BlockVolts::BlockVolts(VantrelLibrary::VoltsArray&& own) {
    // The array goes to the heap before its addresses are taken, so own_ and data_ stay valid in
    // copies of this object, which share the holder.
    auto held = std::make_shared<const VantrelLibrary::VoltsArray>(std::move(own));
    own_ = held.get();
    data_ = held->Data().data();
    channels_ = held->Channels();
    samples_ = held->Samples();
    keep_ = std::move(held);
}

BlockVolts::BlockVolts(std::shared_ptr<const void> keep, const double* data, std::int32_t channels,
                       std::int32_t samples)
    : keep_(std::move(keep)), data_(data) {
    // On null data or a count that is not positive, both counts stay 0 and Data() is empty.
    if (data_ != nullptr && channels > 0 && samples > 0) {
        channels_ = channels;
        samples_ = samples;
    }
}

void ComputeStatistics(ViewerBlock& block) {
    // For a shared block Own() is null, and the statistics it already has are left alone.
    if (const VantrelLibrary::VoltsArray* own = block.volts.Own()) {
        block.stats = VantrelLibrary::AllChannelStatistics(*own, own->Samples());
    }
}

namespace {
void Describe(ViewerBlock& block, const std::vector<DataExport::ListEntry>& entries, double rate) {
    block.rate = rate;
    block.rateKnown = true;
    // Time starts at the block's first sample: at a rate of 1000, sample 500 lies at 0.5 s.
    block.firstSample = 0;
    block.startSeconds = 0.0;
    block.number = 0;
    const std::vector<DataExport::EntryColumns> names = DataExport::ColumnNames(entries);
    block.entries.clear();
    for (std::size_t c = 0; c < entries.size(); ++c) {
        block.entries.push_back({entries[c], true, names[c].volts});
    }
}
}  // namespace

void ShareInterleaved(ViewerBlock& block, const std::vector<DataExport::ListEntry>& entries,
                      BlockVolts volts, std::vector<VantrelLibrary::ChannelStats> stats,
                      double rate) {
    Describe(block, entries, rate);
    // Three entries with two channels of volts do not fit: the block gets no samples and
    // Drawable() is false.
    const bool fits = !entries.empty() &&
                      volts.Channels() == static_cast<std::int32_t>(entries.size()) &&
                      volts.Samples() > 0;
    block.samples = fits ? volts.Samples() : 0;
    block.volts = fits ? std::move(volts) : BlockVolts();
    block.stats = std::move(stats);
}

void FillFromInterleaved(ViewerBlock& block, const std::vector<DataExport::ListEntry>& entries,
                         const double* volts, std::int32_t samples, double rate) {
    Describe(block, entries, rate);
    // Otherwise `volts` must hold entries x samples values: two entries of three samples read six.
    block.samples = volts != nullptr && samples > 0 && !entries.empty() ? samples : 0;
    VantrelLibrary::VoltsArray copy(static_cast<std::int32_t>(entries.size()), block.samples);
    const std::span<double> out = copy.Data();
    if (!out.empty()) {
        std::copy(volts, volts + out.size(), out.begin());
    }
    // Must precede ComputeStatistics, which works on the array that Own() returns.
    block.volts = std::move(copy);
    ComputeStatistics(block);
}

ViewerBlock BlockFromInterleaved(const std::vector<DataExport::ListEntry>& entries,
                                 const double* volts, std::int32_t samples, double rate) {
    ViewerBlock block;
    FillFromInterleaved(block, entries, volts, samples, rate);
    return block;
}

}  // namespace TraceViewer
