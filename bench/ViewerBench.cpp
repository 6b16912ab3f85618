// The trace viewer's redraw after a zoom or a pan of a 16 x 1,000,000 block, beside the scope's
// first draw of the same block and the viewer's own first draw (its copy of the block, the
// statistics and the picture), all in one run on the thread that runs them.
#include <benchmark/benchmark.h>

#include "bench/QtBenchmarkMain.h"

#include <QApplication>
#include <QImage>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "gui/PictureBox.h"
#include "gui/ScopePlot.h"
#include "gui/Twips.h"
#include "viewer/TracePlot.h"
#include "viewer/ViewerBlock.h"

using namespace VantrelGUIInterface;

namespace {

constexpr std::int32_t kChannels = 16;
constexpr std::int32_t kSamples = 1000000;
// 16 entries at the board's aggregate 1,000,000 samples per second: 10^7 / 160 tics each.
constexpr double kRate = 62500.0;

// Channel-fastest volts, as the acquisition holds them: a sine per entry with a little noise.
const std::vector<double>& Interleaved() {
    static std::vector<double> v;
    if (v.empty()) {
        v.resize(static_cast<std::size_t>(kChannels) * kSamples);
        std::uint32_t noise = 12345;
        std::size_t i = 0;
        for (std::int32_t s = 0; s < kSamples; ++s) {
            const double t = s / kRate;
            for (std::int32_t c = 0; c < kChannels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                v[i++] = 5.0 * std::sin(2.0 * std::numbers::pi * (100.0 + 10.0 * c) * t) +
                         (noise >> 8) * (0.05 / 16777216.0);
            }
        }
    }
    return v;
}

std::vector<DataExport::ListEntry> Entries() {
    std::vector<DataExport::ListEntry> entries;
    for (std::int16_t c = 0; c < kChannels; ++c) {
        entries.push_back({c, 0, -1.0f, 0});
    }
    return entries;
}

const TraceViewer::ViewerBlock& Block() {
    static const TraceViewer::ViewerBlock block =
        TraceViewer::BlockFromInterleaved(Entries(), Interleaved().data(), kSamples, kRate);
    return block;
}

// The viewer's plot at a size an operator gives it.
void Prepare(TraceViewer::TracePlot& plot) {
    plot.resize(1200, 700);
    plot.SetBlock(&Block(), false);
}

void PerSample(benchmark::State& state, std::int64_t samplesInView) {
    state.counters["samples_in_view"] = static_cast<double>(samplesInView);
}

// Zoomed out to the whole block and back in by a notch of the wheel, alternately.
void RedrawWholeAfterZoom(benchmark::State& state) {
    TraceViewer::TracePlot plot;
    Prepare(plot);
    bool in = false;
    for (auto _ : state) {
        if (in) {
            plot.ZoomTime(1.25);
        } else {
            plot.ShowWhole();
        }
        in = !in;
        plot.RenderTraces();
        benchmark::DoNotOptimize(plot.TracesImage().constBits());
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

// A tenth of the block in view, panned by a tenth of the view each time.
void RedrawAfterPan(benchmark::State& state) {
    TraceViewer::TracePlot plot;
    Prepare(plot);
    plot.ZoomTime(10.0);
    double step = 0.1;
    for (auto _ : state) {
        const auto before = plot.TimeView();
        plot.PanTime(step);
        if (plot.TimeView() == before) {
            step = -step;
            plot.PanTime(step);
        }
        plot.RenderTraces();
        benchmark::DoNotOptimize(plot.TracesImage().constBits());
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples / 10);
}

// The acquisition window's scope drawing the same block for the first time.
void ScopeFirstDraw(benchmark::State& state) {
    const auto& volts = Interleaved();
    PictureBox picture;
    const int side = TwipsToPixels(4000.0);
    picture.resize(side, side);
    picture.SetBackColor(QColor(192, 255, 255));
    picture.SetForeColor(QColor(255, 0, 0));
    const auto frequency = static_cast<float>(kRate);
    SetupScopeScale(picture, static_cast<float>(static_cast<double>(1.0f / frequency) * kSamples),
                    20.0f, 0, 0);
    for (auto _ : state) {
        PlotTraces(picture, kChannels, kSamples, frequency,
                   VoltsView{kChannels, kSamples, volts.data()});
        benchmark::DoNotOptimize(picture.Image().constBits());
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

// What the viewer does when a block comes: its own copy, the statistics, the whole picture.
// Following, the viewer fills the block it holds, so a block like the last reuses its memory.
void ViewerFirstDraw(benchmark::State& state) {
    TraceViewer::TracePlot plot;
    plot.resize(1200, 700);
    TraceViewer::ViewerBlock block;
    const auto entries = Entries();
    for (auto _ : state) {
        TraceViewer::FillFromInterleaved(block, entries, Interleaved().data(), kSamples, kRate);
        plot.SetBlock(&block, false);
        plot.RenderTraces();
        benchmark::DoNotOptimize(plot.TracesImage().constBits());
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

// The picture alone of a block already held (a resize, an entry shown again).
void ViewerDrawOnly(benchmark::State& state) {
    TraceViewer::TracePlot plot;
    Prepare(plot);
    for (auto _ : state) {
        plot.SetBlock(&Block(), false);
        plot.RenderTraces();
        benchmark::DoNotOptimize(plot.TracesImage().constBits());
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInQApplication(argc, argv, [] {
        Block();  // made before any is timed
        benchmark::RegisterBenchmark("Viewer/RedrawWholeAfterZoom/16x1000000", RedrawWholeAfterZoom)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/RedrawAfterPan/16x1000000", RedrawAfterPan)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/DrawOnly/16x1000000", ViewerDrawOnly)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/FirstDraw/16x1000000", ViewerFirstDraw)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Scope/FirstDraw/16x1000000", ScopeFirstDraw)
            ->Unit(benchmark::kMillisecond);
    });
}
