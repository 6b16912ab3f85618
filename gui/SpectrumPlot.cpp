#include "gui/SpectrumPlot.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

namespace VantrelGUIInterface {

namespace {

// The smallest margins; a larger font widens them.
constexpr int kLeftMargin = 48;  // room for "-120" and the unit
constexpr int kRightMargin = 12;
constexpr int kTopMargin = 16;  // room for the marks' labels
constexpr int kBottomMargin = 20;
constexpr double kStepDb = 20.0;
constexpr double kLowestFloor = -360.0;

// 1, 2 or 5 times a power of ten, the first giving at most `most` steps over `span`.
double NiceStep(double span, int most) {
    const double raw = span / std::max(1, most);
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * decade >= raw) {
            return m * decade;
        }
    }
    return 10.0 * decade;
}

QString HzText(double hz, double step) {
    if (step >= 1000.0) {
        return QString::number(hz / 1000.0, 'g', 6) + QStringLiteral(" kHz");
    }
    return QString::number(hz, 'g', 6) + QStringLiteral(" Hz");
}

QColor MarkColour(const SpectrumMark& m) {
    return m.label == QStringLiteral("1") ? QColor(200, 0, 0) : QColor(0, 130, 0);
}

// A mark's triangle: its tip at (x, tip), 8 pixels wide and 6 high above it.
constexpr int kTriangleHalfWidth = 4;
constexpr int kTriangleHeight = 6;

// Which column of `columns` bin k of bins 0 .. last falls into.
std::size_t ColumnOfBin(std::size_t k, std::size_t last, int columns) {
    const double where = last == 0 ? 0.0 : static_cast<double>(k) / static_cast<double>(last);
    return std::min(static_cast<std::size_t>(columns - 1),
                    static_cast<std::size_t>(where * (columns - 1) + 0.5));
}

}  // namespace

QString JoinedLabels(std::vector<int> orders) {
    std::sort(orders.begin(), orders.end());
    QString text;
    for (std::size_t i = 0; i < orders.size();) {
        std::size_t j = i;
        while (j + 1 < orders.size() && orders[j + 1] == orders[j] + 1) {
            ++j;
        }
        if (!text.isEmpty()) {
            text += QLatin1Char(',');
        }
        // Three or more in a row as a range; two as a list.
        if (j >= i + 2) {
            text += QStringLiteral("%1\u2013%2").arg(orders[i]).arg(orders[j]);
            i = j + 1;
        } else {
            text += QString::number(orders[i]);
            i += 1;
        }
    }
    return text;
}

std::vector<double> SpectrumColumns(std::span<const double> dbfs, int columns) {
    std::vector<double> out;
    if (dbfs.empty() || columns < 1) {
        return out;
    }
    out.assign(static_cast<std::size_t>(columns), -std::numeric_limits<double>::infinity());
    const std::size_t last = dbfs.size() - 1;
    for (std::size_t k = 0; k < dbfs.size(); ++k) {
        // Bin k's column: its place in the band, rounded to the nearest column.
        const std::size_t c = ColumnOfBin(k, last, columns);
        out[c] = std::max(out[c], dbfs[k]);
    }
    // Columns between two bins (fewer bins than columns) join their neighbours.
    double previous = out[0];
    for (double& v : out) {
        if (std::isinf(v) && v < 0.0) {
            v = previous;
        }
        previous = v;
    }
    return out;
}

DbAxis SpectrumAxis(std::span<const double> columns) {
    DbAxis axis;
    if (columns.empty()) {
        return axis;
    }
    const auto [low, high] = std::minmax_element(columns.begin(), columns.end());
    axis.top = *high > 0.0 ? std::ceil(*high / kStepDb) * kStepDb : 0.0;
    const double floor = std::floor(*low / kStepDb) * kStepDb - kStepDb;
    axis.bottom = std::clamp(floor, kLowestFloor, axis.top - kStepDb);
    return axis;
}

SpectrumPlot::SpectrumPlot(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 140);
    setMouseTracking(true);
}

void SpectrumPlot::SetSpectrum(std::span<const double> dbfs, double binHz,
                               std::vector<SpectrumMark> marks) {
    dbfs_.assign(dbfs.begin(), dbfs.end());
    bandHz_ = dbfs.empty() ? 0.0 : binHz * static_cast<double>(dbfs.size() - 1);
    marks_ = std::move(marks);
    message_.clear();
    UpdateColumns();
    update();
    // The pointer now reads the new spectrum where it stands.
    if (pointerBin_ >= 0 || underMouse()) {
        SetPointerBin(BinAtX(mapFromGlobal(QCursor::pos()).x()));
    }
}

