/*
 * Draws one block's entries against time and volts, and turns wheel, mouse and key input into
 * zooms, pans, cursor moves and rectangle selections. A view change clamps the new spans, marks
 * the cached trace picture stale and schedules a repaint; painting rebuilds that picture only when
 * it is stale or the screen's pixel ratio has changed, then lays axes, traces, cursors and legend
 * over one another. The pictures work without the sample index, which a zero-interval timer builds
 * in small pieces between events. A block must be set before there is anything to draw, and it is
 * used through a plain pointer, so it has to outlive its use here.
 */
#include "viewer/TracePlot.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "export/AcquisitionDescription.h"
#include "gui/PixelLine.h"
#include "gui/PixelMap.h"
#include "viewer/AxisTicks.h"
#include "viewer/Palette.h"

namespace TraceViewer {

namespace {
constexpr double kWheelStep = 1.25;  // zoom per notch of the wheel
constexpr double kKeyZoom = 2.0;
constexpr double kKeyPan = 0.1;  // of the view, per arrow key
constexpr int kGrab = 5;         // pixels from a cursor that pick it up
// In pixels, tested for width and height separately: a Shift-drag 200 wide and 3 high zooms time
// and leaves volts as they were.
constexpr int kMinRectangle = 4;
// The volts view is held between minus and plus this value.
constexpr double kVoltsLimit = 1000.0;
constexpr double kVoltsMinWidth = 1e-6;

QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

// Passes the samples on as a pointer into the block plus their shape, so the result is good only
// while the block lives and its samples stay where they are.
VantrelGUIInterface::VoltsView View(const ViewerBlock& b) {
    return {b.volts.Channels(), b.volts.Samples(), b.volts.Data().data()};
}

// The lines the scope's envelope (gui/TraceEnvelope) gives one entry's points, with the runs
// of points per column already found: a column lit from its lowest to its highest row, joined
// from the last row of the column before to its first, a lone point already lit by the join
// not lit again; not-a-number points left out of their column and joining nothing.
template <typename Sink>
void Envelope(const ColumnPoints& points, const double* values,
              const VantrelGUIInterface::PixelMap& map, const Sink& sink) {
    using VantrelGUIInterface::PixelMap;
    const auto row = [&](double v) { return map.Row(static_cast<float>(v)); };
    int previousColumn = PixelMap::NoPixel;
    int exitRow = PixelMap::NoPixel;
    std::size_t begin = 0;
    // Runs lie end to end in the point list, each `ends` value being one past its run: ends of 3
    // and 5 mean points 0 to 2, then points 3 and 4.
    for (std::size_t r = 0; r < points.ends.size(); ++r) {
        const std::size_t end = points.ends[r];
        const int column = points.runColumns[r];
        // Points outside the picture's columns light nothing. Forgetting the previous column here
        // also stops the next run from being joined across the gap.
        if (column == PixelMap::NoPixel) {
            previousColumn = column;
            begin = end;
            continue;
        }
        // Both comparisons are false for a not-a-number value, so such a point leaves the extremes
        // alone. A run of nothing else keeps low above high, which the test further down takes as
        // nothing to light.
        double low = INFINITY;
        double high = -INFINITY;
        for (std::size_t j = begin; j < end; ++j) {
            low = values[j] < low ? values[j] : low;
            high = values[j] > high ? values[j] : high;
        }
        // The join goes to the run's first point in time, not to its lowest or highest, so the
        // line follows the order in which the samples came.
        const int entry = row(values[begin]);
        const bool joined = previousColumn != PixelMap::NoPixel && exitRow != PixelMap::NoPixel &&
                            entry != PixelMap::NoPixel;
        if (joined) {
            sink(QPoint(previousColumn, exitRow), QPoint(column, entry));
        }
        // Example: the column before left at row 40 and this one holds a single point at row 45.
        // The join has already lit row 45 here, so a span would only light it again.
        if (low <= high && !(joined && end - begin == 1)) {
            sink(QPoint(column, row(low)), QPoint(column, row(high)));
        }
        // Kept for the next run's join. The last point in time counts here, even when the extremes
        // came earlier in the run.
        exitRow = row(values[end - 1]);
        previousColumn = column;
        begin = end;
    }
}
}  // namespace

// Every entry draws in one opaque colour, after the entries before it: a pixel shows the last
// entry that lights it. So each entry's spans go into a picture of entry numbers stored column
// by column (a span is then a run of memory, not a row apart per pixel) and its other lines,
// as entry numbers too, into the traces' picture itself; the two give the colours at the end.
struct TracePlot::Layers {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> spans;  // [x][y]: 1 + the last entry lighting it, or 0

