#pragma once
// A picture box: a drawing area with a user coordinate scale, a current point and fore and back
// colours, whose picture persists until it is cleared.
//
// - The picture is kept in device pixels (the widget's size times its device pixel ratio), so
//   traces are one screen pixel wide and crisp at any scale factor.
// - Until a scale property is set the scale is the widget's size in twips from (0, 0); setting
//   any of the four switches to a user scale that no longer follows the size.
// - The scale properties read back as set. Drawing maps with the last scale whose four values
//   were all valid (finite, width and height nonzero); while the set values are not valid the
//   picture keeps mapping with that one, and with none before there was one.
// - A resize keeps what was drawn at its place from the top-left corner: what no longer fits
//   is cut, new area is back colour. The scale is not adjusted, so later drawing fills the new
//   size. A change of device pixel ratio rescales the kept picture.
// - Setting the back colour clears the picture.
// - A non-finite coordinate draws nothing: no point and no line to or from it.

#include <QColor>
#include <QImage>
#include <QWidget>

#include "gui/PixelLine.h"
#include "gui/PixelMap.h"
#include "gui/ScopeSurface.h"

namespace VantrelGUIInterface {

class PictureBox : public QWidget, public ScopeSurface {
    Q_OBJECT
  public:
    explicit PictureBox(QWidget* parent = nullptr);

    float ScaleLeft() const override { return ScaleAsSet().left; }
    float ScaleTop() const override { return ScaleAsSet().top; }
    float ScaleWidth() const override { return ScaleAsSet().width; }
    float ScaleHeight() const override { return ScaleAsSet().height; }
    void SetScaleLeft(float v) override;
    void SetScaleTop(float v) override;
    void SetScaleWidth(float v) override;
    void SetScaleHeight(float v) override;

    void Clear() override;
    void PSet(float x, float y) override;
    void LineTo(float x, float y) override;
    // The same picture as the point-and-line calls, with one line per trace and pixel column.
    void DrawTraces(const TraceBlock& block) override;

    QColor BackColor() const { return back_; }
    void SetBackColor(const QColor& colour);
    QColor ForeColor() const { return fore_; }
    void SetForeColor(const QColor& colour);

    bool HasUserScale() const { return userScale_; }
    // The scale that drawing maps with; not valid when there is none.
    UserScale DrawingScale() const;
    // The picture in device pixels, with everything drawn so far.
    const QImage& Image();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Samples drawn in one pixel column light the column between their lowest and highest row;
    // the span is drawn when the trace leaves the column or the picture is looked at.
    struct Span {
        bool open = false;
        int column = 0;
        int low = 0;
        int high = 0;
    };

    UserScale DefaultScale() const;
    UserScale ScaleAsSet() const { return userScale_ ? set_ : DefaultScale(); }
    void StoreScale(UserScale scale);
    void EnsureImage();
    void UpdateMap();
    void MoveCurrent(float x, float y);
    void AddLine(QPoint from, QPoint to);
    void AddLine(const PixelTarget& target, QPoint from, QPoint to);
    void CloseSpan();

    QImage image_;
    qreal imageRatio_ = 1.0;
    QColor back_{Qt::white};
    QColor fore_{Qt::black};

    bool userScale_ = false;
    UserScale set_;
    UserScale mapped_;
    bool mapValid_ = false;
    PixelMap map_;

    float currentX_ = 0.0f;
    float currentY_ = 0.0f;
    int currentColumn_ = PixelMap::NoPixel;
    int currentRow_ = PixelMap::NoPixel;
    Span span_;
};

}  // namespace VantrelGUIInterface
