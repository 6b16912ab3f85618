/*
 * Chooses where a tool window opens so that it covers neither the main window nor other visible
 * tool windows when there is room. The geometry is worked out on plain rectangles that include the
 * frame; the functions taking widgets gather those rectangles, call the geometry and apply the
 * result. Since a window not yet shown has no frame of its own, the main window's frame stands in,
 * and an event filter corrects the position once the real frame is known. Placement therefore
 * belongs before the tool window is shown.
 */
#include "gui/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <array>
#include <optional>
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
    // Left and top are corrected last, so they win when r is larger than the area: 2000 wide at x
    // = 100 in an area from 0 to 1919 first moves to -80, then to 0, and runs over on the right.
    if (r.left() < area.left()) {
        r.moveLeft(area.left());
    }
    if (r.top() < area.top()) {
        r.moveTop(area.top());
    }
    return r;
}

// A tool window is placed before it is shown, with the main window's frame for its own; a
// window manager may frame it more thickly (a title with buttons, a handle). Once its own
// frame is known it is moved inside the free area, once, and left where the operator puts it.
class InsideOnceFramed final : public QObject {
  public:
    // The window is the parent, so the filter goes with it if a frame never appears.
    explicit InsideOnceFramed(QWidget& window) : QObject(&window) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) {
            return false;
        }
        auto* window = static_cast<QWidget*>(watched);
        // Equal rectangles mean that the window manager has not added a frame yet, so the filter
        // stays installed and waits for a later event.
        if (!window->isVisible() || window->frameGeometry() == window->geometry()) {
            return false;
        }
        // Removed before the resize and move below, whose own events would otherwise come back
        // here. Deletion is deferred because this object's method is still running.
        window->removeEventFilter(this);
        deleteLater();
        const QScreen* screen = window->screen();
        if (screen == nullptr) {
            return false;
        }
        const QRect area = screen->availableGeometry();
        const QSize excess = (window->frameGeometry().size() - area.size()).expandedTo({0, 0});
        if (excess.width() > 0 || excess.height() > 0) {
            // A window that can be resized gives up what its frame takes beyond the area.
            window->resize((window->size() - excess).expandedTo(window->minimumSize()));
        }
        const QRect outer = window->frameGeometry();
        const QRect inside = OnArea(outer, area);
        if (inside != outer) {
            window->move(inside.topLeft());
        }
        // The event is passed on in every case; the filter just observes it.
        return false;
    }
};

}  // namespace

QRect ToolWindowPlace(QSize size, const QRect& main, const QRect& area,
                      std::span<const QRect> others) {
    const int w = size.width();
    const int h = size.height();
    // QRect::right() is left + width - 1, hence the + 1: a main window at x = 100, 800 wide, has
    // right() 899 and the tool starts at 900. On the left, main.left() - w makes the tool end one
    // pixel before main.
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
        // Shifting into the area can push the rectangle back over main, so the overlap is tested
        // after the shift.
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
    // Nothing was clear of the others: the top right corner of main is taken, overlap accepted.
    return OnArea(QRect(over[0], size), area);
}

namespace {

bool ClearOf(const QRect& r, std::span<const QRect> others) {
    for (const QRect& o : others) {
        if (r.intersects(o)) {
            return false;
        }
    }
    return true;
}

// The parts of `area` right of, left of, below and above `r`.
std::array<QRect, 4> Strips(const QRect& r, const QRect& area) {
    // Each strip runs the full length of the area, so neighbours share corners. Where r reaches
    // the area's edge the strip comes out invalid, which the caller has to test.
    return {{
        QRect(QPoint(r.right() + 1, area.top()), area.bottomRight()),
        QRect(area.topLeft(), QPoint(r.left() - 1, area.bottom())),
        QRect(QPoint(area.left(), r.bottom() + 1), area.bottomRight()),
        QRect(area.topLeft(), QPoint(area.right(), r.top() - 1)),
    }};
}

QSize FrameOf(const QWidget& w) {
    return w.frameGeometry().size() - w.geometry().size();
}

std::vector<QRect> VisibleOthers(const QWidget& tool, std::span<const QWidget* const> others) {
    std::vector<QRect> taken;
    for (const QWidget* other : others) {
        if (other != nullptr && other != &tool && other->isVisible()) {
            taken.push_back(other->frameGeometry());
        }
    }
    return taken;
}

}  // namespace