    // Has to run before an entry is drawn: it sizes the span picture to the image and sets both to
    // 0, which stands for no entry in each of them.
    void Start(QImage& image) {
        width = image.width();
        height = image.height();
        spans.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        image.fill(0u);
    }
    // The pixels DrawPixelLine lights from (x, y0) to (x, y1), both ends included.
    void Span(std::size_t entry, int x, int y0, int y1) {
        // Thick lines are drawn as copies shifted to the right, so a span near the right edge can
        // ask for a column past the picture; that copy is dropped.
        if (x < 0 || x >= width) {
            return;
        }
        // The ends may come in either order and lie outside the picture. Clipping them first keeps
        // the writes within this column, since the memory after it belongs to the next one.
        const int top = std::max(0, std::min(y0, y1));
        const int bottom = std::min(height - 1, std::max(y0, y1));
        if (top > bottom) {
            return;
        }
        std::uint16_t* p = spans.data() + static_cast<std::size_t>(x) * height + top;
        // Stored one higher so that 0 stays free for an unlit pixel. The cell is 16 bits wide, so
        // the entry's number plus one must not exceed 65535.
        const auto value = static_cast<std::uint16_t>(entry + 1);
        int n = bottom - top + 1;
#if defined(__SSE2__)
        // Eight at a time: most of a picture's pixels are in these spans.
        const __m128i eight = _mm_set1_epi16(static_cast<short>(value));
        // The store is the unaligned kind because a span may begin at any row. A span of 21 rows
        // takes two stores of eight here and leaves five rows for the loop below.
        for (; n >= 8; n -= 8, p += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p), eight);
        }
#endif
        // Finishes what is left over from the eights, or writes the whole span where SSE2 is not
        // there; the pixels are the same either way.
        for (; n > 0; --n) {
            *p++ = value;
        }
    }
    // The lines' entry numbers in `image` become the colours of the last entry at each pixel
    // (colours[0] clear, colours[1 + c] entry c's), in tiles so that the spans are read along
    // their memory.
    void Compose(QImage& image, const std::vector<QRgb>& colours) const {
        constexpr int kTile = 64;
        for (int y0 = 0; y0 < height; y0 += kTile) {
            const int y1 = std::min(height, y0 + kTile);
            for (int x0 = 0; x0 < width; x0 += kTile) {
                const int x1 = std::min(width, x0 + kTile);
                for (int y = y0; y < y1; ++y) {
                    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
                    for (int x = x0; x < x1; ++x) {
                        // Entries are drawn in rising order, so the larger number is the later
                        // entry. A pixel with 3 in the spans and 2 from a sloping line gets
                        // colours[3], the colour of entry 2.
                        const std::uint32_t entry = std::max<std::uint32_t>(
                            spans[static_cast<std::size_t>(x) * height + y], row[x]);
                        row[x] = colours[entry];
                    }
                }
            }
        }
    }
};

TracePlot::~TracePlot() = default;

TracePlot::TracePlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("plotTraces"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setMinimumSize(320, 160);
    // Tells Qt not to clear the widget before painting, so paintEvent must cover all of it, which
    // its first white fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    indexTimer_ = new QTimer(this);
    indexTimer_->setSingleShot(true);
    // With no delay and a single shot, the timer fires once pending events are handled, and runs
    // again only when something starts it anew.
    indexTimer_->setInterval(0);
    connect(indexTimer_, &QTimer::timeout, this, [this] { MakeIndexPieces(); });
}

void TracePlot::MakeIndexPieces() {
    // A few megabytes of samples at a time, between the events.
    constexpr int kPieces = 4;
    // PrepareSome returning true means there is more to do, so the timer is started again for the
    // next pieces. Doing it all in one call would hold up input and painting until the index was
    // finished.
    if (block_ != nullptr && index_.PrepareSome(View(*block_), kPieces)) {
        indexTimer_->start();
    }
}

