// The trace viewer with a 16 x 1,000,000 block, beside the scope's first draw of the same block,
// all in one run on the thread that runs them.
//
// What a first draw covers, on each side, from the block converted into the acquisition
// window's arrays to its picture, up to where only the paint to the screen is left:
// - the scope: PlotTraces, as Acquire calls it after the conversion: the sample times summed,
//   the picture box's picture cleared, every sample read for its column's extremes, and the
//   traces drawn into that picture;
// - the viewer: what its window does when the acquisition window says a block is ready: the
//   block taken (shared where it lies, with the statistics the window's list computed, as the
//   acquisition window hands it over), the plot told, the table of entries and the readouts
//   filled, and the traces drawn into the plot's picture of them.
// Viewer/FirstDrawPainted adds the viewer's paint (the traces' picture with axes, grid and
// legend, into an image), which the scope's side has no counterpart of. With counts in the
// list the viewer works out the volts' statistics itself: measured apart. Neither side's
// conversion nor the list's statistics are counted: the window does both whichever draws.
// Viewer/FirstDrawBesideScope runs the two first draws in turns in each iteration and reports
// the viewer's time over the scope's, so that a machine whose load changes moves both alike.
#include <benchmark/benchmark.h>

#include "bench/QtBenchmarkMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "gui/PictureBox.h"
#include "gui/ScopePlot.h"
#include "gui/Twips.h"
#include "library/ChannelStatistics.h"
#include "viewer/TracePlot.h"
#include "viewer/TraceViewerWindow.h"
#include "viewer/ViewerBlock.h"

using namespace VantrelGUIInterface;

