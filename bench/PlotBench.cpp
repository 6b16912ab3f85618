// A block's traces drawn into the acquisition window's 4000 × 4000-twip scope, beside the time
// it takes to read the same samples once. Drawing every segment is shown for one channel.
#include <benchmark/benchmark.h>

#include "bench/QtBenchmarkMain.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "gui/PictureBox.h"
#include "gui/PixelMap.h"
#include "gui/ScopePlot.h"
#include "gui/Twips.h"

using namespace VantrelGUIInterface;

namespace {

// Times PlotTraces on blocks of 5000 to 1,000,000 samples per channel and sets two other costs
// beside it: reading the same doubles once, and drawing each segment with its own painter call.
// All three take their samples from Volts, which builds a block once per shape and keeps it for
// later runs. The two drawing runs use the same side length, colours and scale, so their times
// differ by the way of drawing. This rate serves both to generate the sine and to scale the time
// axis.
constexpr float kFrequency = 100000.0f;

// Channel-fastest volts: a 1 kHz sine per channel, offset per channel, with a little noise.
const std::vector<double>& Volts(std::int32_t channels, std::int32_t samples) {
    static std::map<std::pair<std::int32_t, std::int32_t>, std::vector<double>> made;
    // The first call for a shape inserts an empty vector, which is then filled; later calls find
    // it full. References handed out earlier stay valid, because a std::map does not move its
    // elements when it grows.
    auto& v = made[{channels, samples}];
    if (v.empty()) {
        v.resize(static_cast<std::size_t>(channels) * static_cast<std::size_t>(samples));
        // A fixed seed gives the same samples in every run, so times can be compared between runs.
        std::uint32_t noise = 12345;
        std::size_t i = 0;
        for (std::int32_t s = 0; s < samples; ++s) {
            const double t = s / static_cast<double>(kFrequency);
            for (std::int32_t c = 0; c < channels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                // At 100 kHz a 1 kHz cycle takes 100 samples. The offset runs from -4 V on channel
                // 0 to 3.5 V on channel 15. The shift leaves 24 bits of noise, which the factor
                // turns into 0 to just under 0.05 V, so channel 0 stays between -9 and 1.05 V.
                v[i++] = 5.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * t) + (c - 8) * 0.5 +
                         (noise >> 8) * (0.05 / 16777216.0);
            }
        }
    }
    return v;
}

float SweepTime(std::int32_t samples) {
    // The sample interval is rounded to float before the multiplication in double; 5000 samples
    // give a sweep of about 0.05 s.
    return static_cast<float>(static_cast<double>(1.0f / kFrequency) * samples);
}

void Prepare(PictureBox& picture, std::int32_t samples) {
    const int side = TwipsToPixels(4000.0);
    picture.resize(side, side);
    picture.SetBackColor(QColor(192, 255, 255));
    picture.SetForeColor(QColor(255, 0, 0));
    SetupScopeScale(picture, SweepTime(samples), 20.0f, 0, 0);
}

void PerSample(benchmark::State& state, std::int32_t channels, std::int32_t samples) {
    // The cast comes first so that the product is formed in 64 bits: at 16,000,000 samples a pass,
    // 135 passes would already exceed an Int32.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * channels * samples);
}

void Plot(benchmark::State& state, std::int32_t channels, std::int32_t samples) {
    const auto& volts = Volts(channels, samples);
    PictureBox picture;
    Prepare(picture, samples);
    for (auto _ : state) {
        PlotTraces(picture, static_cast<std::int16_t>(channels), samples, kFrequency,
                   VoltsView{channels, samples, volts.data()});
        benchmark::DoNotOptimize(picture.Image().constBits());
    }
    PerSample(state, channels, samples);
}