// Gives the widest time view allowed and the narrowest width. Without a drawable block it is 0 to
// 1 s, so the axes still have a span to show.
SpanLimits TracePlot::TimeLimits() const {
    if (block_ == nullptr || !block_->Drawable()) {
        return {{0.0, 1.0}, 0.0};
    }
    const double period = 1.0 / block_->rate;
    Span whole{block_->StartTime(), block_->EndTime()};
    // A block that starts and ends at the same time has no width to map onto pixels, so it gets
    // one sample period around that time: at 1000 samples a second and 2 s, from 1.9995 to 2.0005
    // s. Written with a negation, the test also catches not-a-number.
    if (!(whole.Width() > 0.0)) {
        whole = {whole.low - period / 2.0, whole.low + period / 2.0};
    }
    // Two sample periods are the narrowest view: a segment between two samples.
    return {whole, 2.0 * period};
}

SpanLimits TracePlot::VoltsLimits() const {
    return {{-kVoltsLimit, kVoltsLimit}, kVoltsMinWidth};
}

// Finds the volts shown for a whole block: the union of the entries' input ranges if each one is
// known, otherwise the extremes of the data, and -10 to 10 V when there is no block or no finite
// sample.
Span TracePlot::WholeVolts() const {
    if (block_ == nullptr) {
        return {-10.0, 10.0};
    }
    double low = INFINITY;
    double high = -INFINITY;
    bool ranges = true;
    for (std::size_t i = 0; i < block_->entries.size(); ++i) {
        const ViewerEntry& e = block_->entries[i];
        // One entry without a known range is enough to drop the ranges altogether, since its trace
        // might lie outside the union of the others.
        const auto range = e.described ? DataExport::InputRangeOfGain(e.entry.gain) : std::nullopt;
        if (!range) {
            ranges = false;
            break;
        }
        low = std::min(low, range->low);
        high = std::max(high, range->high);
    }
    if (!ranges || block_->entries.empty()) {
        // Not every range known: the data's extremes with a margin.
        low = INFINITY;
        high = -INFINITY;
        for (const double x : block_->volts.Data()) {
            if (std::isfinite(x)) {
                low = std::min(low, x);
                high = std::max(high, x);
            }
        }
        if (!(low <= high)) {
            return {-10.0, 10.0};
        }
        // Data from -2 to 3 V gets 0.25 V on each side. A flat trace at 1.5 V would give a view of
        // no width, so it gets 1 V each way, from 0.5 to 2.5 V.
        const double margin = high > low ? (high - low) * 0.05 : 1.0;
        low -= margin;
        high += margin;
    }
    return Clamped({low, high}, VoltsLimits());
}

void TracePlot::SetBlock(const ViewerBlock* block, bool keepView) {
    // Taken before block_ changes, because it is compared with the new block's limits below. It
    // reads the old block, which must therefore still be alive when this is called.
    const SpanLimits before = TimeLimits();
    const bool hadBlock = block_ != nullptr;
    block_ = block;
    // Nothing of the index yet: the first picture reads the samples in view once, as the scope's
    // does, and the index is made between the events after it.
    if (block_ != nullptr) {
        index_.Reset(View(*block_));
    } else {
        index_.Clear();
    }
    // Drops a pass still waiting from the block before. RenderTraces starts the timer again when
    // it finds the index unbuilt.
    indexTimer_->stop();
    const std::size_t entries = block_ != nullptr ? block_->entries.size() : 0;
    // Entries the user has hidden stay hidden from block to block while the number of entries
    // stays the same; a different number shows them all again.
    if (shown_.size() != entries) {
        shown_.assign(entries, true);
    }
    // The view survives only if the caller asks for it, there was a block before, and both blocks
    // cover exactly the same time. Otherwise the old view could lie outside the new block.
    if (!(keepView && hadBlock && TimeLimits().limits == before.limits)) {
        time_ = TimeLimits().limits;
        volts_ = WholeVolts();
        if (cursorsShown_) {
            // Places the cursors afresh in the new view, so it has to come after time_ and volts_
            // are set.
            SetCursorsShown(true);
        }
    }
    tracesDirty_ = true;
    update();
    emit ViewChanged();
    emit CursorsChanged();
}

void TracePlot::SetEntryShown(std::size_t entry, bool shown) {
    if (entry < shown_.size() && shown_[entry] != shown) {
        shown_[entry] = shown;
        tracesDirty_ = true;
        update();
    }
}

bool TracePlot::EntryShown(std::size_t entry) const {
    return entry < shown_.size() && shown_[entry];
}

void TracePlot::SetViews(Span time, Span volts) {
    time_ = Clamped(time, TimeLimits());
    volts_ = Clamped(volts, VoltsLimits());
    ViewMoved();
}

void TracePlot::ShowWhole() {
    SetViews(TimeLimits().limits, WholeVolts());
}

