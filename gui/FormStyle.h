#pragma once
// Shared look of the windows: the designed font, geometry in twips, the system colours.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace Forms {

// The designed "MS Sans Serif", or a sans-serif of about its widths where it is missing.
QFont DesignFont(double pointSize, bool bold = false);
// The windows' default font size, and the larger size of their axis labels and titles.
inline constexpr double DefaultPointSize = 8.25;
inline constexpr double LargerPointSize = 9.6;

// A control of kind T with its text, named as the design names it.
template <typename T>
T* MakeNamed(QWidget* parent, const char* name, const QString& text) {
    auto* w = new T(text, parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Places `w` at (left, top) with the given size, all in twips, relative to its parent.
void PlaceTwips(QWidget* w, int left, int top, int width, int height);
// The same for a window's client area size.
void ResizeClientTwips(QWidget* w, int width, int height);

// The information (tooltip) background colour of the system.
QColor InfoBackground();
// The menu background colour of the system.
QColor MenuBackground();

}  // namespace Forms
