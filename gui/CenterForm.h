#pragma once
// Placing a window in the middle of its screen and keeping it on the screen.

#include <QWidget>

namespace VantrelGUIInterface {

// A window's outer left, top, width and height, or a screen's size, in twips.
struct TwipsRect {
    float left = 0.0f;
    float top = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    bool operator==(const TwipsRect&) const = default;
};

struct TwipsSize {
    float width = 0.0f;
    float height = 0.0f;
};

// Centred from the halves of the spare room, then held at 0, then cut to the screen. Left and
// top are not centred again after a cut, so a window larger than the screen in one direction
// ends at 0 and as large as the screen in that direction. Single precision throughout.
TwipsRect CenteredGeometry(TwipsRect window, TwipsSize screen);

// Applies CenteredGeometry to a top-level window in its own screen's available area (the
// screen less the desktop's panels). The window's outer frame is
// placed; a cut shrinks its inside by the same amount.
void CenterForm(QWidget& window);

}  // namespace VantrelGUIInterface