void TracePlot::ZoomTime(double factor) {
    // Zooms about the middle of the view, where the wheel zooms about the pointer. A factor above
    // 1 narrows the view: 0 to 8 ms with a factor of 2 becomes 2 to 6 ms, as far as the limits
    // allow.
    time_ = ZoomedAbout(time_, factor, time_.Middle(), TimeLimits());
    ViewMoved();
}

void TracePlot::ZoomVolts(double factor) {
    volts_ = ZoomedAbout(volts_, factor, volts_.Middle(), VoltsLimits());
    ViewMoved();
}

void TracePlot::PanTime(double fraction) {
    time_ = PannedBy(time_, fraction, TimeLimits());
    ViewMoved();
}

void TracePlot::PanVolts(double fraction) {
    volts_ = PannedBy(volts_, fraction, VoltsLimits());
    ViewMoved();
}

// The shared end of the view changes made by input and by the zoom and pan calls. Set time_ and
// volts_ first, since slots connected directly to ViewChanged run before this returns.
void TracePlot::ViewMoved() {
    tracesDirty_ = true;
    update();
    emit ViewChanged();
}

void TracePlot::SetCursorsShown(bool shown) {
    cursorsShown_ = shown;
    if (shown) {
        // Showing the cursors puts them at a quarter and three quarters of the present view, so in
        // a view of 0 to 8 ms T1 is at 2 ms and T2 at 6 ms. Calling it while they are already
        // shown moves them back there.
        cursors_ = {time_.low + time_.Width() / 4.0, time_.low + time_.Width() * 3.0 / 4.0,
                    volts_.low + volts_.Width() / 4.0, volts_.low + volts_.Width() * 3.0 / 4.0};
    }
    update();
    emit CursorsChanged();
}

void TracePlot::SetCursors(const CursorPlaces& places) {
    // The trace picture is not marked stale: cursors are painted over it, so dragging one costs a
    // repaint but no new rendering of the samples.
    cursors_ = places;
    update();
    emit CursorsChanged();
}

// The one source of the plot's position: drawing, axis maps and mouse handling all take it from
// here, so they agree. Margins come from the font and sample labels; the right one is half a label
// wide because time labels are centred on their ticks. Width and height are at least 1, which
// keeps divisions by them defined.
QRect TracePlot::PlotArea() const {
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(QStringLiteral("-1000.25 mV")) + 10;
    const int bottom = fm.height() + 10;
    const int top = fm.height() / 2 + 4;
    const int right = fm.horizontalAdvance(QStringLiteral("000.000 us")) / 2 + 4;
    return QRect(left, top, std::max(1, width() - left - right),
                 std::max(1, height() - top - bottom));
}

AxisMap TracePlot::TimeMap() const {
    return {time_, static_cast<double>(PlotArea().width()), false};
}

AxisMap TracePlot::VoltsMap() const {
    // The last field differs from the time axis because volts rise upwards while pixel rows count
    // downwards.
    return {volts_, static_cast<double>(PlotArea().height()), true};
}

