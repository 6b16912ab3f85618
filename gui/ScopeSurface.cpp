#include "gui/ScopeSurface.h"

#include <cassert>
#include <cstddef>

namespace VantrelGUIInterface {

void ScopeSurface::DrawTraces(const TraceBlock& block) {
    assert(block.channelCount <= block.volts.channels);
    assert(block.times.size() <= static_cast<std::size_t>(block.volts.samples));
    if (block.times.empty()) {
        return;
    }
    const auto points = static_cast<std::int32_t>(block.times.size());
    for (std::int16_t c = 0; c < block.channelCount; ++c) {
        PSet(block.times[0], static_cast<float>(block.volts.At(c, 0)));
        for (std::int32_t j = 1; j < points; ++j) {
            LineTo(block.times[static_cast<std::size_t>(j)],
                   static_cast<float>(block.volts.At(c, j)));
        }
    }
}

}  // namespace VantrelGUIInterface