void SpectrumPlot::Clear(const QString& text) {
    dbfs_.clear();
    columns_.clear();
    marks_.clear();
    bandHz_ = 0.0;
    axis_ = {};
    message_ = text;
    update();
    SetPointerBin(-1);
}

QRect SpectrumPlot::PlotArea() const {
    // Room for the widest dB label, for the unit above the top one, and for the frequencies.
    const QFontMetrics fm = fontMetrics();
    const int h = fm.height();
    const int left = std::max({kLeftMargin, fm.horizontalAdvance(QStringLiteral("-360")) + 8,
                               fm.horizontalAdvance(QStringLiteral("dBFS")) + 8});
    const int top = std::max(kTopMargin, h + (h + 1) / 2 + 1);
    const int bottom = std::max(kBottomMargin, h + 3);
    return rect().adjusted(left, top, -kRightMargin, -bottom);
}

double SpectrumPlot::XOfHz(double hz) const {
    const QRect a = PlotArea();
    const double part = bandHz_ > 0.0 ? hz / bandHz_ : 0.0;
    return a.left() + part * (a.width() - 1);
}

double SpectrumPlot::YOfDb(double db) const {
    const QRect a = PlotArea();
    const double part = (axis_.top - db) / (axis_.top - axis_.bottom);
    return a.top() + std::clamp(part, 0.0, 1.0) * (a.height() - 1);
}

void SpectrumPlot::UpdateColumns() {
    columns_ = SpectrumColumns(dbfs_, std::max(1, PlotArea().width()));
    axis_ = SpectrumAxis(columns_);
}

void SpectrumPlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    UpdateColumns();
}