void TracePlot::RenderTraces() {
    const QRect area = PlotArea();
    const qreal dpr = devicePixelRatioF();
    // The picture is made in device pixels, so it stays sharp on scaled screens: an area 400 wide
    // at a ratio of 1.5 gives 600 columns. Setting the ratio on the image makes it cover the same
    // 400 again when painted.
    const QSize pixels(std::max(1, static_cast<int>(std::lround(area.width() * dpr))),
                       std::max(1, static_cast<int>(std::lround(area.height() * dpr))));
    if (traces_.size() != pixels) {
        // Only opaque and clear pixels: premultiplied, they are the same, and paint unconverted.
        traces_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    traces_.setDevicePixelRatio(dpr);
    tracesDirty_ = false;
    if (block_ == nullptr || !block_->Drawable() || !(time_.Width() > 0.0)) {
        traces_.fill(Qt::transparent);
        return;
    }
    const ViewerBlock& b = *block_;
    // The samples in view and one beyond each edge, so lines leave the picture as they should.
    const double firstOffset = (time_.low - b.StartTime()) * b.rate;
    const double lastOffset = (time_.high - b.StartTime()) * b.rate;
    const auto last = static_cast<std::int64_t>(b.samples) - 1;
    // At 1000 samples a second from time 0, a view from 10.4 to 20.6 ms gives offsets 10.4 and
    // 20.6, so first is 9 and end, which is exclusive, is 23: samples 9 to 22. The clamps keep
    // both within the block.
    const std::int64_t first =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor(firstOffset)) - 1, 0, last);
    const std::int64_t end =
        std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(lastOffset)) + 1, 0, last) + 1;
    // The horizontal scale starts at 0 because times are taken from the view's left edge. The
    // vertical one starts at the highest volts and has a negative height, since row 0 is at the
    // top.
    const VantrelGUIInterface::UserScale scale{0.0f, static_cast<float>(volts_.high),
                                               static_cast<float>(time_.Width()),
                                               static_cast<float>(-volts_.Width())};
    if (!scale.IsValid() || b.volts.Samples() != b.samples) {
        traces_.fill(Qt::transparent);
        return;
    }
    const VantrelGUIInterface::PixelMap map(scale, pixels.width(), pixels.height());
    // Times from the view's left edge, so single precision holds them however late the block.
    const double origin = time_.low;
    // Near 3600 s, neighbouring floats are about 0.24 ms apart, so samples 1 us apart would fall
    // together. Hence the subtraction is done in double, before the narrowing.
    const auto time = [&](std::int64_t i) { return static_cast<float>(b.SampleTime(i) - origin); };
    // A few points per column in place of every sample, drawn by the scope's envelope.
    const VantrelGUIInterface::VoltsView volts = View(b);
    // Where the index is not made yet the samples are read, as for a first picture: a draw
    // never waits for it, and costs at most what a first one does.
    if (!index_.Built()) {
        indexTimer_->start();
    }
    const ColumnPoints points = PointsForColumns(volts, index_, first, end, time, map);
    const std::size_t n = points.times.size();
    if (layers_ == nullptr) {
        layers_ = std::make_unique<Layers>();
    }
    Layers& layers = *layers_;
    // From here until Compose, traces_ holds entry numbers in place of colours, so returning in
    // between would leave a picture that cannot be painted.
    layers.Start(traces_);
    std::vector<QRgb> colours{0u};
    for (std::size_t c = 0; c < b.entries.size(); ++c) {
        const TraceStyle style = StyleOf(c);
        // Added before the test for hidden entries, so that colours[1 + c] is entry c's colour
        // even when an earlier entry is hidden.
        colours.push_back(0xFF000000u | style.rgb);
        if (!EntryShown(c)) {
            continue;
        }
        // Entry numbers for now, not colours: see Layers.
        const auto target = VantrelGUIInterface::PixelTarget::Of(traces_, static_cast<QRgb>(c + 1));
        // Line width in device pixels: 1 at a ratio of 2 gives 2. It is at least 1, so a thin
        // style does not round away to nothing.
        const int thick = std::max(1, static_cast<int>(std::lround(style.width * dpr)));
        const auto draw = [&](QPoint from, QPoint to) {
            for (int dx = 0; dx < thick; ++dx) {
                if (from.x() == to.x()) {
                    // A column's span, most of what is drawn: the same pixels, row by row.
                    layers.Span(c, from.x() + dx, std::min(from.y(), to.y()),
                                std::max(from.y(), to.y()) + thick - 1);
                    continue;
                }
                for (int dy = 0; dy < thick; ++dy) {
                    VantrelGUIInterface::DrawPixelLine(target, from + QPoint(dx, dy),
                                                       to + QPoint(dx, dy));
                }
            }
        };
        // The values lie entry after entry, n for each, so c * n is where entry c's begin. Hidden
        // entries keep their place in the list, and the runs and columns are shared by all.
        Envelope(points, points.values.data() + c * n, map, draw);
    }
    layers.Compose(traces_, colours);
}

void TracePlot::resizeEvent(QResizeEvent* event) {
    tracesDirty_ = true;
    QWidget::resizeEvent(event);
}

void TracePlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = PlotArea();
    // The ratio is compared as well because moving the window to another screen can change it
    // without a change of size.
    if (tracesDirty_ || std::abs(traces_.devicePixelRatio() - devicePixelRatioF()) > 1e-9) {
        RenderTraces();
    }
    // The grid goes first so that it shows through the clear parts of the trace picture; the
    // frame, cursors and legend go on top.
    DrawAxes(painter, area);
    painter.drawImage(area.topLeft(), traces_);
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    if (block_ == nullptr || !block_->Drawable()) {
        painter.setPen(Qt::black);
        painter.drawText(area, Qt::AlignCenter, QStringLiteral("No block to show."));
    } else {
        DrawCursors(painter, area);
        DrawLegend(painter, area);
    }
    if (drag_ == Drag::Rectangle) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.setBrush(QColor(0, 114, 178, 40));
        painter.drawRect(QRect(dragFrom_, dragTo_).normalized());
    }
}

