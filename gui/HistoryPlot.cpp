/*
 * Keeps a copy of a measurement's runs and repaints the whole plot from it. SetPoints and Clear
 * replace the points, have UpdateRange work out both axis ranges, then ask for a repaint.
 * paintEvent turns times and values into pixels through XOf and YOf, which both rest on PlotArea.
 * The ranges are held in low_, high_, first_ and last_, so a change to points_ must be followed by
 * UpdateRange. PlotArea is worked out anew from the widget's size and font on each call, so a
 * resize needs no extra step.
 */
#include "gui/HistoryPlot.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace VantrelGUIInterface {

namespace {
constexpr int kMargin = 6;

// NaN and infinity count as missing, like an empty optional, so they neither stretch the vertical
// range nor reach the painter as coordinates.
bool Finite(const std::optional<double>& v) {
    return v && std::isfinite(*v);
}

QString Number(double v) {
    return QString::number(v, 'g', 6);
}
}  // namespace

HistoryPlot::HistoryPlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HistoryPlot"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void HistoryPlot::SetPoints(std::vector<HistoryPoint> points, const QString& unit) {
    points_ = std::move(points);
    unit_ = unit;
    message_ = points_.empty() ? QStringLiteral("No values.") : QString();
    UpdateRange();
    update();
}

void HistoryPlot::Clear(const QString& message) {
    points_.clear();
    message_ = message;
    UpdateRange();
    update();
}

// The horizontal range comes from the front and back points without sorting, so it relies on the
// oldest-first order. With nothing to span, each axis falls back to 0..1.
void HistoryPlot::UpdateRange() {
    std::vector<double> ys;
    for (const HistoryPoint& p : points_) {
        for (const auto& v : {p.value, p.lower, p.upper}) {
            if (Finite(v)) {
                ys.push_back(*v);
            }
        }
    }
    if (ys.empty()) {
        low_ = 0.0;
        high_ = 1.0;
    } else {
        // Values 2 and 12 give a pad of 0.8 and an axis from 1.2 to 12.8; a flat 5 gives 4.5 to
        // 5.5. The 1e-9 serves a series flat at 0, where a tenth of the value would leave YOf
        // dividing by zero.
        const auto [lo, hi] = std::minmax_element(ys.begin(), ys.end());
        const double span = *hi - *lo;
        // A flat series still gets a band around it.
        const double pad = span > 0.0 ? span * 0.08 : std::max(std::fabs(*lo) * 0.1, 1e-9);
        low_ = *lo - pad;
        high_ = *hi + pad;
    }
    if (points_.empty()) {
        first_ = 0.0;
        last_ = 1.0;
    } else {
        first_ = points_.front().time;
        last_ = points_.back().time;
    }
}

QRectF HistoryPlot::PlotArea() const {
    const QFontMetrics fm(font());
    const int left = kMargin + fm.horizontalAdvance(QStringLiteral("-0.000000e-00"));
    const int bottom = kMargin + fm.height() + 2;
    // The floor of 10 keeps the area's width and height positive when the widget is smaller than
    // its margins.
    return QRectF(left, kMargin, std::max(10, width() - left - kMargin),
                  std::max(10, height() - bottom - kMargin));
}

double HistoryPlot::XOf(double time) const {
    const QRectF a = PlotArea();
    // A single run, or runs that share one time, would divide by zero below, so they go to the
    // centre.
    if (last_ <= first_) {
        return a.center().x();
    }
    // The points keep a little room from the frame.
    const double inset = 6.0;
    return a.left() + inset + (time - first_) / (last_ - first_) * (a.width() - 2 * inset);
}

double HistoryPlot::YOf(double value) const {
    const QRectF a = PlotArea();
    // Pixel rows grow downwards, hence the subtraction: low_ lands on the bottom edge and high_ on
    // the top.
    return a.bottom() - (value - low_) / (high_ - low_) * a.height();
}

void HistoryPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = PlotArea();
    painter.setPen(Qt::black);
    painter.drawRect(area);
    if (points_.empty()) {
        painter.drawText(area, Qt::AlignCenter, message_);
        return;
    }
    // One pixel inside the frame, so that limit lines running to its edges do not paint over it.
    painter.setClipRect(area.adjusted(1, 1, -1, -1));

    // Each run's limits from its point to the next (the last one reaches the frame).
    QPen limitPen(LimitColour(), 1.0, Qt::DashLine);
    painter.setPen(limitPen);
    // The first run's limits start at the left frame, so a lone run's limits cross the whole plot.
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const double x0 = i == 0 ? area.left() : XOf(points_[i].time);
        const double x1 = i + 1 < points_.size() ? XOf(points_[i + 1].time) : area.right();
        for (const auto& limit : {points_[i].lower, points_[i].upper}) {
            if (Finite(limit)) {
                painter.drawLine(QPointF(x0, YOf(*limit)), QPointF(x1, YOf(*limit)));
            }
        }
    }

    // The values in order; a missing one breaks the line. (The limits stay sharp lines.)
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(Qt::darkGray, 1.0));
    QPainterPath path;
    // False at the start and after a gap, so the next value starts a new stretch. A value with
    // gaps on both sides adds no line and shows only as its dot.
    bool drawing = false;
    for (const HistoryPoint& p : points_) {
        if (!Finite(p.value)) {
            drawing = false;
            continue;
        }
        const QPointF at(XOf(p.time), YOf(*p.value));
        if (drawing) {
            path.lineTo(at);
        } else {
            path.moveTo(at);
        }
        drawing = true;
    }
    painter.drawPath(path);
    for (const HistoryPoint& p : points_) {
        const QColor c = p.passed ? PassColour() : FailColour();
        painter.setPen(QPen(c, 1.5));
        if (Finite(p.value)) {
            painter.setBrush(c);
            painter.drawEllipse(QPointF(XOf(p.time), YOf(*p.value)), 3.0, 3.0);
        } else {
            // No value: a cross on the bottom of the plot.
            const double x = XOf(p.time), y = area.bottom() - 6.0;
            // The centre is 6 above the bottom and the arms reach 4, so the cross stays inside the
            // clip.
            painter.drawLine(QPointF(x - 4, y - 4), QPointF(x + 4, y + 4));
            painter.drawLine(QPointF(x - 4, y + 4), QPointF(x + 4, y - 4));
        }
    }

    // The axis texts and dates lie outside the plot area and would be clipped away.
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::black);
    const QFontMetrics fm(font());
    const QString unit = unit_.isEmpty() ? QString() : QStringLiteral(" ") + unit_;
    painter.drawText(QRectF(0, area.top(), area.left() - 3, fm.height()),
                     Qt::AlignRight | Qt::AlignTop, Number(high_) + unit);
    painter.drawText(QRectF(0, area.bottom() - fm.height(), area.left() - 3, fm.height()),
                     Qt::AlignRight | Qt::AlignBottom, Number(low_) + unit);
    // The latest run's limits, named at the right end of their lines.
    painter.setPen(LimitColour());
    // back() needs at least one point, which the early return for an empty list ensures.
    for (const auto& limit : {points_.back().lower, points_.back().upper}) {
        if (Finite(limit)) {
            const double y = YOf(*limit);
            painter.drawText(
                QRectF(area.left(), y - fm.height() - 1, area.width() - 3, fm.height()),
                Qt::AlignRight | Qt::AlignBottom, Number(*limit));
        }
    }
    painter.setPen(Qt::black);
    auto date = [](double t) {
        // Dates are shown in UTC, not local time, and the cast drops fractions of a second.
        return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(t), Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    const QRectF below(area.left(), area.bottom() + 2, area.width(), fm.height());
    const QString firstDate = date(first_), lastDate = date(last_);
    painter.drawText(below, Qt::AlignLeft | Qt::AlignTop, firstDate);
    // The last date only where it does not run into the first.
    if (last_ > first_ &&
        fm.horizontalAdvance(firstDate) + fm.horizontalAdvance(lastDate) + fm.height() <
            below.width()) {
        painter.drawText(below, Qt::AlignRight | Qt::AlignTop, lastDate);
    }
}

}  // namespace VantrelGUIInterface
