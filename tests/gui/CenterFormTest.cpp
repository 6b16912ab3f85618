/*
 * Checks the centring of a window in two layers: CenteredGeometry as plain arithmetic on
 * rectangles in twips, then CenterForm on real widgets measured against the primary screen. Both
 * follow one rule for each axis: spare room is halved, and a window that is too large is put at
 * the screen's edge and cut to its size. The widget tests read the screen at run time, so their
 * expected places are worked out from it.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "gui/CenterForm.h"
#include "gui/Twips.h"

using namespace VantrelGUIInterface;

namespace VantrelGUIInterface {

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TwipsRect.
void PrintTo(const TwipsRect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.width << ", " << r.height << "}";
}

}  // namespace VantrelGUIInterface

TEST(CenteredGeometry, CentresThenHoldsAtZeroThenCuts) {
    const TwipsSize screen{19200.0f, 10800.0f};
    struct Case {
        const char* name;
        TwipsRect window;
        TwipsRect want;
    };
    // The window's own left and top play no part in the result. The first case gives (19200 -
    // 9480) / 2 = 4860 and (10800 - 7500) / 2 = 1650; a width of 9481 leaves 9719, and its half,
    // 4859.5, is kept unrounded.
    const Case cases[] = {
        {"smaller: equal margins, size kept", {300, 9000, 9480, 7500}, {4860, 1650, 9480, 7500}},
        {"odd spare room halves exactly", {0, 0, 9481, 7501}, {4859.5f, 1649.5f, 9481, 7501}},
        {"as large as the screen", {50, 50, 19200, 10800}, {0, 0, 19200, 10800}},
        {"wider: left 0, width cut, top centred", {700, 0, 20000, 7500}, {0, 1650, 19200, 7500}},
        {"higher: top 0, height cut, left centred", {0, 0, 9480, 12000}, {4860, 0, 9480, 10800}},
        {"both larger: at 0 and screen sized", {-5, -5, 30000, 20000}, {0, 0, 19200, 10800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CenteredGeometry(c.window, screen), c.want);
    }
}

TEST(CenteredGeometry, WorksInSinglePrecision) {
    // 16777217 is not a single: the spare room is computed from its rounded value.
    const TwipsRect got = CenteredGeometry({0, 0, 1, 1}, {16777217.0f, 3.0f});
    // This comes to 8388607.5; the unrounded width would give 8388608.
    EXPECT_EQ(got.left, (16777216.0f - 1.0f) / 2.0f);
    EXPECT_EQ(got.top, 1.0f);
}

TEST(CenterForm, PlacesTheWindowOnItsScreen) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        const char* name;
        QSize size;
        QRect want;
    };
    const Case cases[] = {
        {"smaller",
         {300, 200},
         {screen.x() + (screen.width() - 300) / 2, screen.y() + (screen.height() - 200) / 2, 300,
          200}},
        {"wider",
         {screen.width() + 100, 200},
         {screen.x(), screen.y() + (screen.height() - 200) / 2, screen.width(), 200}},
        {"both larger",
         {screen.width() + 100, screen.height() + 40},
         {screen.x(), screen.y(), screen.width(), screen.height()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.size);
        window.move(7, 9);
        CenterForm(window);
        EXPECT_EQ(window.frameGeometry(), c.want);
    }
}

TEST(CenterForm, CutsAFixedSizeWindowAndKeepsItFixed) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget window;
    // A fixed size is an equal minimum and maximum. A resize alone would stop at the minimum, so
    // both limits must come down to the screen's size.
    window.setFixedSize(screen.width() + 100, screen.height() + 40);
    CenterForm(window);
    EXPECT_EQ(window.frameGeometry(), screen);
    EXPECT_EQ(window.minimumSize(), screen.size());
    EXPECT_EQ(window.maximumSize(), screen.size());
}

TEST(CenterForm, CutsAWindowBelowItsMinimumSize) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget window;
    window.setMinimumSize(screen.width() + 100, 100);
    window.resize(screen.width() + 100, 100);
    CenterForm(window);
    EXPECT_EQ(window.frameGeometry().width(), screen.width());
    EXPECT_EQ(window.frameGeometry().left(), screen.left());
    EXPECT_EQ(window.height(), 100);
}
