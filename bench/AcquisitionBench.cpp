// The acquisition window's block path (convert, statistics, list, plot) on the simulated board,
// and the cycle time of continuous runs of small blocks on Qt's real event loop.
#include <benchmark/benchmark.h>

#include "bench/QtBenchmarkMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>

#include "component/DeterministicPump.h"
#include "forms/AIBufferForm.h"
#include "forms/SaveFileDialog.h"
#include "qtcore/QtEventPump.h"
#include "simulator/SimulatedDriver.h"
#include "tests/support/RecordingHost.h"

namespace {

// Answers with `answer` when one is set; cancels otherwise.
class NoDialog final : public Forms::SaveFileDialog {
  public:
    QString answer;
    void ShowSave() override {
        if (!answer.isEmpty()) {
            FileName = answer;
        }
    }
};

// Passes events on and remembers the last buffer index and how many runs ended.
class Tap final : public VnsrLib::VantrelSREvents {
  public:
    explicit Tap(VnsrLib::VantrelSREvents& target) : target_(target) {}
    void RequestStarted() override { target_.RequestStarted(); }
    void RequestDone() override {
        ++done;
        target_.RequestDone();
    }
    void BufferReady(std::int16_t& index) override {
        lastIndex = index;
        target_.BufferReady(index);
    }
    void DataOverrun() override { target_.DataOverrun(); }
    std::int16_t lastIndex = 0;
    int done = 0;

  private:
    VnsrLib::VantrelSREvents& target_;
};

struct Bench {
    explicit Bench(VnsrLib::EventPump& pump)
        : host(&pump),
          driver(pump),
          form({driver.ServiceRequest(), driver.DeviceDescriptor(), session, host, pump, dialog}) {
        form.Load();
        tap = std::make_unique<Tap>(form);
        driver.ServiceRequest().SetEventSink(tap.get());
    }
    void Channels(int n) {
        form.Command5_Click();
        for (int c = 0; c < n; ++c) {
            form.Text12->setText(QString::number(c));
            form.Command3_Click();
        }
    }
    TestSupport::RecordingHost host;
    TrxSim::SimulatedDriver driver;
    VantrelLibrary::DeviceSession session;
    NoDialog dialog;
    Forms::AIBufferForm form;
    std::unique_ptr<Tap> tap;
};

// One buffer through the whole BufferReady handler, the board's acquisition time excluded;
// with `recording`, each block is also appended to a CSV recording.
void BlockPath(benchmark::State& state, int channels, int samples, bool recording) {
    VnsrLib::DeterministicPump pump;
    Bench b(pump);
    b.Channels(channels);
    b.form.Text2->setText(QString::number(samples));
    b.form.Text1->setText(QStringLiteral("50000"));
    b.form.Text1_LostFocus();
    b.form.cmdAcquire_Click();
    pump.RunUntilIdle();
    QTemporaryDir dir;
    if (recording) {
        b.dialog.answer = dir.filePath(QStringLiteral("bench.csv"));
        b.form.RecordToCsv_Toggled(true);
        b.tap->BufferReady(b.tap->lastIndex);
    }
    int blocks = 0;
    for (auto _ : state) {
        b.tap->BufferReady(b.tap->lastIndex);
        // A fresh file now and then, so the disk is not filled.
        if (recording && ++blocks % 50 == 0) {
            state.PauseTiming();
            b.form.RecordToCsv_Toggled(false);
            b.form.RecordToCsv_Toggled(true);
            // The first block writes the header and the settings file (flushed to the disk).
            b.tap->BufferReady(b.tap->lastIndex);
            state.ResumeTiming();
        }
    }
    b.form.RecordToCsv_Toggled(false);
    state.counters["samples"] = static_cast<double>(channels) * samples;
    state.counters["block_acquire_ms"] = samples / 50000.0 * 1000.0;
}

// Continuous runs of 1 x 100 samples at 100 kHz (1 ms of board time each) on Qt's event loop:
// the cycle time and the share of it spent outside the acquisition.
void ContinuousCycle(benchmark::State& state) {
    Forms::QtEventPump pump;
    Bench b(pump);
    b.form.Text2->setText(QStringLiteral("100"));
    b.form.Check1->setCheckState(Qt::Checked);
    constexpr int kCycles = 200;
    double cycleMs = 0.0;
    for (auto _ : state) {
        const int start = b.tap->done;
        QElapsedTimer t;
        t.start();
        b.form.cmdAcquire_Click();
        while (b.tap->done - start < kCycles) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        cycleMs = static_cast<double>(t.nsecsElapsed()) / 1e6 / kCycles;
        // Let the run that the last re-run started finish before the next iteration.
        b.form.Check1->setCheckState(Qt::Unchecked);
        const int last = b.tap->done;
        while (b.tap->done == last) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        b.form.Check1->setCheckState(Qt::Checked);
        state.SetIterationTime(cycleMs / 1000.0);
    }
    state.counters["cycle_ms"] = cycleMs;
    state.counters["outside_acquisition_pct"] = (cycleMs - 1.0) / cycleMs * 100.0;
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInQApplication(argc, argv, [] {
        for (const auto& [channels, samples] : {std::pair{1, 5000}, {4, 5000}, {16, 100000}}) {
            const std::string size = std::to_string(channels) + "x" + std::to_string(samples);
            benchmark::RegisterBenchmark(("BufferReadyPath/" + size).c_str(), BlockPath, channels,
                                         samples, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BufferReadyPathRecording/" + size).c_str(), BlockPath,
                                         channels, samples, true)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("ContinuousCycle/1x100@100kHz", ContinuousCycle)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    });
}
