#pragma once
// The scope's picture as the operator reads it in the window: the plot with the range labels
// at its top and bottom, the zero line's label and the sample labels under it, and one caption
// line under all of that.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include "gui/PixelMap.h"

namespace Forms {

struct ScopePictureTexts {
    QString top;     // the range at the top edge
    QString zero;    // at the zero line; empty when 0 V is off the plot
    QString bottom;  // at the bottom edge
    QString first;   // under the left edge: the first sample
    QString last;    // under the right edge: the samples per channel
    QString caption;
};

struct ScopePictureLook {
    QFont labels;
    QFont caption;
    QColor back;
    QColor text;
};

struct ComposedScopePicture {
    QImage image;   // in device pixels, at the plot's device pixel ratio
    QRect plot;     // where the plot lies in it, in device pixels, pixel for pixel
    QRect caption;  // the caption's line, in device pixels
    ScopePictureTexts texts;
};

// The axis texts of a plot drawn in `drawn` (x in seconds, y in volts); `samples` is what the
// right-hand sample label shows.
ScopePictureTexts AxisTexts(const VantrelGUIInterface::UserScale& drawn, const QString& samples);

// `plot` in device pixels at `ratio` device pixels per pixel.
ComposedScopePicture ComposeScopePicture(const QImage& plot, qreal ratio,
                                         const VantrelGUIInterface::UserScale& drawn,
                                         const ScopePictureTexts& texts,
                                         const ScopePictureLook& look);

}  // namespace Forms