std::vector<PlotText> SpectrumPlot::Texts() const {
    std::vector<PlotText> texts;
    if (columns_.empty()) {
        return texts;
    }
    const QRect a = PlotArea();
    const QFontMetrics fm = fontMetrics();
    const QColor text = palette().color(QPalette::Text);
    const int h = fm.height();
    // A text that would meet one already placed, or leave the widget, is left out: earlier
    // ones matter more (the axes, then the fundamental, then the harmonics in order).
    auto place = [&](int left, int top, const QString& t, const QColor& colour) {
        const QRect box(left, top, fm.horizontalAdvance(t), h);
        if (!rect().contains(box)) {
            return false;
        }
        for (const PlotText& other : texts) {
            if (other.box.intersects(box)) {
                return false;
            }
        }
        texts.push_back({box, t, colour});
        return true;
    };
    const int labelRight = a.left() - 4;

    // Every 20 dB (40 when short of room), right-aligned in the left margin; the unit above
    // the top one.
    const double dbSpan = axis_.top - axis_.bottom;
    const double dbStep = a.height() / (dbSpan / kStepDb) < 1.5 * h ? 2 * kStepDb : kStepDb;
    for (double db = axis_.top; db >= axis_.bottom - 1e-9; db -= dbStep) {
        const int y = static_cast<int>(std::lround(YOfDb(db)));
        const QString t = QString::number(db, 'f', 0);
        place(labelRight - fm.horizontalAdvance(t), y - h / 2, t, text);
    }
    const QString unit = QStringLiteral("dBFS");
    const int topLabel = static_cast<int>(std::lround(YOfDb(axis_.top))) - h / 2;
    place(labelRight - fm.horizontalAdvance(unit), topLabel - h, unit, text);

    // Round frequencies under the axis, each centred on its line and kept within the plot's
    // width (the first and the last would reach into the dB labels or off the widget).
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("000.000 kHz"));
    const double hzStep = NiceStep(bandHz_, std::max(1, a.width() / labelWidth));
    for (double hz = 0.0; hz <= bandHz_ * (1.0 + 1e-9); hz += hzStep) {
        const int x = static_cast<int>(std::lround(XOfHz(hz)));
        const QString t = HzText(hz, hzStep);
        const int w = fm.horizontalAdvance(t);
        place(std::clamp(x - w / 2, a.left(), width() - w), a.bottom() + 2, t, text);
    }

    // The fundamental's label over its triangle; then the harmonics', where two or more stand
    // too close to be labelled apart, one label for them over the highest of their triangles;
    // each above the trace where it runs under the label.
    // A label that meets another text or a triangle moves up, as far as the widget's top; where
    // it finds no room, its group takes in its neighbours and all are placed again.
    const std::vector<QRect> triangles = MarkBoxes();
    const std::vector<PlotText> fixed = texts;
    auto placeLabel = [&](const std::vector<std::size_t>& group, const QString& label,
                          const QColor& colour) {
        double lo = std::numeric_limits<double>::infinity();
        double hi = -lo;
        int bottom = height();
        for (std::size_t i : group) {
            lo = std::min(lo, XOfHz(marks_[i].hz));
            hi = std::max(hi, XOfHz(marks_[i].hz));
            bottom = std::min(bottom, triangles[i].top() - 1);
        }
        const int w = fm.horizontalAdvance(label);
        const int left = std::clamp(static_cast<int>(std::lround((lo + hi) / 2.0 - w / 2.0)),
                                    a.left(), std::max(a.left(), a.right() + 1 - w));
        // Above the trace where it runs under the label, so the noise does not cross it; where
        // that leaves no room (harmonics crowding the fundamental), over the trace.
        int overTrace = bottom;
        for (int x = left; x < left + w; ++x) {
            const auto c = static_cast<std::size_t>(std::max(0, x - a.left()));
            if (c < columns_.size()) {
                overTrace =
                    std::min(overTrace, static_cast<int>(std::floor(YOfDb(columns_[c]))) - 1);
            }
        }
        for (const int lowest : {overTrace, bottom}) {
            for (int top = lowest - h; top >= 0; --top) {
                const QRect box(left, top, w, h);
                if (!rect().contains(box)) {
                    continue;
                }
                const bool meets =
                    std::any_of(texts.begin(), texts.end(),
                                [&](const PlotText& t) { return t.box.intersects(box); }) ||
                    std::any_of(triangles.begin(), triangles.end(),
                                [&](const QRect& t) { return t.intersects(box); });
                if (!meets) {
                    texts.push_back({box, label, colour});
                    return true;
                }
            }
        }
        return false;
    };
    std::vector<std::size_t> fundamentals;
    std::vector<std::size_t> harmonics;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
        (marks_[i].label == QStringLiteral("1") ? fundamentals : harmonics).push_back(i);
    }
    std::sort(harmonics.begin(), harmonics.end(),
              [&](std::size_t x, std::size_t y) { return marks_[x].hz < marks_[y].hz; });
    // Two one-digit labels centred this far apart or more do not meet.
    const double apart = fm.horizontalAdvance(QStringLiteral("0")) + 3.0;
    for (double reach = apart;; reach *= 2.0) {
        texts = fixed;
        for (std::size_t i : fundamentals) {
            placeLabel({i}, marks_[i].label, MarkColour(marks_[i]));
        }
        std::vector<std::vector<std::size_t>> groups;
        for (std::size_t i : harmonics) {
            if (!groups.empty() &&
                XOfHz(marks_[i].hz) - XOfHz(marks_[groups.back().back()].hz) < reach) {
                groups.back().push_back(i);
            } else {
                groups.push_back({i});
            }
        }
        bool all = true;
        for (const auto& group : groups) {
            std::vector<int> orders;
            for (std::size_t i : group) {
                orders.push_back(marks_[i].label.toInt());
            }
            all = placeLabel(group, JoinedLabels(orders), MarkColour(marks_[group.front()])) && all;
        }
        if (all || groups.size() <= 1) {
            break;
        }
    }
    return texts;
}

std::vector<QRect> SpectrumPlot::MarkBoxes() const {
    std::vector<QRect> boxes;
    for (const SpectrumMark& m : marks_) {
        const int x = static_cast<int>(std::lround(XOfHz(m.hz)));
        const int tip = static_cast<int>(std::lround(MarkTip(m)));
        boxes.emplace_back(x - kTriangleHalfWidth, tip - kTriangleHeight,
                           2 * kTriangleHalfWidth + 1, kTriangleHeight + 1);
    }
    return boxes;
}

