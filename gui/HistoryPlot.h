#pragma once
// A small plot of one measurement's values over time, with its limits: each run a point
// (green when it passed, red otherwise, a cross where no value could be made), the points
// joined in order, and the lower and upper limits as dashed lines that follow each run's own
// limits.

#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

namespace VantrelGUIInterface {

struct HistoryPoint {
    double time = 0.0;            // seconds since the epoch
    std::optional<double> value;  // none: could not be made
    std::optional<double> lower;  // none: no lower limit
    std::optional<double> upper;  // none: no upper limit
    bool passed = false;
};

class HistoryPlot : public QWidget {
    Q_OBJECT
  public:
    explicit HistoryPlot(QWidget* parent = nullptr);

    // Oldest first. Copied.
    void SetPoints(std::vector<HistoryPoint> points, const QString& unit);
    void Clear(const QString& message);

    const std::vector<HistoryPoint>& Points() const { return points_; }
    QString Message() const { return message_; }
    // The plotting area, and where a time and a value lie in it.
    QRectF PlotArea() const;
    double XOf(double time) const;
    double YOf(double value) const;
    // The values the vertical axis spans (values and limits, with a margin).
    double Low() const { return low_; }
    double High() const { return high_; }

    QSize sizeHint() const override { return {420, 200}; }
    QSize minimumSizeHint() const override { return {160, 60}; }

    static QColor PassColour() { return QColor(0, 150, 0); }
    static QColor FailColour() { return QColor(200, 0, 0); }
    static QColor LimitColour() { return QColor(0, 0, 200); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void UpdateRange();

    std::vector<HistoryPoint> points_;
    QString unit_;
    QString message_;
    double low_ = 0.0, high_ = 1.0;
    double first_ = 0.0, last_ = 1.0;
};

}  // namespace VantrelGUIInterface
