#pragma once
// What makes a redraw of a long block cheap: each entry's lowest and highest sample per bucket
// of samples, made for a block as its zooms and pans first need them, and from it, per pixel
// column, the few samples that the scope's envelope (gui/TraceEnvelope) draws exactly as it draws
// all of them: a column's first, lowest, highest and last sample. The envelope lights a column from
// its lowest to its highest row and joins the last sample of one column to the first of the next,
// so those four give the same pixels.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "gui/PixelMap.h"
#include "gui/VoltsView.h"
#include "library/DataArray.h"

namespace TraceViewer {

class EnvelopeIndex {
  public:
    static constexpr std::int64_t kBucket = 32;
    // Buckets are made this many at a time, between events once a block's first picture is
    // drawn: that picture reads the samples once, as the scope's does, and makes none.
    static constexpr std::int64_t kPiece = 1024;

    // Every bucket of `volts` (channel-fastest, as the acquisition holds a block) at once.
    void Build(const VantrelLibrary::VoltsArray& volts);
    void Build(const VantrelGUIInterface::VoltsView& volts);
    // A new block: no bucket made yet.
    void Reset(const VantrelGUIInterface::VoltsView& volts);
    void Clear();
    // Makes the buckets over samples [first, end) not made yet; `volts` is the block of Reset.
    void Prepare(const VantrelGUIInterface::VoltsView& volts, std::int64_t first, std::int64_t end);
    // Makes up to `pieces` of the pieces not made yet, first to last; true while some are left.
    bool PrepareSome(const VantrelGUIInterface::VoltsView& volts, int pieces);
    // Every bucket made.
    bool Built() const { return samples_ > 0 && piecesMade_ == made_.size(); }

    // Every entry's lowest and highest over samples [a, b) into low[c] and high[c], leaving out
    // not-a-number samples; both not a number for an entry with none. `volts` is the array
    // the index was built from; where its buckets are not made, the samples are read.
    void Extremes(const VantrelLibrary::VoltsArray& volts, std::int64_t a, std::int64_t b,
                  double* low, double* high) const;
    void Extremes(const VantrelGUIInterface::VoltsView& volts, std::int64_t a, std::int64_t b,
                  double* low, double* high) const;

  private:
    bool Made(std::int64_t firstBucket, std::int64_t lastBucket) const;
    void MakePiece(const VantrelGUIInterface::VoltsView& volts, std::size_t piece);

    std::int32_t channels_ = 0;
    std::int64_t samples_ = 0;
    std::unique_ptr<double[]> low_;  // [bucket][channel], written as pieces are made
    std::unique_ptr<double[]> high_;
    std::vector<bool> made_;  // per piece
    std::size_t piecesMade_ = 0;
};

VantrelGUIInterface::VoltsView ViewOf(const VantrelLibrary::VoltsArray& volts);

// Per pixel column, the samples the envelope needs of samples [first, end): their times (shared
// by every entry) and each entry's values, entry after entry.
struct ColumnPoints {
    std::vector<float> times;
    std::vector<double> values;  // entry c's points start at c * times.size()
    std::int64_t columns = 0;    // runs of samples in one column
    // Run r's points end where run r + 1's begin, at ends[r]; it lies in pixel column
    // runColumns[r] (the envelope's columns of these points, found once for every entry).
    std::vector<std::size_t> ends;
    std::vector<int> runColumns;
};

// `time(i)` is sample i's position on the picture's time axis; it never decreases.
ColumnPoints PointsForColumns(const VantrelGUIInterface::VoltsView& volts,
                              const EnvelopeIndex& index, std::int64_t first, std::int64_t end,
                              const std::function<float(std::int64_t)>& time,
                              const VantrelGUIInterface::PixelMap& map);
ColumnPoints PointsForColumns(const VantrelLibrary::VoltsArray& volts, const EnvelopeIndex& index,
                              std::int64_t first, std::int64_t end,
                              const std::function<float(std::int64_t)>& time,
                              const VantrelGUIInterface::PixelMap& map);

}  // namespace TraceViewer
