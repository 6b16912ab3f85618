/*
 * Draws points and lines on a PictureBox in user coordinates and reads back which pixels took the
 * colour. PSet sets the current point and LineTo draws from it and moves it on, so the order of
 * calls decides the picture. The tests look at two things: Image(), the picture as it is kept, and
 * grab(), the widget as it is shown. The expected pixels hold at a device pixel ratio of 1, since
 * the picture is kept in device pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "PictureTestSupport.h"
#include "gui/PictureBox.h"
#include "gui/Twips.h"

using namespace VantrelGUIInterface;
using GuiTest::AllPixelsAre;
using GuiTest::LitPixels;

namespace {

const QColor kBack(192, 255, 255);
const QColor kFore(255, 0, 0);

// 100 × 100 pixels, x from 0 to 10, y from +10 at the top to -10 at the bottom.
class PictureBoxTest : public ::testing::Test {
  protected:
    // The negative height makes y grow upwards. A unit of x is 10 columns and a unit of y is 5
    // rows, so a point falls in column x * 10 and row (10 - y) * 5, both rounded down.
    void SetUp() override {
        picture.resize(100, 100);
        picture.SetBackColor(kBack);
        picture.SetForeColor(kFore);
        picture.SetScaleTop(10.0f);
        picture.SetScaleLeft(0.0f);
        picture.SetScaleHeight(-20.0f);
        picture.SetScaleWidth(10.0f);
    }
    // The points come row by row from the top, so an expected list must be in that order.
    std::vector<QPoint> Lit() { return LitPixels(picture.Image(), kFore); }

    PictureBox picture;
};

}  // namespace

TEST_F(PictureBoxTest, MapsUserPointsToThePixelTheyFallIn) {
    struct Case {
        float x;
        float y;
        std::vector<QPoint> lit;
    };
    // Left and top edges belong to the picture, right and bottom edges do not: x = 10 would be
    // column 100. For y = 9.75 the row is 0.25 * 5 = 1.25, so 1. An x of -0.01 gives column -0.1,
    // which must round down to -1; cutting it towards zero would light column 0.
    const Case cases[] = {
        {5.0f, 0.0f, {{50, 50}}}, {0.0f, 10.0f, {{0, 0}}}, {9.99f, -9.99f, {{99, 99}}},
        {0.05f, 9.95f, {{0, 0}}}, {0.1f, 9.75f, {{1, 1}}}, {10.0f, 0.0f, {}},
        {-0.01f, 0.0f, {}},       {5.0f, -10.0f, {}},      {5.0f, 10.01f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        picture.Clear();
        picture.PSet(c.x, c.y);
        EXPECT_EQ(Lit(), c.lit);
    }
}

TEST_F(PictureBoxTest, LinesRunFromTheCurrentPoint) {
    picture.PSet(1.0f, 0.0f);    // pixel (10, 50)
    picture.LineTo(1.0f, 5.0f);  // up to (10, 25)
    picture.LineTo(3.0f, 5.0f);  // across to (30, 25)
    std::vector<QPoint> want;
    for (int y = 25; y <= 50; ++y) {
        want.emplace_back(10, y);
    }
    // Starts at 11 because the corner (10, 25) is already listed with the column, and a pixel is
    // found once however often it is drawn.
    for (int x = 11; x <= 30; ++x) {
        want.emplace_back(x, 25);
    }
    std::sort(want.begin(), want.end(),
              [](QPoint a, QPoint b) { return a.y() != b.y() ? a.y() < b.y() : a.x() < b.x(); });
    EXPECT_EQ(Lit(), want);
}

TEST_F(PictureBoxTest, ClearFillsWithTheBackColour) {
    picture.PSet(5.0f, 0.0f);
    picture.LineTo(9.0f, 9.0f);
    picture.Clear();
    EXPECT_TRUE(AllPixelsAre(picture.Image(), kBack));
    // Setting the back colour clears to the new colour.
    picture.PSet(5.0f, 0.0f);
    picture.SetBackColor(Qt::blue);
    EXPECT_TRUE(AllPixelsAre(picture.Image(), Qt::blue));
}

TEST_F(PictureBoxTest, DrawsInTheForeColourOfTheTime) {
    picture.PSet(1.0f, 0.0f);
    picture.LineTo(1.0f, 5.0f);
    picture.SetForeColor(Qt::blue);
    picture.LineTo(1.0f, 6.0f);  // on in the same column, in blue, over the shared end
    // The red line covers rows 25 to 50, 26 pixels; the blue one covers rows 20 to 25 and takes
    // the shared pixel at row 25, which leaves 25 red.
    EXPECT_EQ(LitPixels(picture.Image(), kFore).size(), 25u);
    EXPECT_EQ(LitPixels(picture.Image(), Qt::blue).size(), 6u);
}

TEST_F(PictureBoxTest, AnInvalidScaleIsNotMappedWith) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        void (PictureBox::*set)(float);
        float value;
        float (PictureBox::*get)() const;
    };
    const Case cases[] = {
        {"zero width", &PictureBox::SetScaleWidth, 0.0f, &PictureBox::ScaleWidth},
        {"zero height", &PictureBox::SetScaleHeight, 0.0f, &PictureBox::ScaleHeight},
        {"negative zero height", &PictureBox::SetScaleHeight, -0.0f, &PictureBox::ScaleHeight},
        {"infinite width", &PictureBox::SetScaleWidth, inf, &PictureBox::ScaleWidth},
        {"NaN height", &PictureBox::SetScaleHeight, nan, &PictureBox::ScaleHeight},
        {"infinite left", &PictureBox::SetScaleLeft, -inf, &PictureBox::ScaleLeft},
        {"NaN top", &PictureBox::SetScaleTop, nan, &PictureBox::ScaleTop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the valid scale back, so that each case starts from it and not from the bad value
        // of the case before.
        SetUp();
        picture.Clear();
        (picture.*c.set)(c.value);
        const float readBack = (picture.*c.get)();
        // The property reads back as it was set, even when drawing does not use it. NaN is unequal
        // to itself and needs its own check.
        EXPECT_TRUE(readBack == c.value || (std::isnan(readBack) && std::isnan(c.value)));
        picture.PSet(5.0f, 0.0f);
        EXPECT_EQ(Lit(), (std::vector<QPoint>{{50, 50}})) << "drawn with the last valid scale";
    }
}

TEST(PictureBox, DefaultScaleIsTheSizeInTwips) {
    PictureBox picture;
    picture.resize(267, 100);
    picture.SetForeColor(kFore);
    EXPECT_FALSE(picture.HasUserScale());
    EXPECT_EQ(picture.ScaleWidth(), static_cast<float>(PixelsToTwips(267)));
    EXPECT_EQ(picture.ScaleHeight(), 1500.0f);
    EXPECT_EQ(picture.ScaleLeft(), 0.0f);
    // At 15 twips to the pixel, 150 / 15 is column 10 and 300 / 15 is row 20.
    picture.PSet(150.0f, 300.0f);
    EXPECT_EQ(LitPixels(picture.Image(), kFore), (std::vector<QPoint>{{10, 20}}));
    // It follows the size until a scale is set; setting one keeps the other three.
    picture.resize(300, 200);
    EXPECT_EQ(picture.ScaleHeight(), 3000.0f);
    picture.SetScaleLeft(-100.0f);
    picture.resize(400, 400);
    EXPECT_TRUE(picture.HasUserScale());
    // Width and height stay at 300 * 15 = 4500 and 200 * 15 = 3000, the size when the left was
    // set; the later resize to 400 no longer counts.
    EXPECT_EQ(picture.DrawingScale(), (UserScale{-100.0f, 0.0f, 4500.0f, 3000.0f}));
}

TEST(PictureBox, AnEmptyPictureDrawsNothingAndSurvives) {
    PictureBox picture;
    picture.resize(0, 0);
    // A valid scale, so that the missing pixels are the only reason nothing is drawn.
    picture.SetScaleWidth(1.0f);
    picture.SetScaleHeight(1.0f);
    picture.PSet(0.5f, 0.5f);
    picture.LineTo(0.7f, 0.1f);
    picture.Clear();
    EXPECT_TRUE(picture.Image().isNull());
}

TEST_F(PictureBoxTest, NonFiniteCoordinatesDrawNothingAndFarOnesKeepTheirDirection) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    picture.PSet(nan, 0.0f);
    picture.LineTo(5.0f, 0.0f);  // from no point: nothing
    picture.LineTo(nan, nan);    // to no point: nothing
    picture.LineTo(5.0f, nan);
    EXPECT_TRUE(Lit().empty());

    // A line towards a point far above leaves through the top edge in its own column.
    picture.PSet(5.0f, 0.0f);
    picture.LineTo(5.0f, 1e30f);
    picture.PSet(7.0f, 0.0f);
    picture.LineTo(7.0f, std::numeric_limits<float>::infinity());
    const auto lit = Lit();
    // Rows 0 to 50 in each of two columns, 2 * 51. An infinite y thus counts as very far away,
    // unlike NaN, which is no point at all.
    EXPECT_EQ(lit.size(), 102u);
    for (const QPoint& p : lit) {
        EXPECT_TRUE(p.x() == 50 || p.x() == 70) << p.x() << ", " << p.y();
    }
}

TEST_F(PictureBoxTest, WhatIsDrawnSurvivesRepaintsAndResizes) {
    picture.PSet(0.0f, 0.0f);
    picture.LineTo(9.99f, 0.0f);  // row 50, columns 0 to 99
    picture.PSet(5.0f, 9.99f);
    picture.LineTo(5.0f, -9.99f);  // column 50, rows 0 to 99
    picture.show();
    QApplication::processEvents();
    const QImage shown = picture.grab().toImage();
    // 100 pixels in the row and 100 in the column, with the crossing at (50, 50) counted once.
    EXPECT_EQ(LitPixels(shown, kFore).size(), 199u);

    picture.update();
    QApplication::processEvents();
    EXPECT_EQ(picture.grab().toImage(), shown);

    // Growing keeps the picture at its place; the new area is back colour.
    picture.resize(150, 120);
    QApplication::processEvents();
    const QImage grown = picture.grab().toImage();
    EXPECT_EQ(grown.copy(0, 0, 100, 100), shown);
    EXPECT_TRUE(AllPixelsAre(grown.copy(100, 0, 50, 120), kBack));
    EXPECT_TRUE(AllPixelsAre(grown.copy(0, 100, 150, 20), kBack));

    // Shrinking cuts what no longer fits; it does not come back.
    picture.resize(60, 60);
    picture.resize(100, 100);
    const QImage again = picture.grab().toImage();
    EXPECT_EQ(again.copy(0, 0, 60, 60), shown.copy(0, 0, 60, 60));
    // The cut leaves 60 pixels of the row and 60 of the column, less the shared crossing.
    EXPECT_EQ(LitPixels(again, kFore).size(), 119u);
}

// With the focus the box shows it on the screen; the picture itself, which is saved and copied,
// stays as drawn.
TEST_F(PictureBoxTest, TheFocusShowsOnTheScreenOnlyNotInThePicture) {
    picture.setFocusPolicy(Qt::TabFocus);
    picture.show();
    // A widget has the focus only while its window is the active one, so this comes before
    // setFocus.
    QApplication::setActiveWindow(&picture);
    picture.setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(picture.hasFocus());
    EXPECT_TRUE(AllPixelsAre(picture.Image(), kBack));
    EXPECT_FALSE(AllPixelsAre(picture.grab().toImage(), kBack));
    picture.clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE(AllPixelsAre(picture.grab().toImage(), kBack));
}
