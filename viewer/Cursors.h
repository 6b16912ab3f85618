#pragma once
// Two time cursors and two voltage cursors and what they read. A time cursor stands on a
// sample: its time is that sample's exact time, and each trace's value there is that sample.

#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/ViewerBlock.h"

namespace TraceViewer {

// The sample nearest to time t, within the block; nothing for a block with no samples.
std::optional<std::int64_t> NearestSample(const ViewerBlock& block, double t);

struct CursorPlaces {
    double t1 = 0.0;
    double t2 = 0.0;
    double v1 = 0.0;
    double v2 = 0.0;
};

struct CursorReadout {
    std::int64_t sample1 = 0;
    std::int64_t sample2 = 0;
    double t1 = 0.0;  // the samples' exact times
    double t2 = 0.0;
    double dt = 0.0;                  // t2 - t1
    std::optional<double> frequency;  // 1 / |dt|; nothing when the cursors share a sample
    double v1 = 0.0;
    double v2 = 0.0;
    double dv = 0.0;  // v2 - v1
    // Each entry's sample at each time cursor.
    std::vector<double> at1;
    std::vector<double> at2;
};

// Nothing for a block with no samples.
std::optional<CursorReadout> ReadCursors(const ViewerBlock& block, const CursorPlaces& places);

}  // namespace TraceViewer
