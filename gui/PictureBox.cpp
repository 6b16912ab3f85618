/*
 * Drawing calls map user coordinates to device pixels and write into a kept image, which painting
 * then copies to the screen. Each drawing call first makes the image fit the widget, since that
 * can replace the image and remap the current point. Vertical movement within one pixel column is
 * gathered in an open span and written later as a single line. Whatever changes the colour, the
 * mapping or the image must therefore write or drop that span first.
 */
#include "gui/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <utility>

#include "gui/PixelLine.h"
#include "gui/TraceEnvelope.h"
#include "gui/Twips.h"

namespace VantrelGUIInterface {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // The picture covers the whole widget, and a resize keeps it anchored top-left.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
}

UserScale PictureBox::DefaultScale() const {
    return {0.0f, 0.0f, static_cast<float>(PixelsToTwips(width())),
            static_cast<float>(PixelsToTwips(height()))};
}

void PictureBox::SetScaleLeft(float v) {
    UserScale s = ScaleAsSet();
    s.left = v;
    StoreScale(s);
}

void PictureBox::SetScaleTop(float v) {
    UserScale s = ScaleAsSet();
    s.top = v;
    StoreScale(s);
}

void PictureBox::SetScaleWidth(float v) {
    UserScale s = ScaleAsSet();
    s.width = v;
    StoreScale(s);
}

void PictureBox::SetScaleHeight(float v) {
    UserScale s = ScaleAsSet();
    s.height = v;
    StoreScale(s);
}

// The setters pass in the values as set, so an invalid one persists: after width 0, setting left
// keeps width 0 and drawing stays on the last valid scale until width is nonzero. The first call
// also freezes the other three values at the widget's present size.
void PictureBox::StoreScale(UserScale scale) {
    if (!userScale_) {
        // The default scale is the last valid one until a valid user scale replaces it.
        mapped_ = DefaultScale();
        userScale_ = true;
    }
    set_ = scale;
    if (scale.IsValid()) {
        mapped_ = scale;
    }
    UpdateMap();
}

UserScale PictureBox::DrawingScale() const {
    const UserScale s = userScale_ ? mapped_ : DefaultScale();
    // The all-zero scale fails IsValid, which is how callers learn that there is no mapping.
    return s.IsValid() ? s : UserScale{};
}

void PictureBox::EnsureImage() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (pixels == image_.size() && ratio == imageRatio_) {
        return;
    }
    // The span's rows and column count in the old image's pixels, so it has to be written before
    // that image is replaced.
    CloseSpan();
    QImage next(pixels, QImage::Format_RGB32);
    next.fill(back_);
    if (!image_.isNull() && !next.isNull()) {
        QPainter painter(&next);
        // With an unchanged ratio the factor is 1 and pixels are copied one to one; going from
        // ratio 1 to 2, 100 old pixels cover 200 new ones.
        const QSizeF kept = QSizeF(image_.size()) * (ratio / imageRatio_);
        painter.drawImage(QRectF(QPointF(0, 0), kept), image_);
    }
    image_ = std::move(next);
    imageRatio_ = ratio;
    UpdateMap();
}

void PictureBox::UpdateMap() {
    const UserScale s = DrawingScale();
    mapValid_ = s.IsValid() && !image_.isNull();
    if (mapValid_) {
        map_ = PixelMap(s, image_.width(), image_.height());
    }
    // Pixels gathered so far belong to the old mapping.
    CloseSpan();
    // The user position stays, but its column and row must be worked out again under the new
    // mapping.
    MoveCurrent(currentX_, currentY_);
}

void PictureBox::MoveCurrent(float x, float y) {
    currentX_ = x;
    currentY_ = y;
    currentColumn_ = mapValid_ ? map_.Column(x) : PixelMap::NoPixel;
    currentRow_ = mapValid_ ? map_.Row(y) : PixelMap::NoPixel;
}

void PictureBox::Clear() {
    EnsureImage();
    // The span is dropped, not written, or the old trace would reappear on the cleared picture.
    span_.open = false;
    image_.fill(back_);
    update();
}

void PictureBox::SetBackColor(const QColor& colour) {
    back_ = colour;
    Clear();
}

void PictureBox::SetForeColor(const QColor& colour) {
    // What is gathered was drawn in the old colour.
    CloseSpan();
    fore_ = colour;
}

void PictureBox::PSet(float x, float y) {
    EnsureImage();
    // Separate points must not join: row 5 and then row 20 in one column leave rows 6 to 19 unlit.
    CloseSpan();
    MoveCurrent(x, y);
    if (currentColumn_ != PixelMap::NoPixel && currentRow_ != PixelMap::NoPixel) {
        span_ = {true, currentColumn_, currentRow_, currentRow_};
    }
    update();
}

