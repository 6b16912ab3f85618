// The scope's envelope drawing against drawing every segment with a 1-pixel aliased pen.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <vector>

#include "PictureTestSupport.h"
#include "RecordingSurface.h"
#include "gui/PictureBox.h"
#include "gui/PixelMap.h"
#include "gui/ScopePlot.h"
#include "gui/Twips.h"

using namespace VantrelGUIInterface;
using GuiTest::CallKind;
using GuiTest::LitPixels;
using GuiTest::RecordingSurface;
using GuiTest::SurfaceCall;

namespace {

const QColor kBack(192, 255, 255);
const QColor kFore(255, 0, 0);
// Volts over the full height of the picture; Plot passes it without the flag, so 0 V lies in the
// middle.
constexpr float kRange = 20.0f;  // ±10 V
const int kSide = TwipsToPixels(4000.0);

struct Signal {
    const char* name;
    std::int32_t samples;
    float frequency;
    float sweepShare;  // the scale width as a share of the block's time
    // One function per channel, given the sample index and its time in seconds. Noise works from
    // the index, the waveforms from the time.
    std::vector<std::function<double(std::int32_t s, double t)>> channels;
};

// Depends on nothing but the index and the seed, so every run and every drawing path sees the same
// noise. The arithmetic is unsigned and may wrap around. Adding 1 keeps sample 0 from making the
// product zero.
double Noise(std::int32_t s, std::uint64_t seed) {
    std::uint64_t x = (static_cast<std::uint64_t>(s) + 1) * 0x9E3779B97F4A7C15ull ^ seed;
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    // The shift leaves 53 bits, which a double holds exactly. Dividing by 2 to the power of 53
    // gives 0 up to but not including 1, which is then stretched to -1 to 1.
    return static_cast<double>(x >> 11) / 9007199254740992.0 * 2.0 - 1.0;  // -1 to 1
}

double Sine(double t, double hz, double volts) {
    return volts * std::sin(2.0 * std::numbers::pi * hz * t);
}

double Square(double t, double hz, double volts) {
    // The remainder is the position within the period, and its first half is positive: at 500 Hz,
    // 0.0015 s gives 0.75 and so -volts. This relies on t not being negative, because fmod keeps
    // the sign.
    return std::fmod(t * hz, 1.0) < 0.5 ? volts : -volts;
}

const std::vector<Signal>& Signals() {
    // Built on the first call and then shared, so callers may hold references into it. The rows
    // range from many samples in one pixel column to segments that cross several columns, and
    // include a cut sweep, values far off the scale and overlapping channels.
    static const std::vector<Signal> all = {
        {"sine, 19 samples a column", 5000, 100000.0f, 1.0f, {[](std::int32_t, double t) {
             return Sine(t, 1000, 5);
         }}},
        {"sine, 375 samples a column", 100000, 2000000.0f, 1.0f, {[](std::int32_t, double t) {
             return Sine(t, 1000, 5);
         }}},
        {"square with steep edges", 100000, 2000000.0f, 1.0f, {[](std::int32_t, double t) {
             return Square(t, 500, 2.5);
         }}},
        {"noise", 5000, 100000.0f, 1.0f, {[](std::int32_t s, double) {
             return 8.0 * Noise(s, 1);
         }}},
        {"noise, dense", 100000, 2000000.0f, 1.0f, {[](std::int32_t s, double) {
             return 8.0 * Noise(s, 2);
         }}},
        {"cut at the scale width", 5000, 100000.0f, 0.5f, {[](std::int32_t s, double t) {
             return Sine(t, 200, 7) + 0.3 * Noise(s, 3);
         }}},
        {"sparse: segments span columns", 60, 1200.0f, 1.0f, {[](std::int32_t, double t) {
             return Sine(t, 20, 9);
         }}},
        {"beyond the scale: clipped at the edges",
         5000,
         100000.0f,
         1.0f,
         {[](std::int32_t, double t) { return Sine(t, 100, 1e6); }}},
        {"four channels on top of one another",
         20000,
         400000.0f,
         1.0f,
         {[](std::int32_t, double t) { return Sine(t, 1000, 5); },
          [](std::int32_t, double t) { return Square(t, 500, 2.5); },
          [](std::int32_t s, double) { return -5.0 + Noise(s, 4); },
          [](std::int32_t, double) { return 3.0; }}},
    };
    return all;
}

struct Block {
    std::int32_t channels;
    std::int32_t samples;
    std::vector<double> data;
    VoltsView View() const { return {channels, samples, data.data()}; }
};

Block Make(const Signal& signal) {
    Block b{static_cast<std::int32_t>(signal.channels.size()), signal.samples, {}};
    b.data.resize(signal.channels.size() * static_cast<std::size_t>(signal.samples));
    std::size_t i = 0;
    for (std::int32_t s = 0; s < signal.samples; ++s) {
        for (const auto& channel : signal.channels) {
            // The inner loop runs over the channels, so the values of one sample are stored next
            // to each other, as the view expects.
            b.data[i++] = channel(s, s / static_cast<double>(signal.frequency));
        }
    }
    return b;
}

float Width(const Signal& signal) {
    // 5000 samples at 100000 Hz last 0.05 s, and a share of 0.5 makes the scale 0.025 s wide, so
    // the trace is cut halfway.
    return static_cast<float>(signal.samples / static_cast<double>(signal.frequency) *
                              signal.sweepShare);
}

void Plot(ScopeSurface& picture, const Signal& signal, const Block& block) {
    // The scale has to be set before plotting, because PlotTraces ends each trace at the scale
    // width. All drawing paths go through this function, so they differ only in the surface they
    // are given.
    SetupScopeScale(picture, Width(signal), kRange, 0, 0);
    PlotTraces(picture, static_cast<std::int16_t>(block.channels), block.samples, signal.frequency,
               block.View());
}

// Every point and line that the plot hands over, each drawn on its own.
QImage Reference(const Signal& signal, const Block& block) {
    RecordingSurface calls;
    Plot(calls, signal, block);
    // Must follow Plot, which is what stores the scale in the recorder; before that the map would
    // use the default scale.
    const PixelMap map(calls.scale, kSide, kSide);
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(kBack);
    QPainter painter(&image);
    painter.setPen(QPen(kFore, 1));
    QPoint current;
    bool valid = false;
    for (const SurfaceCall& c : calls.calls) {
        // The log also holds the scale calls and Clear, which have no point to draw.
        if (c.kind != CallKind::PSet && c.kind != CallKind::LineTo) {
            continue;
        }
        const QPoint p(map.Column(c.x), map.Row(c.y));
        if (c.kind == CallKind::PSet) {
            painter.drawPoint(p);
        } else if (valid) {
            // A line starts where the previous point or line ended. PSet moves that position
            // without a line, so one channel's end is not joined to the next channel's start.
            painter.drawLine(QLine(current, p));
        }
        current = p;
        valid = true;
    }
    return image;
}

void Prepare(PictureBox& picture) {
    // Gives the box the same size as the reference image, which the comparison needs.
    picture.resize(kSide, kSide);
    picture.SetBackColor(kBack);
    picture.SetForeColor(kFore);
}

QImage Envelope(const Signal& signal, const Block& block) {
    PictureBox picture;
    Prepare(picture);
    // The box itself is the surface here, so the plot can use whatever drawing the box offers for
    // whole blocks.
    Plot(picture, signal, block);
    return picture.Image();
}

// The picture box's own point and line calls, one by one.
class OneByOne : public ScopeSurface {
  public:
    // Keeps a reference, so the box must outlive this wrapper. Block drawing of the box is not
    // passed on, which leaves PSet and LineTo as the way to draw.
    explicit OneByOne(PictureBox& picture) : picture_(picture) {}
    float ScaleLeft() const override { return picture_.ScaleLeft(); }
    float ScaleTop() const override { return picture_.ScaleTop(); }
    float ScaleWidth() const override { return picture_.ScaleWidth(); }
    float ScaleHeight() const override { return picture_.ScaleHeight(); }
    void SetScaleLeft(float v) override { picture_.SetScaleLeft(v); }
    void SetScaleTop(float v) override { picture_.SetScaleTop(v); }
    void SetScaleWidth(float v) override { picture_.SetScaleWidth(v); }
    void SetScaleHeight(float v) override { picture_.SetScaleHeight(v); }
    void Clear() override { picture_.Clear(); }
    void PSet(float x, float y) override { picture_.PSet(x, y); }
    void LineTo(float x, float y) override { picture_.LineTo(x, y); }

