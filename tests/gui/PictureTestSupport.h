/*
 * Scans an image pixel by pixel for one colour, either listing the matches or checking that
 * nothing else is there.
 */
#pragma once
// Reading pictures in tests: which pixels are lit in a colour.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <vector>

namespace GuiTest {

// Both sides of the comparison are opaque RGB, so alpha plays no part. Matches come row by row,
// left to right.
inline std::vector<QPoint> LitPixels(const QImage& image, const QColor& colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<QPoint> lit;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) == colour.rgb()) {
                lit.emplace_back(x, y);
            }
        }
    }
    return lit;
}

// True for an image without pixels too.
inline bool AllPixelsAre(const QImage& image, const QColor& colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            if (rgb.pixel(x, y) != colour.rgb()) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace GuiTest
