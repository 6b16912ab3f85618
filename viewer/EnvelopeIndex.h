#pragma once
// What makes a redraw of a long block cheap: each entry's lowest and highest sample per bucket
// of samples, made once per block, and from it, per pixel column, the few samples that the
// scope's envelope (gui/TraceEnvelope) draws exactly as it draws all of them: a column's first,
// lowest, highest and last sample. The envelope lights a column from its lowest to its highest
// row and joins the last sample of one column to the first of the next, so those four give
// the same pixels.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "gui/PixelMap.h"
#include "library/DataArray.h"

namespace TraceViewer {

class EnvelopeIndex {
  public:
    static constexpr std::int64_t kBucket = 32;

    // `volts` channel-fastest, as the acquisition holds a block.
    void Build(const VantrelLibrary::VoltsArray& volts);
    void Clear();
    bool Built() const { return samples_ > 0; }

    // Every entry's lowest and highest over samples [a, b) into low[c] and high[c], leaving out
    // not-a-number samples; both not a number for an entry with none. `volts` is the array
    // the index was built from. Read in storage order, every entry at once.
    void Extremes(const VantrelLibrary::VoltsArray& volts, std::int64_t a, std::int64_t b,
                  double* low, double* high) const;

  private:
    std::int32_t channels_ = 0;
    std::int64_t samples_ = 0;
    std::vector<double> low_;  // [bucket][channel]
    std::vector<double> high_;
};

// Per pixel column, the samples the envelope needs of samples [first, end): their times (shared
// by every entry) and each entry's values, entry after entry.
struct ColumnPoints {
    std::vector<float> times;
    std::vector<double> values;  // entry c's points start at c * times.size()
    std::int64_t columns = 0;    // runs of samples in one column
};

// `time(i)` is sample i's position on the picture's time axis; it never decreases.
ColumnPoints PointsForColumns(const VantrelLibrary::VoltsArray& volts, const EnvelopeIndex& index,
                              std::int64_t first, std::int64_t end,
                              const std::function<float(std::int64_t)>& time,
                              const VantrelGUIInterface::PixelMap& map);

}  // namespace TraceViewer