void TracePlot::DrawAxes(QPainter& painter, const QRect& area) const {
    const QFontMetrics fm(font());
    const AxisMap tx = TimeMap();
    const AxisMap vy = VoltsMap();
    // As many ticks as labels fit side by side with a gap of 16 pixels: 800 pixels and a label of
    // 84 give 8. At least 2 are asked for, however small the area.
    const int timeTicks =
        std::max(2, area.width() / (fm.horizontalAdvance(QStringLiteral("-00.0000 ms")) + 16));
    const int voltsTicks = std::max(2, area.height() / (fm.height() * 2 + 8));
    const QPen grid(QColor(0xDD, 0xDD, 0xDD), 1);
    const QPen text(Qt::black);
    for (const Tick& t : AxisTicks(time_.low, time_.high, timeTicks, "s")) {
        const int x = area.left() + static_cast<int>(std::lround(tx.ToPixel(t.value)));
        painter.setPen(grid);
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(text);
        painter.drawLine(x, area.bottom(), x, area.bottom() + 4);
        const QString label = Text(t.text);
        const int w = fm.horizontalAdvance(label);
        painter.drawText(x - w / 2, area.bottom() + 6 + fm.ascent(), label);
    }
    for (const Tick& t : AxisTicks(volts_.low, volts_.high, voltsTicks, "V")) {
        const int y = area.top() + static_cast<int>(std::lround(vy.ToPixel(t.value)));
        painter.setPen(grid);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(text);
        painter.drawLine(area.left() - 4, y, area.left(), y);
        const QString label = Text(t.text);
        const int w = fm.horizontalAdvance(label);
        painter.drawText(area.left() - 6 - w, y + fm.ascent() / 2 - 1, label);
    }
}

void TracePlot::DrawLegend(QPainter& painter, const QRect& area) const {
    const QFontMetrics fm(font());
    // A first pass finds the shown entries and the widest text, because the box must be sized and
    // filled before a line is written in it.
    std::vector<std::size_t> listed;
    int textWidth = 0;
    for (std::size_t c = 0; c < block_->entries.size(); ++c) {
        if (EntryShown(c)) {
            listed.push_back(c);
            textWidth = std::max(textWidth, fm.horizontalAdvance(Text(LegendText(*block_, c))));
        }
    }
    if (listed.empty()) {
        return;
    }
    const int swatch = 24;
    const int line = fm.height() + 2;
    const QRect box(area.right() - textWidth - swatch - 16, area.top() + 4, textWidth + swatch + 12,
                    static_cast<int>(listed.size()) * line + 6);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 1));
    painter.setBrush(QColor(255, 255, 255, 225));
    painter.drawRect(box);
    int y = box.top() + 3;
    for (const std::size_t c : listed) {
        // The style goes by the entry's number in the block, not by its line in the legend, so the
        // colours match the traces when some entries are hidden.
        const TraceStyle style = StyleOf(c);
        painter.setPen(QPen(QColor::fromRgb(style.rgb), style.width + 1));
        painter.drawLine(box.left() + 4, y + line / 2, box.left() + 4 + swatch - 6, y + line / 2);
        painter.setPen(Qt::black);
        painter.drawText(box.left() + 4 + swatch, y + fm.ascent() + 1,
                         Text(LegendText(*block_, c)));
        y += line;
    }
}

void TracePlot::DrawCursors(QPainter& painter, const QRect& area) const {
    if (!cursorsShown_) {
        return;
    }
    const AxisMap tx = TimeMap();
    const AxisMap vy = VoltsMap();
    const QFontMetrics fm(font());
    painter.save();
    // Keeps a cursor that lies outside the view from being drawn over the axis labels. The restore
    // at the end lifts the clip before the legend is painted.
    painter.setClipRect(area);
    painter.setBrush(Qt::NoBrush);
    const auto vertical = [&](double t, const QString& name) {
        const int x = area.left() + static_cast<int>(std::lround(tx.ToPixel(t)));
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DashLine));
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(Qt::black);
        painter.drawText(x + 3, area.bottom() - 4, name);
    };
    const auto horizontal = [&](double v, const QString& name) {
        const int y = area.top() + static_cast<int>(std::lround(vy.ToPixel(v)));
        painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DotLine));
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(Qt::black);
        painter.drawText(area.left() + 4, y - 3, name);
    };
    // Drawn on their samples, as the readout reads them.
    const auto s1 = NearestSample(*block_, cursors_.t1);
    const auto s2 = NearestSample(*block_, cursors_.t2);
    vertical(s1 ? block_->SampleTime(*s1) : cursors_.t1, QStringLiteral("T1"));
    vertical(s2 ? block_->SampleTime(*s2) : cursors_.t2, QStringLiteral("T2"));
    horizontal(cursors_.v1, QStringLiteral("V1"));
    horizontal(cursors_.v2, QStringLiteral("V2"));
    (void)fm;
    painter.restore();
}

