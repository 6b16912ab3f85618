/*
 * Converts window lengths between twips and whole pixels; 22.5 twips round to 2 pixels.
 */
#include "gui/Twips.h"

#include <cmath>

namespace VantrelGUIInterface {

int TwipsToPixels(double twips) {
    return static_cast<int>(std::lround(twips / TwipsPerPixel));
}

double PixelsToTwips(int pixels) {
    return pixels * TwipsPerPixel;
}

}  // namespace VantrelGUIInterface
