#include "viewer/ViewerBlock.h"

#include <algorithm>
#include <cstddef>

#include "export/AcquisitionDescription.h"

namespace TraceViewer {

void ComputeStatistics(ViewerBlock& block) {
    block.stats = VantrelLibrary::AllChannelStatistics(block.volts, block.volts.Samples());
}

void FillFromInterleaved(ViewerBlock& block, const std::vector<DataExport::ListEntry>& entries,
                         const double* volts, std::int32_t samples, double rate) {
    block.rate = rate;
    block.rateKnown = true;
    block.firstSample = 0;
    block.startSeconds = 0.0;
    block.number = 0;
    block.samples = volts != nullptr && samples > 0 && !entries.empty() ? samples : 0;
    const std::vector<DataExport::EntryColumns> names = DataExport::ColumnNames(entries);
    block.entries.clear();
    for (std::size_t c = 0; c < entries.size(); ++c) {
        block.entries.push_back({entries[c], true, names[c].volts});
    }
    const auto channels = static_cast<std::int32_t>(entries.size());
    // Every element is written below: a block of the same shape needs no clearing first.
    if (block.volts.Channels() != channels || block.volts.Samples() != block.samples) {
        block.volts.Redim(channels, block.samples);
    }
    const std::span<double> out = block.volts.Data();
    if (!out.empty()) {
        std::copy(volts, volts + out.size(), out.begin());
    }
    ComputeStatistics(block);
}

ViewerBlock BlockFromInterleaved(const std::vector<DataExport::ListEntry>& entries,
                                 const double* volts, std::int32_t samples, double rate) {
    ViewerBlock block;
    FillFromInterleaved(block, entries, volts, samples, rate);
    return block;
}

}  // namespace TraceViewer
