/*
 * Turns an entry's position in a block's list into a trace style, and its description into legend
 * text. The legend is built piece by piece: the channel, which repeat of that channel it is, then
 * mode and range, ending early with words of its own where one of these is not known.
 */
#include "viewer/Palette.h"

#include <array>
#include <cmath>

#include "export/AcquisitionDescription.h"
#include "export/CsvFormat.h"

namespace TraceViewer {

namespace {
// Okabe and Ito's colours in the order that keeps neighbours apart: blue, vermillion, bluish
// green, reddish purple, orange, sky blue, black.
constexpr std::array<std::uint32_t, kPaletteColours> kColours{
    0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9, 0x000000,
};

std::string VoltsText(double v) {
    return DataExport::CsvDoubleText(v);
}

std::string Ordinal(int n) {
    // The last two digits are tested first, so 12 and 112 take "th" while 22 takes "nd".
    const int tens = n % 100;
    const char* suffix = (tens >= 11 && tens <= 13) ? "th"
                         : n % 10 == 1              ? "st"
                         : n % 10 == 2              ? "nd"
                         : n % 10 == 3              ? "rd"
                                                    : "th";
    return std::to_string(n) + suffix;
}
}  // namespace

// Entry 15 gets colour 15 % 7 = 1 at width 1 + 15 / 7 = 3; widths stop at 3, so entry 21 looks
// like entry 0 again.
TraceStyle StyleOf(std::size_t entry) {
    return {kColours[entry % kPaletteColours], 1 + static_cast<int>(entry / kPaletteColours) % 3};
}

std::string LegendText(const ViewerBlock& block, std::size_t entry) {
    if (entry >= block.entries.size()) {
        return {};
    }
    const ViewerEntry& e = block.entries[entry];
    std::string text = "ch" + std::to_string(e.entry.channel);
    int before = 0;
    // Counts earlier entries on the same channel: the third ch0 finds 2 and reads "(3rd)".
    for (std::size_t i = 0; i < entry; ++i) {
        before += block.entries[i].entry.channel == e.entry.channel ? 1 : 0;
    }
    if (before > 0) {
        text += " (" + Ordinal(before + 1) + ")";
    }
    if (!e.described) {
        return text + ", mode and range not known";
    }
    text += ' ' + DataExport::InputModeName(e.entry.inputMode);
    const auto range = DataExport::InputRangeOfGain(e.entry.gain);
    if (!range) {
        return text + ", gain " + VoltsText(static_cast<double>(e.entry.gain)) + " (no range)";
    }
    if (range->low < 0.0) {
        return text + " +/-" + VoltsText(range->high) + " V";
    }
    return text + " 0 to " + VoltsText(range->high) + " V";
}

}  // namespace TraceViewer
