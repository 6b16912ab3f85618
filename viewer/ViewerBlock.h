#pragma once
// One block as the viewer holds it: the volts channel-fastest as the acquisition holds them,
// the rate, where the block lies in time and what was known about it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/AcquisitionDescription.h"
#include "library/ChannelStatistics.h"
#include "library/DataArray.h"

namespace TraceViewer {

struct ViewerEntry {
    DataExport::ListEntry entry;
    // False when only the CSV's column names were known: the channel, nothing of the mode or
    // range.
    bool described = true;
    std::string column;  // the CSV's volts column, e.g. "ch0_V_2"
};

struct ViewerBlock {
    std::vector<ViewerEntry> entries;
    // Entry c's sample s is volts(c, s); entries x samples.
    VantrelLibrary::VoltsArray volts;
    std::int32_t samples = 0;
    double rate = 0.0;  // samples per second per entry
    bool rateKnown = true;
    // Sample i of the block is at (firstSample + i) / rate when the block's first sample number
    // is known, else at startSeconds + i / rate.
    std::optional<std::int64_t> firstSample = 0;
    double startSeconds = 0.0;
    std::int64_t number = 0;  // the block's number in its recording; 0 for one block
    std::vector<VantrelLibrary::ChannelStats> stats;

    double SampleTime(std::int64_t i) const {
        return firstSample ? static_cast<double>(*firstSample + i) / rate
                           : startSeconds + static_cast<double>(i) / rate;
    }
    double StartTime() const { return SampleTime(0); }
    // The last sample's time; the first's for a block of one sample.
    double EndTime() const { return SampleTime(samples > 0 ? samples - 1 : 0); }
    bool Drawable() const { return samples > 0 && rate > 0.0 && !entries.empty(); }
};

// Every entry's statistics, as the acquisition window's list computes them.
void ComputeStatistics(ViewerBlock& block);

// `block` becomes a copy of a block held channel-fastest (the acquisition's arrays), with its
// statistics; its memory is used again when the block is as large as the last.
void FillFromInterleaved(ViewerBlock& block, const std::vector<DataExport::ListEntry>& entries,
                         const double* volts, std::int32_t samples, double rate);
ViewerBlock BlockFromInterleaved(const std::vector<DataExport::ListEntry>& entries,
                                 const double* volts, std::int32_t samples, double rate);

}  // namespace TraceViewer