void PictureBox::LineTo(float x, float y) {
    EnsureImage();
    // Read after EnsureImage, which may remap the current point, and before MoveCurrent overwrites
    // it.
    const int fromColumn = currentColumn_;
    const int fromRow = currentRow_;
    MoveCurrent(x, y);
    const bool drawn = fromColumn != PixelMap::NoPixel && fromRow != PixelMap::NoPixel &&
                       currentColumn_ != PixelMap::NoPixel && currentRow_ != PixelMap::NoPixel;
    if (!drawn) {
        CloseSpan();
    } else if (fromColumn == currentColumn_) {
        const int low = std::min(fromRow, currentRow_);
        const int high = std::max(fromRow, currentRow_);
        // The line starts inside the open span, so the union has no gap: from row 10 to 14 and
        // then to 8 gives 10..14, then 8..14.
        if (span_.open && span_.column == currentColumn_) {
            span_.low = std::min(span_.low, low);
            span_.high = std::max(span_.high, high);
        } else {
            CloseSpan();
            span_ = {true, currentColumn_, low, high};
        }
    } else {
        CloseSpan();
        AddLine(QPoint(fromColumn, fromRow), QPoint(currentColumn_, currentRow_));
        // The end pixel is already lit; it opens the new column's span so that later samples there
        // can widen it.
        span_ = {true, currentColumn_, currentRow_, currentRow_};
    }
    update();
}

void PictureBox::DrawTraces(const TraceBlock& block) {
    EnsureImage();
    const std::int16_t channels = block.Channels();
    const std::int32_t points = block.Points();
    if (channels <= 0 || points <= 0) {
        return;
    }
    CloseSpan();
    if (mapValid_) {
        // One target serves the whole block, so image_ must not be replaced or shared until
        // TraceEnvelope returns.
        const PixelTarget target = PixelTarget::Of(image_, fore_.rgb());
        TraceEnvelope(block, map_,
                      [this, &target](QPoint from, QPoint to) { AddLine(target, from, to); });
    }
    // The current point ends where the calls one by one would leave it.
    MoveCurrent(block.times[static_cast<std::size_t>(points - 1)],
                static_cast<float>(block.volts.At(channels - 1, points - 1)));
    update();
}

void PictureBox::AddLine(QPoint from, QPoint to) {
    if (!image_.isNull()) {
        AddLine(PixelTarget::Of(image_, fore_.rgb()), from, to);
    }
}

void PictureBox::AddLine(const PixelTarget& target, QPoint from, QPoint to) {
    const int w = target.width;
    const int h = target.height;
    // Both ends beyond the same edge means no pixel can be visible: at width 100, columns 120 to
    // 150 are skipped, while -5 to 150 goes on to be clipped.
    const bool outside = (from.x() < 0 && to.x() < 0) || (from.x() >= w && to.x() >= w) ||
                         (from.y() < 0 && to.y() < 0) || (from.y() >= h && to.y() >= h);
    if (outside) {
        return;
    }
    DrawPixelLine(target, from, to);
}

void PictureBox::CloseSpan() {
    if (span_.open) {
        span_.open = false;
        AddLine(QPoint(span_.column, span_.low), QPoint(span_.column, span_.high));
    }
}

const QImage& PictureBox::Image() {
    EnsureImage();
    // An open span stays open so that the trace can still widen it.
    if (span_.open) {
        AddLine(QPoint(span_.column, span_.low), QPoint(span_.column, span_.high));
    }
    return image_;
}

void PictureBox::paintEvent(QPaintEvent* event) {
    const QImage& picture = Image();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // Device pixels become widget units: 200 pixels at ratio 2 fill 100 units. Image() has just
    // brought imageRatio_ up to date.
    painter.drawImage(QRectF(QPointF(0, 0), QSizeF(picture.size()) / imageRatio_), picture);
    if (hasFocus()) {
        // On the screen only, not in the picture: where the keyboard's menu key acts.
        QStyleOptionFocusRect focus;
        // This resets the state flags, so it must come before the focus flags are added.
        focus.initFrom(this);
        focus.backgroundColor = back_;
        // Drawn whenever it has the focus: styles otherwise draw it only after a key moved it.
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each size change cuts the picture at once, so shrinking and then growing brings back colour,
    // not the lost part.
    EnsureImage();
}

}  // namespace VantrelGUIInterface
