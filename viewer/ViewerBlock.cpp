#include "viewer/ViewerBlock.h"

#include <cstddef>

#include "export/AcquisitionDescription.h"

namespace TraceViewer {

void ComputeStatistics(ViewerBlock& block) {
    block.stats.clear();
    block.stats.reserve(block.volts.size());
    for (const VantrelLibrary::VoltsArray& v : block.volts) {
        const auto all = VantrelLibrary::AllChannelStatistics(v, v.Samples());
        block.stats.push_back(all.empty() ? VantrelLibrary::ChannelStats{} : all.front());
    }
}

ViewerBlock BlockFromInterleaved(const std::vector<DataExport::ListEntry>& entries,
                                 const double* volts, std::int32_t samples, double rate) {
    ViewerBlock block;
    block.rate = rate;
    block.samples = volts != nullptr && samples > 0 ? samples : 0;
    const std::vector<DataExport::EntryColumns> names = DataExport::ColumnNames(entries);
    const std::size_t channels = entries.size();
    for (std::size_t c = 0; c < channels; ++c) {
        block.entries.push_back({entries[c], true, names[c].volts});
        VantrelLibrary::VoltsArray row(1, block.samples);
        const std::span<double> out = row.Data();
        for (std::size_t s = 0; s < out.size(); ++s) {
            out[s] = volts[s * channels + c];
        }
        block.volts.push_back(std::move(row));
    }
    ComputeStatistics(block);
    return block;
}

}  // namespace TraceViewer
