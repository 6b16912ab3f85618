#include "viewer/ViewerBlock.h"

#include <algorithm>
#include <cstddef>

#include "export/AcquisitionDescription.h"

namespace TraceViewer {

void ComputeStatistics(ViewerBlock& block) {
    block.stats = VantrelLibrary::AllChannelStatistics(block.volts, block.volts.Samples());
}

ViewerBlock BlockFromInterleaved(const std::vector<DataExport::ListEntry>& entries,
                                 const double* volts, std::int32_t samples, double rate) {
    ViewerBlock block;
    block.rate = rate;
    block.samples = volts != nullptr && samples > 0 && !entries.empty() ? samples : 0;
    const std::vector<DataExport::EntryColumns> names = DataExport::ColumnNames(entries);
    for (std::size_t c = 0; c < entries.size(); ++c) {
        block.entries.push_back({entries[c], true, names[c].volts});
    }
    block.volts.Redim(static_cast<std::int32_t>(entries.size()), block.samples);
    const std::span<double> out = block.volts.Data();
    if (!out.empty()) {
        std::copy(volts, volts + out.size(), out.begin());
    }
    ComputeStatistics(block);
    return block;
}

}  // namespace TraceViewer