QImage TracePlot::Picture() {
    // Grabbing runs paintEvent, so the picture has the axes, cursors and legend as on screen, and
    // stale traces are rendered first.
    return grab().toImage();
}

// Finds which cursor a press picks up. Time cursors are measured from the sample they are drawn
// on, not from their stored time, so the line that is seen is the one that is caught.
TracePlot::Drag TracePlot::CursorNear(QPoint p) const {
    if (!cursorsShown_ || block_ == nullptr) {
        return Drag::None;
    }
    const QRect area = PlotArea();
    const AxisMap tx = TimeMap();
    const AxisMap vy = VoltsMap();
    const auto s1 = NearestSample(*block_, cursors_.t1);
    const auto s2 = NearestSample(*block_, cursors_.t2);
    const double x = p.x() - area.left();
    const double y = p.y() - area.top();
    const std::pair<Drag, double> distances[] = {
        {Drag::T1, std::fabs(tx.ToPixel(s1 ? block_->SampleTime(*s1) : cursors_.t1) - x)},
        {Drag::T2, std::fabs(tx.ToPixel(s2 ? block_->SampleTime(*s2) : cursors_.t2) - x)},
        {Drag::V1, std::fabs(vy.ToPixel(cursors_.v1) - y)},
        {Drag::V2, std::fabs(vy.ToPixel(cursors_.v2) - y)},
    };
    Drag best = Drag::None;
    // A distance of 5 pixels still counts and 5.5 does not. The comparison is strict, so of two
    // equally near cursors the earlier in the list wins.
    double nearest = kGrab + 0.5;
    for (const auto& [which, d] : distances) {
        if (d < nearest) {
            nearest = d;
            best = which;
        }
    }
    return best;
}

void TracePlot::wheelEvent(QWheelEvent* event) {
    // Qt gives 120 for one notch of a common wheel; finer devices send fractions of it, which give
    // proportionally smaller steps.
    const double notches = event->angleDelta().y() / 120.0;
    const double sideways = event->angleDelta().x() / 120.0;
    if (block_ != nullptr && notches == 0.0 && sideways != 0.0) {
        // A touchpad's sideways swipe pans time.
        time_ = PannedBy(time_, -kKeyPan * sideways, TimeLimits());
        ViewMoved();
        event->accept();
        return;
    }
    if (notches == 0.0 || block_ == nullptr) {
        // An ignored event goes on to the parent widget, which can then scroll.
        event->ignore();
        return;
    }
    const QRect area = PlotArea();
    const QPointF p = event->position() - QPointF(area.topLeft());
    // Two notches give 1.5625 and one notch back gives 0.8, so equal turns either way cancel out,
    // unless a limit cuts one short.
    const double factor = std::pow(kWheelStep, notches);
    if (event->modifiers() & Qt::ControlModifier) {
        volts_ = ZoomedAbout(volts_, factor, VoltsMap().FromPixel(p.y()), VoltsLimits());
    } else if (event->modifiers() & Qt::ShiftModifier) {
        time_ = PannedBy(time_, -kKeyPan * notches, TimeLimits());
    } else {
        time_ = ZoomedAbout(time_, factor, TimeMap().FromPixel(p.x()), TimeLimits());
    }
    ViewMoved();
    event->accept();
}

void TracePlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || block_ == nullptr) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragFrom_ = dragTo_ = event->position().toPoint();
    // The view at the press is kept because a pan is worked out from it and the whole distance
    // dragged. Adding up small moves instead would lose the distance dragged beyond a limit.
    dragTime_ = time_;
    dragVolts_ = volts_;
    const Drag cursor = CursorNear(dragFrom_);
    // A cursor within reach comes before Shift, so a rectangle has to be started away from the
    // cursors.
    drag_ = cursor != Drag::None                            ? cursor
            : (event->modifiers() & Qt::ShiftModifier) != 0 ? Drag::Rectangle
                                                            : Drag::Pan;
    if (drag_ == Drag::Pan) {
        setCursor(Qt::ClosedHandCursor);
    }
    event->accept();
}

