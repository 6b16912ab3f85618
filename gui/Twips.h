#pragma once
// Window geometry is kept in twips: 15 twips per device-independent pixel (1440 per inch at
// 96 dpi). Qt's high-DPI scaling maps device-independent pixels to the screen.

namespace VantrelGUIInterface {

inline constexpr double TwipsPerPixel = 15.0;

int TwipsToPixels(double twips);
double PixelsToTwips(int pixels);

}  // namespace VantrelGUIInterface
