// At a screen scale factor of 2 the picture has twice the pixels each way and a trace is one
// device pixel wide.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include "PictureTestSupport.h"
#include "gui/PictureBox.h"

using namespace VantrelGUIInterface;
using GuiTest::LitPixels;

TEST(HighDpi, ThePictureIsKeptInDevicePixels) {
    const QColor fore(255, 0, 0);
    PictureBox picture;
    picture.resize(100, 50);
    ASSERT_EQ(picture.devicePixelRatioF(), 2.0);
    picture.SetForeColor(fore);
    picture.SetScaleWidth(10.0f);
    picture.SetScaleHeight(10.0f);
    picture.PSet(0.0f, 5.0f);
    picture.LineTo(9.99f, 5.0f);

    EXPECT_EQ(picture.Image().size(), QSize(200, 100));
    const auto lit = LitPixels(picture.Image(), fore);
    ASSERT_EQ(lit.size(), 200u);  // one device row across the whole width
    EXPECT_EQ(lit.front(), QPoint(0, 50));

    // Shown, it is one device pixel thick, unscaled.
    picture.show();
    QApplication::processEvents();
    const QImage shown = picture.grab().toImage();
    EXPECT_EQ(shown.size(), QSize(200, 100));
    EXPECT_EQ(LitPixels(shown, fore).size(), 200u);

    // A resize keeps it crisp.
    picture.resize(120, 60);
    EXPECT_EQ(picture.Image().size(), QSize(240, 120));
    EXPECT_EQ(LitPixels(picture.Image(), fore).size(), 200u);
}
