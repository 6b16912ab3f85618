#include "gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <array>
#include <vector>

namespace VantrelGUIInterface {

namespace {

// Shifted as little as it takes to lie inside `area`.
QRect OnArea(QRect r, const QRect& area) {
    if (r.right() > area.right()) {
        r.moveRight(area.right());
    }
    if (r.bottom() > area.bottom()) {
        r.moveBottom(area.bottom());
    }
    if (r.left() < area.left()) {
        r.moveLeft(area.left());
    }
    if (r.top() < area.top()) {
        r.moveTop(area.top());
    }
    return r;
}

}  // namespace

QRect ToolWindowPlace(QSize size, const QRect& main, const QRect& area,
                      std::span<const QRect> others) {
    const int w = size.width();
    const int h = size.height();
    const std::array<QPoint, 8> beside{{
        {main.right() + 1, main.top()},
        {main.right() + 1, main.bottom() - h + 1},
        {main.left() - w, main.top()},
        {main.left() - w, main.bottom() - h + 1},
        {main.right() - w + 1, main.bottom() + 1},
        {main.left(), main.bottom() + 1},
        {main.right() - w + 1, main.top() - h},
        {main.left(), main.top() - h},
    }};
    const std::array<QPoint, 4> over{{
        {main.right() - w + 1, main.top()},
        {main.right() - w + 1, main.bottom() - h + 1},
        {main.left(), main.top()},
        {main.left(), main.bottom() - h + 1},
    }};
    const auto clearOfOthers = [&](const QRect& r) {
        for (const QRect& o : others) {
            if (r.intersects(o)) {
                return false;
            }
        }
        return true;
    };
    for (const QPoint& at : beside) {
        const QRect r = OnArea(QRect(at, size), area);
        if (!r.intersects(main) && clearOfOthers(r)) {
            return r;
        }
    }
    for (const QPoint& at : over) {
        const QRect r = OnArea(QRect(at, size), area);
        if (clearOfOthers(r)) {
            return r;
        }
    }
    return OnArea(QRect(over[0], size), area);
}

void PlaceToolWindow(QWidget& tool, const QWidget& main, std::span<const QWidget* const> others) {
    const QScreen* screen = main.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect mainOuter = main.frameGeometry();
    const QRect mainInner = main.geometry();
    const QSize frame(mainOuter.width() - mainInner.width(),
                      mainOuter.height() - mainInner.height());
    std::vector<QRect> taken;
    for (const QWidget* other : others) {
        if (other != nullptr && other != &tool && other->isVisible()) {
            taken.push_back(other->frameGeometry());
        }
    }
    const QRect place =
        ToolWindowPlace(tool.size() + frame, mainOuter, screen->availableGeometry(), taken);
    // A top-level window's position is that of its frame.
    tool.move(place.topLeft());
}

}  // namespace VantrelGUIInterface
