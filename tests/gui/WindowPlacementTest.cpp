#include <gtest/gtest.h>

#include <QRect>
#include <vector>

#include "gui/WindowPlacement.h"

using VantrelGUIInterface::ToolWindowPlace;

TEST(ToolWindowPlace, BesideTheMainWindowWhereThereIsRoomElseOverItsRightHandSide) {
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