namespace {

constexpr std::int32_t kChannels = 16;
constexpr std::int32_t kSamples = 1000000;
// 16 entries at the board's aggregate 1,000,000 samples per second: 10^7 / 160 tics each.
constexpr double kRate = 62500.0;

// Channel-fastest volts, as the acquisition holds them: a sine per entry with a little noise.
const VantrelLibrary::VoltsArray& Acquired() {
    static VantrelLibrary::VoltsArray v;
    if (v.Samples() == 0) {
        v.Redim(kChannels, kSamples);
        std::uint32_t noise = 12345;
        for (std::int32_t s = 0; s < kSamples; ++s) {
            const double t = s / kRate;
            for (std::int32_t c = 0; c < kChannels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                v(c, s) = 5.0 * std::sin(2.0 * std::numbers::pi * (100.0 + 10.0 * c) * t) +
                          (noise >> 8) * (0.05 / 16777216.0);
            }
        }
    }
    return v;
}

// The list's statistics of the block, computed by the acquisition window before any draw.
const std::vector<VantrelLibrary::ChannelStats>& ListStatistics() {
    static const auto stats = VantrelLibrary::AllChannelStatistics(Acquired(), kSamples);
    return stats;
}

std::vector<DataExport::ListEntry> Entries() {
    std::vector<DataExport::ListEntry> entries;
    for (std::int16_t c = 0; c < kChannels; ++c) {
        entries.push_back({c, 0, -1.0f, 0});
    }
    return entries;
}

// The block as the acquisition window hands it to the viewer: shared, not copied.
TraceViewer::BlockVolts Shared() {
    return TraceViewer::BlockVolts(std::make_shared<int>(0), Acquired().Data().data(), kChannels,
                                   kSamples);
}

const TraceViewer::ViewerBlock& Block() {
    static const TraceViewer::ViewerBlock block = [] {
        TraceViewer::ViewerBlock b;
        TraceViewer::ShareInterleaved(b, Entries(), Shared(), ListStatistics(), kRate);
        return b;
    }();
    return block;
}

// The viewer's plot at a size an operator gives it, the block drawn and the events after its
// first picture run, as they are before an operator's zoom: the index is made.
void Prepare(TraceViewer::TracePlot& plot) {
    plot.resize(1200, 700);
    plot.SetBlock(&Block(), false);
    plot.RenderTraces();
    while (!plot.Index().Built()) {
        QCoreApplication::processEvents();
    }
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

// The first zoom of a block just drawn: a notch of the wheel. Before any event has run
// (`afterIdle` false) no piece of the index is made, so the 80% of the block left in view is
// read as for a first picture; after idle, the index has been made between events.
void FirstZoom(benchmark::State& state, bool afterIdle) {
    TraceViewer::TracePlot plot;
    plot.resize(1200, 700);
    for (auto _ : state) {
        state.PauseTiming();
        plot.SetBlock(&Block(), false);
        plot.RenderTraces();
        while (afterIdle && !plot.Index().Built()) {
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();
        plot.ZoomTime(1.25);
        plot.RenderTraces();
        benchmark::DoNotOptimize(plot.TracesImage().constBits());
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples * 4 / 5);
}

// What making the index between events costs in all, after a first picture.
void IndexBetweenEvents(benchmark::State& state) {
    TraceViewer::TracePlot plot;
    plot.resize(1200, 700);
    for (auto _ : state) {
        state.PauseTiming();
        plot.SetBlock(&Block(), false);
        plot.RenderTraces();
        state.ResumeTiming();
        while (!plot.Index().Built()) {
            QCoreApplication::processEvents();
        }
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

// The viewer's window following the acquisition.
struct FollowingViewer {
    explicit FollowingViewer(bool countsShown)
        : window([countsShown](TraceViewer::ViewerBlock& into) {
              // With counts in the list, its statistics are not the volts'.
              TraceViewer::ShareInterleaved(
                  into, Entries(), Shared(),
                  countsShown ? VantrelLibrary::AllChannelStatistics(Acquired(), kSamples)
                              : ListStatistics(),
                  kRate);
              return true;
          }),
          plot(*window.plotTraces) {
        window.Load();
        plot.resize(1200, 700);
    }
    // A block ready, taken as the acquisition window hands it over, its traces drawn.
    void FirstDraw() {
        window.BlockReady();
        plot.RenderTraces();
        benchmark::DoNotOptimize(plot.TracesImage().constBits());
    }

    TraceViewer::TraceViewerWindow window;
    TraceViewer::TracePlot& plot;
};

struct Scope {
    Scope() {
        const int side = TwipsToPixels(4000.0);
        picture.resize(side, side);
        picture.SetBackColor(QColor(192, 255, 255));
        picture.SetForeColor(QColor(255, 0, 0));
        SetupScopeScale(picture,
                        static_cast<float>(static_cast<double>(1.0f / frequency) * kSamples), 20.0f,
                        0, 0);
    }
    void FirstDraw() {
        PlotTraces(picture, kChannels, kSamples, frequency,
                   VoltsView{kChannels, kSamples, Acquired().Data().data()});
        benchmark::DoNotOptimize(picture.Image().constBits());
    }

    PictureBox picture;
    const float frequency = static_cast<float>(kRate);
};

// The acquisition window's scope drawing the block for the first time.
void ScopeFirstDraw(benchmark::State& state) {
    Scope scope;
    for (auto _ : state) {
        scope.FirstDraw();
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

void ViewerFirstDraw(benchmark::State& state, bool countsShown) {
    FollowingViewer viewer(countsShown);
    for (auto _ : state) {
        viewer.FirstDraw();
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

// The same, and the plot painted: the traces' picture with the axes, grid and legend.
void ViewerFirstDrawPainted(benchmark::State& state) {
    FollowingViewer viewer(false);
    QImage picture(viewer.plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        viewer.window.BlockReady();
        QPainter painter(&picture);
        viewer.plot.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(picture.constBits());
    }
    PerSample(state, static_cast<std::int64_t>(kChannels) * kSamples);
}

// Both first draws in each iteration, in turns (which goes first alternates); the time is
// the pair's, the counters each side's mean and the viewer's over the scope's.
void FirstDrawBesideScope(benchmark::State& state) {
    FollowingViewer viewer(false);
    Scope scope;
    using Clock = std::chrono::steady_clock;
    double viewerSeconds = 0.0;
    double scopeSeconds = 0.0;
    bool viewerFirst = true;
    for (auto _ : state) {
        const auto time = [](auto&& draw) {
            const auto start = Clock::now();
            draw();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        if (viewerFirst) {
            viewerSeconds += time([&] { viewer.FirstDraw(); });
            scopeSeconds += time([&] { scope.FirstDraw(); });
        } else {
            scopeSeconds += time([&] { scope.FirstDraw(); });
            viewerSeconds += time([&] { viewer.FirstDraw(); });
        }
        viewerFirst = !viewerFirst;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["viewer_ms"] = viewerSeconds / n * 1e3;
    state.counters["scope_ms"] = scopeSeconds / n * 1e3;
    state.counters["viewer_over_scope"] = viewerSeconds / scopeSeconds;
}

// The traces alone of a block already held, drawn as a first picture (a block shown again).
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
        benchmark::RegisterBenchmark("Viewer/FirstZoom/16x1000000", FirstZoom, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/FirstZoomAfterIdle/16x1000000", FirstZoom, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/IndexBetweenEvents/16x1000000", IndexBetweenEvents)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/DrawOnly/16x1000000", ViewerDrawOnly)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/FirstDraw/16x1000000", ViewerFirstDraw, false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/FirstDrawCountsShown/16x1000000", ViewerFirstDraw,
                                     true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/FirstDrawPainted/16x1000000", ViewerFirstDrawPainted)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Scope/FirstDraw/16x1000000", ScopeFirstDraw)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Viewer/FirstDrawBesideScope/16x1000000", FirstDrawBesideScope)
            ->Unit(benchmark::kMillisecond);
    });
}
