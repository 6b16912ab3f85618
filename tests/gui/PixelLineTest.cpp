/*
 * Compares DrawPixelLine with QPainter's one-pixel pen on small images. WithPen and Direct draw
 * the same line in the same colour, each on a fresh white image, and the tests compare the two
 * results by count and by position. Strays looks in one direction only, so the tests call it both
 * ways round to find missing pixels as well as extra ones.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdlib>

#include "PictureTestSupport.h"
#include "gui/PixelLine.h"
#include "gui/PixelMap.h"

using namespace VantrelGUIInterface;
using GuiTest::LitPixels;

namespace {

const QColor kInk(255, 0, 0);

QImage Blank() {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

QImage WithPen(QPoint from, QPoint to) {
    QImage image = Blank();
    QPainter painter(&image);
    painter.setPen(QPen(kInk, 1));
    painter.drawLine(QLine(from, to));
    return image;
}

QImage Direct(QPoint from, QPoint to) {
    QImage image = Blank();
    DrawPixelLine(PixelTarget::Of(image, kInk.rgb()), from, to);
    return image;
}

// Lit pixels of `a` with no lit pixel of `b` within one pixel.
int Strays(const QImage& a, const QImage& b) {
    int strays = 0;
    for (const QPoint& p : LitPixels(a, kInk)) {
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                // The bounds test has to come first: a lit pixel on the image's edge has
                // neighbours outside it, where QImage::pixel has no valid result.
                near = near || (b.rect().contains(q) && b.pixel(q) == kInk.rgb());
            }
        }
        strays += near ? 0 : 1;
    }
    return strays;
}

}  // namespace

TEST(PixelLine, LightsThePixelsOfTheAliasedPenInEveryDirection) {
    // Offsets of up to 12 around 15 keep the ends within 3 to 27, so nothing is clipped here. The
    // zero offset is included and must light a single pixel.
    const QPoint centre(15, 15);
    for (int dx = -12; dx <= 12; ++dx) {
        for (int dy = -12; dy <= 12; ++dy) {
            SCOPED_TRACE(::testing::Message() << "to " << dx << ", " << dy);
            const QPoint end = centre + QPoint(dx, dy);
            const QImage pen = WithPen(centre, end);
            const QImage direct = Direct(centre, end);
            // One pixel per step along the longer axis, both ends included ...
            EXPECT_EQ(LitPixels(direct, kInk).size(), LitPixels(pen, kInk).size());
            EXPECT_EQ(direct.pixel(centre), kInk.rgb());
            EXPECT_EQ(direct.pixel(end), kInk.rgb());
            // ... at most a pixel away from the pen's, where their roundings differ.
            EXPECT_EQ(Strays(direct, pen), 0);
            EXPECT_EQ(Strays(pen, direct), 0);
            // Drawn either way round, the same pixels.
            EXPECT_EQ(Direct(end, centre), direct);
        }
    }
}

TEST(PixelLine, ClipsFarEndpointsAndKeepsTheDirection) {
    const int g = PixelMap::Guard;
    struct Case {
        const char* name;
        QPoint from;
        QPoint to;
        // One pixel for each step of the longer axis that falls inside the image. The steep line
        // ends at row 30 and so lights rows 0 to 30, which is 31; on the corner line x + y is -5
        // throughout, so it misses the image.
        int lit;
    };
    const Case cases[] = {
        {"vertical through", {7, -g}, {7, g}, 40},
        {"horizontal through", {-g, 9}, {g, 9}, 40},
        {"diagonal through", {-g, -g}, {g, g}, 40},
        {"shallow through", {-g, 10}, {g, 30}, 40},
        {"steep from far above", {20, -g}, {21, 30}, 31},
        {"just outside at both ends", {-5, 3}, {45, 30}, 40},
        {"wholly left", {-g, -g}, {-1, g}, 0},
        {"wholly below", {0, 40}, {g, g}, 0},
        {"passing a corner outside", {-10, 5}, {5, -10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage direct = Direct(c.from, c.to);
        EXPECT_EQ(static_cast<int>(LitPixels(direct, kInk).size()), c.lit);
        const QImage pen = WithPen(c.from, c.to);
        EXPECT_EQ(Strays(direct, pen), 0);
        EXPECT_EQ(Strays(pen, direct), 0);
    }
}

// A default QImage has no pixels, so both making the target and drawing on it must cope with that.
TEST(PixelLine, ANullPictureTakesNothing) {
    QImage none;
    DrawPixelLine(PixelTarget::Of(none, kInk.rgb()), {0, 0}, {10, 10});
    EXPECT_TRUE(none.isNull());
}
