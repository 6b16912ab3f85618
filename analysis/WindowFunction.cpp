#include "analysis/WindowFunction.h"

#include <array>
#include <cmath>
#include <numbers>

namespace SignalAnalysis {

namespace {

// Cosine-sum windows: w[k] = a0 - a1 cos(2 pi k/n) + a2 cos(4 pi k/n) - a3 cos(6 pi k/n).
std::array<double, 4> CosineTerms(WindowKind kind) {
    switch (kind) {
        case WindowKind::BlackmanHarris:
            return {0.35875, 0.48829, 0.14128, 0.01168};
        case WindowKind::Hann:
            return {0.5, 0.5, 0.0, 0.0};
        case WindowKind::Rectangular:
            break;
    }
    return {1.0, 0.0, 0.0, 0.0};
}

}  // namespace

std::string_view WindowName(WindowKind kind) {
    switch (kind) {
        case WindowKind::BlackmanHarris:
            return "Blackman-Harris (4-term)";
        case WindowKind::Hann:
            return "Hann";
        case WindowKind::Rectangular:
            break;
    }
    return "Rectangular";
}

std::size_t ToneHalfWidth(WindowKind kind) {
    // Main-lobe half-widths are 4, 2 and 1 bins; Hann's first side lobes (-31 dB) get a bin
    // more, and the rectangular window one either side for a tone a little off coherence.
    switch (kind) {
        case WindowKind::BlackmanHarris:
            return 4;
        case WindowKind::Hann:
            return 3;
        case WindowKind::Rectangular:
            break;
    }
    return 1;
}

std::vector<double> WindowCoefficients(WindowKind kind, std::size_t n) {
    const std::array<double, 4> a = CosineTerms(kind);
    std::vector<double> w(n, a[0]);
    if (kind == WindowKind::Rectangular || n == 0) {
        return w;
    }
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double x = step * static_cast<double>(k);
        w[k] = a[0] - a[1] * std::cos(x) + a[2] * std::cos(2.0 * x) - a[3] * std::cos(3.0 * x);
    }
    return w;
}

}  // namespace SignalAnalysis