void ReadOnce(benchmark::State& state, std::int32_t channels, std::int32_t samples) {
    const auto& volts = Volts(channels, samples);
    for (auto _ : state) {
        // Four sums, so that the adds overlap and the memory sets the pace.
        double sum[4] = {};
        std::size_t i = 0;
        for (; i + 4 <= volts.size(); i += 4) {
            for (std::size_t k = 0; k < 4; ++k) {
                sum[k] += volts[i + k];
            }
        }
        // Takes the samples left over when the size is no multiple of four; the shapes registered
        // below leave none.
        for (; i < volts.size(); ++i) {
            sum[0] += volts[i];
        }
        benchmark::DoNotOptimize(sum);
    }
    PerSample(state, channels, samples);
}

// Each segment through its own painter call, as the picture would cost without the envelope.
class EverySegment : public ScopeSurface {
  public:
    explicit EverySegment(QImage& image) : image_(image) {}
    float ScaleLeft() const override { return scale_.left; }
    float ScaleTop() const override { return scale_.top; }
    float ScaleWidth() const override { return scale_.width; }
    float ScaleHeight() const override { return scale_.height; }
    void SetScaleLeft(float v) override { scale_.left = v; }
    void SetScaleTop(float v) override { scale_.top = v; }
    void SetScaleWidth(float v) override { scale_.width = v; }
    void SetScaleHeight(float v) override { scale_.height = v; }
    void Clear() override { image_.fill(QColor(192, 255, 255)); }
    void PSet(float x, float y) override {
        // Remembers the pixel, not the user coordinates, as the start of the next segment. A trace
        // must begin with PSet, or its first LineTo would draw from where the previous trace
        // ended.
        current_ = Map(x, y);
        painter_.drawPoint(current_);
    }
    void LineTo(float x, float y) override {
        const QPoint p = Map(x, y);
        painter_.drawLine(QLine(current_, p));
        current_ = p;
    }
    void DrawTraces(const TraceBlock& block) override {
        // The map is taken from the scale and image size as they are now, so later scale changes
        // count from the next call on. PSet and LineTo need the painter open, hence the base class
        // does its walk between begin and end. Ending it releases the image before the pixels are
        // looked at.
        map_ = PixelMap(scale_, image_.width(), image_.height());
        painter_.begin(&image_);
        painter_.setPen(QPen(QColor(255, 0, 0), 1));
        ScopeSurface::DrawTraces(block);
        painter_.end();
    }

  private:
    QPoint Map(float x, float y) const { return {map_.Column(x), map_.Row(y)}; }

    // Only referenced, so the image must outlive this surface.
    QImage& image_;
    UserScale scale_;
    PixelMap map_;
    QPainter painter_;
    QPoint current_;
};

void PlotEverySegment(benchmark::State& state, std::int32_t channels, std::int32_t samples) {
    const auto& volts = Volts(channels, samples);
    const int side = TwipsToPixels(4000.0);
    QImage image(side, side, QImage::Format_RGB32);
    EverySegment picture(image);
    SetupScopeScale(picture, SweepTime(samples), 20.0f, 0, 0);
    for (auto _ : state) {
        PlotTraces(picture, static_cast<std::int16_t>(channels), samples, kFrequency,
                   VoltsView{channels, samples, volts.data()});
        benchmark::DoNotOptimize(image.constBits());
    }
    PerSample(state, channels, samples);
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInQApplication(argc, argv, [] {
        for (const std::int32_t channels : {1, 16}) {
            for (const std::int32_t samples : {5000, 100000, 1000000}) {
                const std::string shape = std::to_string(channels) + "x" + std::to_string(samples);
                benchmark::RegisterBenchmark(("PlotTraces/" + shape).c_str(), Plot, channels,
                                             samples)
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("ReadOnce/" + shape).c_str(), ReadOnce, channels,
                                             samples)
                    ->Unit(benchmark::kMillisecond);
                // With a painter call per segment, the longest single trace already costs about a
                // million calls a pass; 16 channels would take sixteen times that.
                if (channels == 1) {
                    benchmark::RegisterBenchmark(("PlotEverySegment/" + shape).c_str(),
                                                 PlotEverySegment, channels, samples)
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
    });
}
