#pragma once
// One-pixel lines written straight into an RGB32 picture and clipped to it. A line lights one
// pixel per step along its longer axis, the other coordinate rounded to the nearest pixel, both
// ends included: the pixels of Qt's aliased 1-pixel pen, without a painter call per line.

#include <QImage>
#include <QPoint>
#include <QRgb>

namespace VantrelGUIInterface {

struct PixelTarget {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    int width = 0;
    int height = 0;
    QRgb colour = 0;

    // `image` must be Format_RGB32 (or ARGB32); it is detached here, once.
    static PixelTarget Of(QImage& image, QRgb colour);
};

// Endpoints may lie far outside the picture (up to ±2^24); only the visible part is walked.
void DrawPixelLine(const PixelTarget& target, QPoint from, QPoint to);

}  // namespace VantrelGUIInterface