qint64 SpectrumPlot::BinAtX(int x) const {
    const QRect a = PlotArea();
    if (columns_.empty() || dbfs_.empty() || x < a.left() || x > a.right()) {
        return -1;
    }
    const int columns = static_cast<int>(columns_.size());
    const int c = std::min(x - a.left(), columns - 1);
    const std::size_t last = dbfs_.size() - 1;
    // The bins of column c lie around c / (columns - 1) of the band.
    const double perColumn = static_cast<double>(last) / std::max(1, columns - 1);
    const double centre = c * perColumn;
    auto from = static_cast<std::size_t>(std::max(0.0, std::floor(centre - perColumn)));
    const auto to = std::min(last, static_cast<std::size_t>(std::ceil(centre + perColumn)));
    qint64 best = -1;
    for (std::size_t k = from; k <= to; ++k) {
        if (static_cast<int>(ColumnOfBin(k, last, columns)) == c &&
            (best < 0 || dbfs_[k] > dbfs_[static_cast<std::size_t>(best)])) {
            best = static_cast<qint64>(k);
        }
    }
    if (best < 0) {
        // Fewer bins than columns: the nearest bin.
        best = static_cast<qint64>(std::min<double>(static_cast<double>(last), std::round(centre)));
    }
    return best;
}

void SpectrumPlot::SetPointerBin(qint64 bin) {
    if (bin != pointerBin_) {
        pointerBin_ = bin;
        emit PointerBinChanged(bin);
    }
}

void SpectrumPlot::mouseMoveEvent(QMouseEvent* event) {
    SetPointerBin(BinAtX(static_cast<int>(std::floor(event->position().x()))));
    QWidget::mouseMoveEvent(event);
}

void SpectrumPlot::leaveEvent(QEvent* event) {
    SetPointerBin(-1);
    QWidget::leaveEvent(event);
}

double SpectrumPlot::MarkTip(const SpectrumMark& m) const {
    return std::max(YOfDb(m.dbfs) - 3.0, static_cast<double>(PlotArea().top()) + 6.0);
}

void SpectrumPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    const QRect a = PlotArea();
    const QColor text = palette().color(QPalette::Text);
    p.setPen(QColor(160, 160, 160));
    p.drawRect(a.adjusted(0, 0, -1, -1));
    if (columns_.empty()) {
        p.setPen(text);
        p.drawText(a, Qt::AlignCenter | Qt::TextWordWrap, message_);
        return;
    }

    // Grid: every 20 dB (40 when short of room), and round frequencies.
    const QFontMetrics fm = p.fontMetrics();
    const double dbSpan = axis_.top - axis_.bottom;
    const double dbStep =
        a.height() / (dbSpan / kStepDb) < 1.5 * fm.height() ? 2 * kStepDb : kStepDb;
    p.setPen(QColor(225, 225, 225));
    for (double db = axis_.top; db >= axis_.bottom - 1e-9; db -= dbStep) {
        const int y = static_cast<int>(std::lround(YOfDb(db)));
        p.drawLine(a.left() + 1, y, a.right() - 1, y);
    }
    const int labelWidth = fm.horizontalAdvance(QStringLiteral("000.000 kHz"));
    const double hzStep = NiceStep(bandHz_, std::max(1, a.width() / labelWidth));
    for (double hz = 0.0; hz <= bandHz_ * (1.0 + 1e-9); hz += hzStep) {
        const int x = static_cast<int>(std::lround(XOfHz(hz)));
        p.drawLine(x, a.top() + 1, x, a.bottom() - 1);
    }

    // The trace: one point per column.
    QPainterPath path;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
        const QPointF pt(a.left() + static_cast<double>(c), YOfDb(columns_[c]));
        if (c == 0) {
            path.moveTo(pt);
        } else {
            path.lineTo(pt);
        }
    }
    p.setPen(QPen(QColor(0, 0, 160), 0));
    p.drawPath(path);

    // Marks: a small triangle above the bin.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const SpectrumMark& m : marks_) {
        const double x = XOfHz(m.hz);
        const double y = MarkTip(m);
        QPolygonF tri;
        tri << QPointF(x, y) << QPointF(x - kTriangleHalfWidth, y - kTriangleHeight)
            << QPointF(x + kTriangleHalfWidth, y - kTriangleHeight);
        p.setBrush(MarkColour(m));
        p.drawPolygon(tri);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const PlotText& t : Texts()) {
        p.setPen(t.colour);
        p.drawText(t.box, Qt::AlignCenter, t.text);
    }
}

}  // namespace VantrelGUIInterface
