#pragma once
// The windows a converter test uses: their coefficients and how many bins around a tone hold
// its power.

#include <cstddef>
#include <string_view>
#include <vector>

namespace SignalAnalysis {

enum class WindowKind {
    BlackmanHarris,  // 4-term, -92 dB side lobes: for a tone that is not coherently sampled
    Hann,
    Rectangular,  // for coherent sampling only
};

inline constexpr WindowKind AllWindows[] = {WindowKind::BlackmanHarris, WindowKind::Hann,
                                            WindowKind::Rectangular};

std::string_view WindowName(WindowKind kind);

// Bins on each side of a tone's peak bin that are taken as the tone (and around DC as DC):
// the main lobe, plus a bin of margin where the side lobes are high.
std::size_t ToneHalfWidth(WindowKind kind);
inline std::size_t ToneBins(WindowKind kind) {
    return 2 * ToneHalfWidth(kind) + 1;
}

// The periodic ("DFT-even") window of n points: a coherently sampled tone then falls on a
// handful of bins exactly.
std::vector<double> WindowCoefficients(WindowKind kind, std::size_t n);

}  // namespace SignalAnalysis
