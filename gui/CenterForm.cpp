#include "gui/CenterForm.h"

#include <QGuiApplication>
#include <QScreen>

#include "gui/Twips.h"

namespace VantrelGUIInterface {

TwipsRect CenteredGeometry(TwipsRect window, TwipsSize screen) {
    window.left = (screen.width - window.width) / 2.0f;
    window.top = (screen.height - window.height) / 2.0f;
    if (window.left < 0.0f) {
        window.left = 0.0f;
    }
    if (window.top < 0.0f) {
        window.top = 0.0f;
    }
    if (window.height > screen.height) {
        window.height = screen.height;
    }
    if (window.width > screen.width) {
        window.width = screen.width;
    }
    return window;
}

namespace {

float ToTwips(int pixels) {
    return static_cast<float>(PixelsToTwips(pixels));
}

}  // namespace

void CenterForm(QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    // The screen as windows may use it: without the panels and docks of the desktop.
    const QRect area = screen->availableGeometry();
    const QRect outer = window.frameGeometry();
    const TwipsRect placed =
        CenteredGeometry({ToTwips(outer.x() - area.x()), ToTwips(outer.y() - area.y()),
                          ToTwips(outer.width()), ToTwips(outer.height())},
                         {ToTwips(area.width()), ToTwips(area.height())});

    const int width = TwipsToPixels(placed.width);
    const int height = TwipsToPixels(placed.height);
    if (width != outer.width() || height != outer.height()) {
        // The frame keeps its thickness; the inside gives up what the cut takes. A window of
        // fixed size stays fixed at the cut size; any other may be cut below its minimum.
        const QSize inside(window.width() - (outer.width() - width),
                           window.height() - (outer.height() - height));
        if (window.minimumSize() == window.maximumSize()) {
            window.setFixedSize(inside);
        } else {
            window.setMinimumSize(window.minimumSize().boundedTo(inside));
            window.resize(inside);
        }
    }
    window.move(area.x() + TwipsToPixels(placed.left), area.y() + TwipsToPixels(placed.top));
}

}  // namespace VantrelGUIInterface