QRect ResizableToolWindowPlace(QSize size, QSize minimum, const QRect& main, const QRect& keepClear,
                               const QRect& area, std::span<const QRect> others) {
    // The minimum is applied last and wins, so the result can exceed a very small area.
    const QSize whole = size.boundedTo(area.size()).expandedTo(minimum);
    const QRect first = ToolWindowPlace(whole, main, area, others);
    if (whole == size && !first.intersects(main) && ClearOf(first, others)) {
        return first;
    }
    // Beside main, then beside what it must not hide, in the order of the fixed places (right,
    // left, below, above): the first place clear of the others, else the first place.
    for (const QRect& apart : {main, keepClear}) {
        if (apart.isEmpty()) {
            continue;
        }
        std::optional<QRect> any;
        for (const QRect& strip : Strips(apart, area)) {
            // The size shrinks to the strip but not below the minimum: 600 wide wanted, 300
            // minimum and a strip of 400 gives 400; a strip of 250 is skipped.
            const QSize fits = whole.boundedTo(strip.size());
            if (!strip.isValid() || fits.width() < minimum.width() ||
                fits.height() < minimum.height()) {
                continue;
            }
            // With the strip as its area, the result stays inside the strip and so off the
            // rectangle being avoided.
            const QRect r = ToolWindowPlace(fits, main, strip, others);
            if (ClearOf(r, others)) {
                return r;
            }
            // Keeps the first strip's place; later ones do not replace it.
            any = any.value_or(r);
        }
        // A place beside main that overlaps other tools is preferred to trying keepClear.
        if (any) {
            return *any;
        }
    }
    return first;
}

void PlaceResizableToolWindow(QWidget& tool, const QWidget& main, const QRect& keepClear,
                              std::span<const QWidget* const> others) {
    const QScreen* screen = main.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QSize frame = FrameOf(main);
    const std::vector<QRect> taken = VisibleOthers(tool, others);
    const QRect place = ResizableToolWindowPlace(
        tool.size() + frame, tool.minimumSizeHint().expandedTo(tool.minimumSize()) + frame,
        main.frameGeometry(), keepClear, screen->availableGeometry(), taken);
    // The place includes the frame, while resize() takes the size without it.
    tool.resize(place.size() - frame);
    tool.move(place.topLeft());
    new InsideOnceFramed(tool);
}

void BringForward(QWidget& tool) {
    // Clears the minimized bit alone, so a maximized window stays maximized.
    tool.setWindowState(tool.windowState() & ~Qt::WindowMinimized);
    tool.raise();
    tool.activateWindow();
}

void ShowInFront(QWidget& tool) {
    tool.show();
    tool.raise();
    tool.activateWindow();
}

void FitOnScreen(QWidget& tool, const QWidget& main) {
    if (const QScreen* s = main.screen()) {
        // The frame is subtracted first: a 1920 × 1040 area and a 2 × 32 frame leave at most 1918
        // × 1008. The minimum size hint still wins over that limit.
        tool.resize(tool.size()
                        .boundedTo(s->availableGeometry().size() - FrameOf(main))
                        .expandedTo(tool.minimumSizeHint()));
    }
}

void PlaceToolWindow(QWidget& tool, const QWidget& main, std::span<const QWidget* const> others) {
    const QScreen* screen = main.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect place = ToolWindowPlace(tool.size() + FrameOf(main), main.frameGeometry(),
                                        screen->availableGeometry(), VisibleOthers(tool, others));
    // A top-level window's position is that of its frame.
    tool.move(place.topLeft());
    new InsideOnceFramed(tool);
}

}  // namespace VantrelGUIInterface
