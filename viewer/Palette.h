#pragma once
// Trace colours that readers with the common colour-vision deficiencies can tell apart: the
// Okabe-Ito set without its yellow, which is too faint on the white plot. Past seven entries
// the colours come round again with a wider line, so every entry of a 16-entry list has a
// look of its own.

#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/ViewerBlock.h"

namespace TraceViewer {

struct TraceStyle {
    std::uint32_t rgb = 0;  // 0xRRGGBB
    int width = 1;          // device-independent pixels
    bool operator==(const TraceStyle&) const = default;
};

inline constexpr std::size_t kPaletteColours = 7;

TraceStyle StyleOf(std::size_t entry);

// What the legend names an entry by: channel, input mode and range, e.g.
// "ch3 differential +/-5 V", "ch0 (2nd) single-ended 0 to 10 V"; what is not known is said.
std::string LegendText(const ViewerBlock& block, std::size_t entry);

}  // namespace TraceViewer
