/*
 * Lays the plot, its axis labels and one caption line out on a new image. The axis texts are made
 * first, with the caption left empty for the caller to fill; the composer then measures the texts
 * before it sizes the image. The plot is copied in device pixels, while the texts are drawn in
 * logical pixels. Both steps ask the same helper for the zero line, so the label and its place
 * agree.
 */
#include "forms/ScopePicture.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <optional>

#include "library/NumberText.h"

namespace Forms {

using VantrelGUIInterface::UserScale;
using VantrelLibrary::PlainNumberText;

namespace {
constexpr int kGap = 3;  // pixels between a label and the plot

// The row of 0 V in a plot of `height` pixels, or nothing when 0 V is not on it.
std::optional<double> ZeroRow(const UserScale& drawn, double height) {
    if (!drawn.IsValid()) {
        return std::nullopt;
    }
    // The share of the height from the top edge: with top 5 and height -10, 0 V gives (0 - 5) /
    // -10 = 0.5, so row 150 of 300.
    const double at = (0.0 - drawn.top) / drawn.height;
    // Negated so that a NaN, which fails both comparisons, is turned away too.
    if (!(at >= 0.0 && at <= 1.0)) {
        return std::nullopt;
    }
    return at * height;
}
}  // namespace

ScopePictureTexts AxisTexts(const UserScale& drawn, const QString& samples) {
    ScopePictureTexts t;
    if (drawn.IsValid()) {
        // In single precision, as the scale holds them.
        t.top = QString::fromStdString(PlainNumberText(drawn.top));
        t.bottom = QString::fromStdString(PlainNumberText(drawn.top + drawn.height));
        // The height of 1 is arbitrary: only whether there is a row matters here.
        if (ZeroRow(drawn, 1.0)) {
            t.zero = QStringLiteral("0");
        }
    }
    t.first = QStringLiteral("0");
    t.last = samples;
    return t;
}

ComposedScopePicture ComposeScopePicture(const QImage& plot, qreal ratio, const UserScale& drawn,
                                         const ScopePictureTexts& texts,
                                         const ScopePictureLook& look) {
    const QFontMetrics labels(look.labels);
    const QFontMetrics caption(look.caption);
    // The layout in pixels; the image has `ratio` device pixels to each.
    const QSizeF plotSize = QSizeF(plot.size()) / ratio;
    const int labelWidth =
        std::max({labels.horizontalAdvance(texts.top), labels.horizontalAdvance(texts.zero),
                  labels.horizontalAdvance(texts.bottom)});
    const int left = labelWidth + 2 * kGap;
    // Half a label stands above the plot, because the top label is centred on the plot's upper
    // edge.
    const int top = labels.height() / 2 + kGap;
    // Rounded up so that a part of a pixel still gets room: 601 device pixels at ratio 2 are
    // 300.5, which take 301.
    const int plotBottom = top + static_cast<int>(std::ceil(plotSize.height()));
    const int sampleRow = plotBottom + kGap;
    const int captionRow = sampleRow + labels.height() + kGap;
    const int plotRight = left + static_cast<int>(std::ceil(plotSize.width()));
    // The last sample label is centred on the right edge, so half of it reaches past the plot; a
    // long caption can need more width than that.
    const int width = std::max({plotRight + labels.horizontalAdvance(texts.last) / 2 + kGap,
                                kGap + caption.horizontalAdvance(texts.caption) + kGap});
    const int height = captionRow + caption.height() + kGap;

    ComposedScopePicture out;
    out.texts = texts;
    out.image = QImage((QSizeF(width, height) * ratio).toSize(), QImage::Format_RGB32);
    out.image.fill(look.back);
    out.plot = QRect(QPoint(static_cast<int>(std::lround(left * ratio)),
                            static_cast<int>(std::lround(top * ratio))),
                     plot.size());
    {
        // The plot pixel for pixel, as the scope shows it.
        QPainter painter(&out.image);
        painter.drawImage(out.plot.topLeft(), plot.convertToFormat(QImage::Format_RGB32));
    }
    // Set only after the plot is copied and its painter has ended; from here on painters on this
    // image count in logical pixels.
    out.image.setDevicePixelRatio(ratio);

    QPainter painter(&out.image);
    painter.setPen(look.text);
    painter.setFont(look.labels);
    const auto rightAligned = [&](const QString& text, double centreY) {
        const QRectF box(0, centreY - labels.height() / 2.0, left - kGap, labels.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
    };
    rightAligned(texts.top, top);
    if (const auto zero = ZeroRow(drawn, plotSize.height()); zero && !texts.zero.isEmpty()) {
        rightAligned(texts.zero, top + *zero);
    }
    rightAligned(texts.bottom, top + plotSize.height());
    const auto under = [&](const QString& text, double centreX) {
        const int w = labels.horizontalAdvance(text);
        painter.drawText(QRectF(centreX - w / 2.0, sampleRow, w, labels.height()), Qt::AlignCenter,
                         text);
    };
    under(texts.first, left);
    under(texts.last, left + plotSize.width());
    painter.setFont(look.caption);
    const QRectF line(kGap, captionRow, width - 2 * kGap, caption.height());
    painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, texts.caption);
    // Back to device pixels, widened to whole ones so that the line is covered in full.
    out.caption = QRectF(line.topLeft() * ratio, line.size() * ratio).toAlignedRect();
    return out;
}

}  // namespace Forms
