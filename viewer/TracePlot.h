#pragma once
// The viewer's picture: every entry's trace in its own colour, drawn as the extremes per pixel
// column (the scope's envelope), axes in seconds and volts with round ticks, a grid, the
// legend, and two time and two voltage cursors. The wheel, a drag, a rectangle and the keys
// zoom and pan; the arithmetic is ViewRange's.

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "viewer/Cursors.h"
#include "viewer/EnvelopeIndex.h"
#include "viewer/ViewRange.h"
#include "viewer/ViewerBlock.h"

namespace TraceViewer {

class TracePlot : public QWidget {
    Q_OBJECT
  public:
    explicit TracePlot(QWidget* parent = nullptr);
    ~TracePlot() override;

    // The block to draw, owned by the caller, or null. With keepView the time and volts views
    // stay where they are when the new block covers the same times (a block that follows).
    void SetBlock(const ViewerBlock* block, bool keepView);
    const ViewerBlock* Block() const { return block_; }

    void SetEntryShown(std::size_t entry, bool shown);
    bool EntryShown(std::size_t entry) const;

    Span TimeView() const { return time_; }
    Span VoltsView() const { return volts_; }
    void SetViews(Span time, Span volts);
    SpanLimits TimeLimits() const;
    SpanLimits VoltsLimits() const;
    // The whole block, and the volts of the entries' ranges (or of the data).
    void ShowWhole();
    void ZoomTime(double factor);  // about the middle of the view
    void ZoomVolts(double factor);
    void PanTime(double fraction);
    void PanVolts(double fraction);

    void SetCursorsShown(bool shown);
    bool CursorsShown() const { return cursorsShown_; }
    const CursorPlaces& Cursors() const { return cursors_; }
    void SetCursors(const CursorPlaces& places);

    // Where the traces are drawn, in the widget's coordinates.
    QRect PlotArea() const;
    // The widget's picture as it is shown: traces, axes, legend and cursors.
    QImage Picture();

    // Draws the traces' picture again now (what a zoom or pan costs).
    void RenderTraces();
    const QImage& TracesImage() const { return traces_; }
    const EnvelopeIndex& Index() const { return index_; }

  signals:
    void ViewChanged();
    void CursorsChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    enum class Drag { None, Pan, Rectangle, T1, T2, V1, V2 };

    Span WholeVolts() const;
    AxisMap TimeMap() const;
    AxisMap VoltsMap() const;
    void ViewMoved();
    Drag CursorNear(QPoint p) const;
    void DrawAxes(class QPainter& painter, const QRect& area) const;
    void DrawLegend(class QPainter& painter, const QRect& area) const;
    void DrawCursors(class QPainter& painter, const QRect& area) const;

    const ViewerBlock* block_ = nullptr;
    std::vector<bool> shown_;
    Span time_{0.0, 1.0};
    Span volts_{-10.0, 10.0};
    bool cursorsShown_ = false;
    CursorPlaces cursors_;

    QImage traces_;
    bool tracesDirty_ = true;
    EnvelopeIndex index_;
    // Makes the index's pieces a few at a time once a picture of the block is drawn, so that
    // the zooms and pans after it find them made.
    class QTimer* indexTimer_ = nullptr;
    void MakeIndexPieces();
    struct Layers;
    std::unique_ptr<Layers> layers_;  // kept between pictures for their memory

    Drag drag_ = Drag::None;
    QPoint dragFrom_;
    QPoint dragTo_;
    Span dragTime_;
    Span dragVolts_;
};

}  // namespace TraceViewer
