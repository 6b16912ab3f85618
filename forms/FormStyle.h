#pragma once
// Shared look of the windows: the designed font, geometry in twips, the system colours.

#include <QColor>
#include <QFont>

class QWidget;

namespace Forms {

// The designed "MS Sans Serif", or the platform's sans-serif where it is missing.
QFont DesignFont(double pointSize, bool bold = false);
// The windows' default font size.
inline constexpr double DefaultPointSize = 8.25;

// Places `w` at (left, top) with the given size, all in twips, relative to its parent.
void PlaceTwips(QWidget* w, int left, int top, int width, int height);
// The same for a window's client area size.
void ResizeClientTwips(QWidget* w, int width, int height);

// The information (tooltip) background colour of the system.
QColor InfoBackground();
// The menu background colour of the system.
QColor MenuBackground();

}  // namespace Forms
