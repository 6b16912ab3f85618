#include <gtest/gtest.h>

#include <QRect>
#include <vector>

#include "gui/WindowPlacement.h"

using VantrelGUIInterface::ToolWindowPlace;

namespace {

// A 1280 x 1024 screen with the acquisition window centred on it, 632 x 500.
const QRect area(0, 0, 1280, 1024);
const QRect main(324, 262, 632, 500);

struct Case {
    const char* name;
    QSize size;
    QRect main;
    QRect area;
    std::vector<QRect> others;
    QRect want;
};

}  // namespace

TEST(ToolWindowPlace, BesideTheMainWindowWhereThereIsRoomElseOverItsRightHandSide) {
    const Case cases[] = {
        {"room on the right: top edges level", {300, 200}, main, area, {}, {956, 262, 300, 200}},
        {"on the right but lower, where the screen ends",
         {300, 200},
         {324, 900, 632, 100},
         area,
         {},
         {956, 824, 300, 200}},
        {"only on the left", {300, 200}, {900, 262, 300, 500}, area, {}, {600, 262, 300, 200}},
        {"too wide for either side: below, right edges level",
         {530, 199},
         main,
         area,
         {},
         {426, 762, 530, 199}},
        {"below taken by the other tool window: above",
         {358, 229},
         main,
         area,
         {{426, 762, 530, 199}},
         {598, 33, 358, 229}},
        {"no room anywhere: over the right-hand side, on top",
         {530, 199},
         {4, 6, 632, 500},
         {0, 0, 640, 512},
         {},
         {106, 6, 530, 199}},
        {"no room and the top taken: over the bottom right",
         {358, 229},
         {4, 6, 632, 500},
         {0, 0, 640, 512},
         {{106, 6, 530, 199}},
         {278, 277, 358, 229}},
        {"main hanging off the screen: the window still lies on it",
         {300, 200},
         {1100, 900, 632, 500},
         area,
         {},
         {800, 824, 300, 200}},
        {"larger than the screen: at its top left",
         {700, 600},
         {4, 6, 632, 500},
         {0, 0, 640, 512},
         {},
         {0, 0, 700, 600}},
        {"a screen that does not start at 0",
         {300, 200},
         {1280 + 324, 262, 632, 500},
         {1280, 0, 1280, 1024},
         {},
         {1280 + 956, 262, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToolWindowPlace(c.size, c.main, c.area, c.others), c.want);
    }
}

// A tool window that can be resized takes the room beside the main window at its own size, or
// as much of it as there is; failing that it lies over the main window's controls, clear of
// the scope, as large as that room takes; only where neither has room for its smallest size
// does it fall back on the places of a window of fixed size. Sizes and places are outer ones.
TEST(ToolWindowPlace, AResizableWindowKeepsClearOfTheScope) {
    using VantrelGUIInterface::ResizableToolWindowPlace;
    // The main window's scope with its labels at the left, 328 x 287 below the title line.
    const QRect scope(324, 307, 328, 287);
    const QSize minimum(498, 342);
    const Case cases[] = {
        {"room on the right at its size",
         {600, 420},
         main,
         QRect(0, 0, 1920, 1080),
         {},
         {956, 262, 600, 420}},
        {"too large beside it: over the controls, right of the scope, top edges level",
         {900, 420},
         main,
         area,
         {},
         {652, 262, 628, 420}},
        {"a wider screen: beside it, as wide as the room",
         {900, 420},
         main,
         QRect(0, 0, 1600, 1024),
         {},
         {956, 262, 644, 420}},
        {"a small screen: no room right of the scope, over the main window",
         {900, 420},
         {4, 6, 632, 500},
         {0, 0, 640, 512},
         {},
         {0, 6, 640, 420}},
        {"the room right of the scope taken by another tool window: below the scope, right edges "
         "level",
         {900, 420},
         main,
         area,
         {{956, 262, 300, 200}},
         {56, 594, 900, 420}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect keep = c.main == main ? scope : QRect(4, 51, 328, 287);
        EXPECT_EQ(ResizableToolWindowPlace(c.size, minimum, c.main, keep, c.area, c.others),
                  c.want);
    }
}
