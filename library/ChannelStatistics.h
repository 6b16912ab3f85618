#pragma once
// Average, RMS and peak-to-peak of one channel's block.

#include <cstdint>
#include <vector>

#include "library/DataArray.h"
#include "library/DeviceSession.h"

namespace VantrelLibrary {

struct ChannelStats {
    double Average = 0.0;
    double Rms = 0.0;  // of the deviations from Average, divisor N
    double PeakToPeak = 0.0;
    bool operator==(const ChannelStats&) const = default;
};

// Statistics of list position c over the first Samples of `session` samples. Two passes, sums
// held as doubles after every addition, divisor N; the extremes start at the first sample.
// All zero when c lies outside the array, Samples is below 1 or beyond the array.
ChannelStats VoltsStatistics(std::int16_t c, const VoltsArray& VoltsData,
                             const DeviceSession& session);
ChannelStats CountsStatistics(std::int16_t c, const CountsArray& CountsData,
                              const DeviceSession& session);

// Every channel's statistics in one walk through memory in storage order: element c of the
// result is bit for bit what VoltsStatistics (CountsStatistics) gives for position c with
// `samples` as N. All zero when `samples` is below 1 or beyond the array.
std::vector<ChannelStats> AllChannelStatistics(const VoltsArray& VoltsData, std::int32_t samples);
std::vector<ChannelStats> AllChannelStatistics(const CountsArray& CountsData, std::int32_t samples);

}  // namespace VantrelLibrary
