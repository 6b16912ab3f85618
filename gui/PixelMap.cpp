#include "gui/PixelMap.h"

#include <cmath>

namespace VantrelGUIInterface {

bool UserScale::IsValid() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(width) &&
           std::isfinite(height) && width != 0.0f && height != 0.0f;
}

PixelMap::PixelMap(const UserScale& scale, int pixelWidth, int pixelHeight)
    : left_(scale.left),
      top_(scale.top),
      width_(scale.width),
      height_(scale.height),
      pixelWidth_(pixelWidth),
      pixelHeight_(pixelHeight) {}

int PixelMap::ToPixel(float v, double origin, double span, double pixels) {
    // The same order as the scale's definition: offset, divided by the span, times the pixels.
    const double p = (static_cast<double>(v) - origin) / span * pixels;
    if (std::isnan(p)) {
        return NoPixel;
    }
    if (p <= -Guard) {
        return -Guard;
    }
    if (p >= Guard) {
        return Guard;
    }
    // Floor without a library call: p is within ±Guard here.
    const int i = static_cast<int>(p);
    return p < i ? i - 1 : i;
}

}  // namespace VantrelGUIInterface