  private:
    PictureBox& picture_;
};

QImage CallByCall(const Signal& signal, const Block& block) {
    PictureBox picture;
    Prepare(picture);
    OneByOne surface(picture);
    Plot(surface, signal, block);
    // Read from the box, since the wrapper has no picture of its own.
    return picture.Image();
}

// Lit pixels of `a` with no lit pixel of `b` within one pixel.
int Strays(const QImage& a, const QImage& b) {
    int strays = 0;
    for (const QPoint& p : LitPixels(a, kFore)) {
        bool near = false;
        // Both loops stop at the first lit neighbour, which is all that matters for the count.
        for (int dy = -1; dy <= 1 && !near; ++dy) {
            for (int dx = -1; dx <= 1 && !near; ++dx) {
                const QPoint q = p + QPoint(dx, dy);
                near = b.rect().contains(q) && b.pixel(q) == kFore.rgb();
            }
        }
        strays += near ? 0 : 1;
    }
    return strays;
}

}  // namespace

TEST(TraceRendering, EnvelopeMatchesEverySegmentDrawnWithAnAliasedPen) {
    for (const Signal& signal : Signals()) {
        SCOPED_TRACE(signal.name);
        const Block block = Make(signal);
        const QImage reference = Reference(signal, block);
        const QImage envelope = Envelope(signal, block);
        ASSERT_EQ(envelope.size(), reference.size());

        const auto referenceLit = static_cast<double>(LitPixels(reference, kFore).size());
        const auto envelopeLit = static_cast<double>(LitPixels(envelope, kFore).size());
        // The reference count is the divisor below, and an empty reference would also make the
        // stray check on it pass without testing anything.
        ASSERT_GT(referenceLit, 0.0);
        EXPECT_EQ(Strays(envelope, reference), 0);
        EXPECT_EQ(Strays(reference, envelope), 0);
        // An envelope one pixel too thick everywhere would have no strays in either direction, so
        // the number of lit pixels is limited as well: against 10000 in the reference, a
        // difference of 200 already fails.
        EXPECT_LT(std::abs(envelopeLit - referenceLit) / referenceLit, 0.02)
            << envelopeLit << " lit against " << referenceLit;
        // Nothing but the two colours: the pen is aliased.
        EXPECT_EQ(LitPixels(envelope, kFore).size() + LitPixels(envelope, kBack).size(),
                  static_cast<std::size_t>(kSide * kSide));
    }
}

TEST(TraceRendering, BlockDrawingEqualsThePictureBoxsOwnCallByCallDrawing) {
    for (const Signal& signal : Signals()) {
        SCOPED_TRACE(signal.name);
        const Block block = Make(signal);
        // No tolerance here: both pictures come from the same box class and must agree in every
        // pixel.
        EXPECT_EQ(Envelope(signal, block), CallByCall(signal, block));
    }
}

TEST(TraceRendering, NotANumberSamplesDrawNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> data(2 * 500, nan);
    PictureBox picture;
    Prepare(picture);
    // A valid scale that fits the block, 500 / 100000 = 0.005 s, so an empty picture can only come
    // from the sample values.
    SetupScopeScale(picture, 0.005f, kRange, 0, 0);
    PlotTraces(picture, 2, 500, 100000.0f, VoltsView{2, 500, data.data()});
    EXPECT_TRUE(LitPixels(picture.Image(), kFore).empty());
}
