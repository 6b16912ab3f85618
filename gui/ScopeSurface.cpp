/*
 * Replays a block of traces as single point and line calls, for surfaces without a faster way of
 * their own.
 */
#include "gui/ScopeSurface.h"

#include <cstddef>

namespace VantrelGUIInterface {

void ScopeSurface::DrawTraces(const TraceBlock& block) {
    const std::int16_t channels = block.Channels();
    const std::int32_t points = block.Points();
    if (points < 1) {
        return;
    }
    for (std::int16_t c = 0; c < channels; ++c) {
        // Starting with a point keeps this channel from being joined to the previous one's end.
        PSet(block.times[0], static_cast<float>(block.volts.At(c, 0)));
        for (std::int32_t j = 1; j < points; ++j) {
            LineTo(block.times[static_cast<std::size_t>(j)],
                   static_cast<float>(block.volts.At(c, j)));
        }
    }
}

}  // namespace VantrelGUIInterface
