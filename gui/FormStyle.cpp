#include "gui/FormStyle.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "gui/Twips.h"

namespace Forms {

using VantrelGUIInterface::TwipsToPixels;

QFont DesignFont(double pointSize, bool bold) {
    QFont f;
    // Liberation Sans stands in where neither is installed: its widths are close to the
    // designed font's, so captions fit their places as designed. A wider sans is the last resort.
    f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                   QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"),
                   QStringLiteral("Sans Serif")});
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
                   TwipsToPixels(height));
}

void ResizeClientTwips(QWidget* w, int width, int height) {
    w->setFixedSize(TwipsToPixels(width), TwipsToPixels(height));
}

QColor InfoBackground() {
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor MenuBackground() {
    return QApplication::palette().color(QPalette::Window);
}

}  // namespace Forms
