#pragma once
// One block as the viewer holds it: the volts channel-fastest as the acquisition holds them,
// the rate, where the block lies in time and what was known about it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// A block's volts, channel-fastest, read-only: either the viewer's own (a block read from a
// file) or the acquisition's arrays where they lie, shared, with `keep` holding them for as
// long as this does. Copies share; nothing here writes to the values.
class BlockVolts {
  public:
    BlockVolts() = default;
    // Takes the array; its storage stays where it is.
    BlockVolts(VantrelLibrary::VoltsArray&& own);  // NOLINT(google-explicit-constructor)
    // `data` holds channels x samples values that `keep` keeps alive and unchanged.
    BlockVolts(std::shared_ptr<const void> keep, const double* data, std::int32_t channels,
               std::int32_t samples);

    std::int32_t Channels() const { return channels_; }
    std::int32_t Samples() const { return samples_; }
    std::span<const double> Data() const {
        return {data_, static_cast<std::size_t>(channels_) * static_cast<std::size_t>(samples_)};
    }
    const double& operator()(std::int32_t c, std::int32_t s) const {
        return data_[static_cast<std::size_t>(s) * static_cast<std::size_t>(channels_) +
                     static_cast<std::size_t>(c)];
    }
    // The array when the viewer owns it; null when shared.
    const VantrelLibrary::VoltsArray* Own() const { return own_; }
    // What holds the values: two blocks with the same holder share their storage.
    const void* Holder() const { return keep_.get(); }

  private:
    std::shared_ptr<const void> keep_;
    const VantrelLibrary::VoltsArray* own_ = nullptr;
    const double* data_ = nullptr;
    std::int32_t channels_ = 0;
    std::int32_t samples_ = 0;
};

struct ViewerBlock {
    std::vector<ViewerEntry> entries;
    // Entry c's sample s is volts(c, s); entries x samples.
    BlockVolts volts;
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

// Every entry's statistics, as the acquisition window's list computes them, of a block whose
// volts the viewer owns (a shared block comes with its statistics).
void ComputeStatistics(ViewerBlock& block);

// `block` becomes the acquisition's block, its volts shared where they lie (see BlockVolts) and
// `stats` its statistics, as the window's list computed them; nothing is copied.
void ShareInterleaved(ViewerBlock& block, const std::vector<DataExport::ListEntry>& entries,
                      BlockVolts volts, std::vector<VantrelLibrary::ChannelStats> stats,
                      double rate);

// `block` becomes a copy of a block held channel-fastest, with its statistics.
void FillFromInterleaved(ViewerBlock& block, const std::vector<DataExport::ListEntry>& entries,
                         const double* volts, std::int32_t samples, double rate);
ViewerBlock BlockFromInterleaved(const std::vector<DataExport::ListEntry>& entries,
                                 const double* volts, std::int32_t samples, double rate);

}  // namespace TraceViewer
