#include "gui/PixelLine.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace VantrelGUIInterface {

PixelTarget PixelTarget::Of(QImage& image, QRgb colour) {
    return {image.bits(), image.bytesPerLine(), image.width(), image.height(), colour};
}

namespace {

void Put(const PixelTarget& t, std::int64_t x, std::int64_t y) {
    reinterpret_cast<QRgb*>(t.bits + y * t.bytesPerLine)[x] = t.colour;
}

std::int64_t FloorDiv(std::int64_t num, std::int64_t den) {  // den > 0
    const std::int64_t q = num / den;
    return (num % den != 0 && num < 0) ? q - 1 : q;
}

// Walks the major axis from a to b (a.major <= b.major) over [0, majorLimit). As Qt's aliased
// pen does, a line whose minor coordinate grows is sampled in the middle of each step and one
// whose minor coordinate falls at the start of each step: the minor coordinate of step m is
// floor(a.minor + (m + s - a.major) × dMinor / dMajor), s = 1/2 or 0, exactly in integers;
// a rising line that meets a pixel edge exactly stays below it, as the pen's truncated
// fixed-point step does.
template <bool Steep>
void Walk(const PixelTarget& t, std::int64_t aMajor, std::int64_t aMinor, std::int64_t bMajor,
          std::int64_t bMinor) {
    const std::int64_t majorLimit = Steep ? t.height : t.width;
    const std::int64_t minorLimit = Steep ? t.width : t.height;
    const std::int64_t first = std::max<std::int64_t>(aMajor, 0);
    const std::int64_t last = std::min<std::int64_t>(bMajor, majorLimit - 1);
    if (first > last) {
        return;
    }
    const std::int64_t dMajor = bMajor - aMajor;
    const std::int64_t dMinor = bMinor - aMinor;
    if (dMajor == 0) {  // a single point
        if (aMinor >= 0 && aMinor < minorLimit) {
            if constexpr (Steep) {
                Put(t, aMinor, first);
            } else {
                Put(t, first, aMinor);
            }
        }
        return;
    }
    const std::int64_t den = 2 * dMajor;
    const std::int64_t step = 2 * dMinor;
    const std::int64_t num =
        dMinor > 0 ? (2 * (first - aMajor) + 1) * dMinor - 1 : 2 * (first - aMajor) * dMinor;
    // Unclipped, |num| < den and the first step needs no division.
    std::int64_t q = first == aMajor ? 0 : FloorDiv(num, den);
    std::int64_t r = num - q * den;
    for (std::int64_t m = first; m <= last; ++m) {
        const std::int64_t minor = aMinor + q;
        if (minor >= 0 && minor < minorLimit) {
            if constexpr (Steep) {
                Put(t, minor, m);
            } else {
                Put(t, m, minor);
            }
        }
        r += step;
        if (r >= den) {
            r -= den;
            ++q;
        } else if (r < 0) {
            r += den;
            --q;
        }
    }
}

}  // namespace

void DrawPixelLine(const PixelTarget& target, QPoint from, QPoint to) {
    if (target.bits == nullptr) {
        return;
    }
    const std::int64_t dx = std::int64_t{to.x()} - from.x();
    const std::int64_t dy = std::int64_t{to.y()} - from.y();
    if (dx == 0) {  // the common case: a column's span
        if (from.x() < 0 || from.x() >= target.width) {
            return;
        }
        const int first = std::max(std::min(from.y(), to.y()), 0);
        const int last = std::min(std::max(from.y(), to.y()), target.height - 1);
        for (int y = first; y <= last; ++y) {
            Put(target, from.x(), y);
        }
        return;
    }
    if ((dy < 0 ? -dy : dy) >= (dx < 0 ? -dx : dx)) {
        if (dy < 0) {
            std::swap(from, to);
        }
        Walk<true>(target, from.y(), from.x(), to.y(), to.x());
    } else {
        if (dx < 0) {
            std::swap(from, to);
        }
        Walk<false>(target, from.x(), from.y(), to.x(), to.y());
    }
}

}  // namespace VantrelGUIInterface