void TracePlot::mouseMoveEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    dragTo_ = event->position().toPoint();
    const QRect area = PlotArea();
    const double x = dragTo_.x() - area.left();
    const double y = dragTo_.y() - area.top();
    switch (drag_) {
        case Drag::Pan:
            time_ =
                Dragged(dragTime_, dragFrom_.x(), dragTo_.x(), area.width(), false, TimeLimits());
            volts_ =
                Dragged(dragVolts_, dragFrom_.y(), dragTo_.y(), area.height(), true, VoltsLimits());
            ViewMoved();
            break;
        case Drag::T1:
            // The time under the pointer is stored as it is; drawing moves the line to the nearest
            // sample.
            cursors_.t1 = TimeMap().FromPixel(x);
            SetCursors(cursors_);
            break;
        case Drag::T2:
            cursors_.t2 = TimeMap().FromPixel(x);
            SetCursors(cursors_);
            break;
        case Drag::V1:
            cursors_.v1 = VoltsMap().FromPixel(y);
            SetCursors(cursors_);
            break;
        case Drag::V2:
            cursors_.v2 = VoltsMap().FromPixel(y);
            SetCursors(cursors_);
            break;
        case Drag::Rectangle:
            update();
            break;
        case Drag::None:
            break;
    }
    event->accept();
}

void TracePlot::mouseReleaseEvent(QMouseEvent* event) {
    if (drag_ == Drag::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const Drag was = drag_;
    // Cleared before the view changes, so the next paint no longer draws the dashed rectangle.
    drag_ = Drag::None;
    unsetCursor();
    if (was == Drag::Rectangle) {
        dragTo_ = event->position().toPoint();
        const QRect area = PlotArea();
        const QRect r = QRect(dragFrom_, dragTo_).normalized();
        // A narrow band zooms the one axis it spans.
        if (r.width() >= kMinRectangle) {
            // QRect's right edge is the last pixel inside, so 1 is added to reach its far side.
            // Pixels 100 to 299 of a 400-pixel area showing 0 to 8 ms give 2 to 6 ms.
            time_ = BetweenPixels(time_, r.left() - area.left(), r.right() + 1 - area.left(),
                                  area.width(), false, TimeLimits());
        }
        if (r.height() >= kMinRectangle) {
            volts_ = BetweenPixels(volts_, r.top() - area.top(), r.bottom() + 1 - area.top(),
                                   area.height(), true, VoltsLimits());
        }
        // Needed even when neither side was long enough to zoom, since its repaint takes the
        // rectangle off the screen.
        ViewMoved();
    }
    event->accept();
}

void TracePlot::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton &&
        CursorNear(event->position().toPoint()) == Drag::None) {
        ShowWhole();
        event->accept();
        return;
    }
    // Qt's own handler passes a double-click on as a press, so one made on a cursor picks the
    // cursor up.
    QWidget::mouseDoubleClickEvent(event);
}

void TracePlot::keyPressEvent(QKeyEvent* event) {
    // Ctrl turns plus and minus from time to volts, and the up and down arrows from panning volts
    // to zooming them. Left, right and Home do the same with or without it.
    const bool volts = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
        case Qt::Key_Plus:
        // Plus and equals share a key on many keyboards, so zooming in works there without Shift;
        // the underscore is accepted beside minus likewise.
        case Qt::Key_Equal:
            volts ? ZoomVolts(kKeyZoom) : ZoomTime(kKeyZoom);
            break;
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            volts ? ZoomVolts(1.0 / kKeyZoom) : ZoomTime(1.0 / kKeyZoom);
            break;
        case Qt::Key_Left:
            PanTime(-kKeyPan);
            break;
        case Qt::Key_Right:
            PanTime(kKeyPan);
            break;
        case Qt::Key_Up:
            volts ? ZoomVolts(kKeyZoom) : PanVolts(kKeyPan);
            break;
        case Qt::Key_Down:
            volts ? ZoomVolts(1.0 / kKeyZoom) : PanVolts(-kKeyPan);
            break;
        case Qt::Key_Home:
            ShowWhole();
            break;
        default:
            // Keys not used here go to the base class, and the return skips the accept below so
            // that a parent can still act on them.
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

}  // namespace TraceViewer
