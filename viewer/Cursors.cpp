/*
 * Snaps two time cursors to samples of a block and reads the times, differences and voltages
 * there. ReadCursors calls NearestSample for both cursors and derives the rest from the two sample
 * numbers, so the readout describes samples and not mouse positions. Voltage cursors pass through
 * unchanged.
 */
#include "viewer/Cursors.h"

#include <algorithm>
#include <cmath>

namespace TraceViewer {

std::optional<std::int64_t> NearestSample(const ViewerBlock& block, double t) {
    if (block.samples < 1 || !(block.rate > 0.0)) {
        return std::nullopt;
    }
    const double offset = (t - block.StartTime()) * block.rate;
    const double last = static_cast<double>(block.samples - 1);
    if (!(offset > 0.0)) {
        return 0;  // NaN too
    }
    // Settled before rounding, so a huge or infinite offset does not reach llround, which could
    // not represent it.
    if (offset >= last) {
        return block.samples - 1;
    }
    return static_cast<std::int64_t>(std::llround(offset));
}

std::optional<CursorReadout> ReadCursors(const ViewerBlock& block, const CursorPlaces& places) {
    const auto s1 = NearestSample(block, places.t1);
    const auto s2 = NearestSample(block, places.t2);
    if (!s1 || !s2) {
        return std::nullopt;
    }
    CursorReadout r;
    r.sample1 = *s1;
    r.sample2 = *s2;
    r.t1 = block.SampleTime(*s1);
    r.t2 = block.SampleTime(*s2);
    // From the sample numbers, not the difference of two rounded times.
    r.dt = static_cast<double>(*s2 - *s1) / block.rate;
    if (*s1 != *s2) {
        // The absolute distance keeps the frequency positive when the second cursor stands to the
        // left, while dt keeps its sign.
        r.frequency = block.rate / static_cast<double>(std::llabs(*s2 - *s1));
    }
    r.v1 = places.v1;
    r.v2 = places.v2;
    r.dv = places.v2 - places.v1;
    const BlockVolts& v = block.volts;
    // If the volts hold a different number of samples than the block states, the sample numbers do
    // not fit them, and each entry reads not-a-number.
    const bool whole = v.Samples() == block.samples;
    for (std::int32_t c = 0; c < v.Channels(); ++c) {
        r.at1.push_back(whole ? v(c, static_cast<std::int32_t>(*s1)) : std::nan(""));
        r.at2.push_back(whole ? v(c, static_cast<std::int32_t>(*s2)) : std::nan(""));
    }
    return r;
}

}  // namespace TraceViewer
