// The acquisition window's block path (convert, statistics, list, plot) on the simulated board,
// and the cycle time of continuous runs of small blocks on Qt's real event loop.
#include <benchmark/benchmark.h>

#include "bench/QtBenchmarkMain.h"

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "component/DeterministicPump.h"
#include "forms/AIBufferForm.h"
#include "gui/SaveFileDialog.h"
#include "library/DataArray.h"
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

// Real and processor time of this thread, in seconds.
struct Clocks {
    double real = 0.0;
    double cpu = 0.0;
    static Clocks Now() {
        timespec r{};
        timespec c{};
        clock_gettime(CLOCK_MONOTONIC, &r);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c);
        return {static_cast<double>(r.tv_sec) + static_cast<double>(r.tv_nsec) * 1e-9,
                static_cast<double>(c.tv_sec) + static_cast<double>(c.tv_nsec) * 1e-9};
    }
    Clocks operator-(const Clocks& o) const { return {real - o.real, cpu - o.cpu}; }
    Clocks& operator+=(const Clocks& o) {
        real += o.real;
        cpu += o.cpu;
        return *this;
    }
};

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Passes events on and remembers the last buffer index and how many runs ended. While `timed`
// is set, only the BufferReady handler runs on the benchmark's clocks (real and processor time
// alike), not the board's acquisition around it.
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
        const long faultsBefore = MinorFaults();
        if (timed != nullptr) {
            timed->ResumeTiming();
        }
        const Clocks start = Clocks::Now();
        target_.BufferReady(index);
        last = Clocks::Now() - start;
        lastFaults = MinorFaults() - faultsBefore;
        if (timed != nullptr) {
            timed->PauseTiming();
            timed = nullptr;  // once per block: the clocks must alternate
        }
    }
    void DataOverrun() override { target_.DataOverrun(); }
    benchmark::State* timed = nullptr;
    Clocks last;          // the last handler's
    long lastFaults = 0;  // the pages the handler touched first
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
    // A list of `channels` entries taking `samples` each at 50,000 samples per second.
    void Shape(int channels, int samples) {
        Channels(channels);
        form.Text2->setText(QString::number(samples));
        form.Text1->setText(QStringLiteral("50000"));
        form.Text1_LostFocus();
    }
    TestSupport::RecordingHost host;
    TrxSim::SimulatedDriver driver;
    VantrelLibrary::DeviceSession session;
    NoDialog dialog;
    Forms::AIBufferForm form;
    std::unique_ptr<Tap> tap;
};

// One block through the whole BufferReady handler, each block acquired afresh as Acquire after
// Acquire does (the board lets a block's counts go once the program has read them); only the
// handler is timed, not the board's acquisition (virtual time on the deterministic pump). With
// `recording`, each block is also appended to a CSV recording.
void BlockPath(benchmark::State& state, int channels, int samples, bool recording) {
    VnsrLib::DeterministicPump pump;
    Bench b(pump);
    b.Shape(channels, samples);
    QTemporaryDir dir;
    auto acquire = [&] {
        b.form.cmdAcquire_Click();
        pump.RunUntilIdle();
    };
    if (recording) {
        acquire();
        b.dialog.answer = dir.filePath(QStringLiteral("bench.csv"));
        b.form.RecordToCsv_Toggled(true);
    }
    // Warm-up: the first blocks write the recording's header and settings file and bring the
    // window's arrays and the code into memory.
    for (int i = 0; i < 3; ++i) {
        acquire();
    }
    int blocks = 0;
    double faults = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        b.tap->timed = &state;
        acquire();
        if (b.tap->timed != nullptr) {
            state.SkipWithError("no BufferReady");
            break;
        }
        faults += static_cast<double>(b.tap->lastFaults);
        // A fresh file now and then, so the disk is not filled.
        if (recording && ++blocks % 50 == 0) {
            b.form.RecordToCsv_Toggled(false);
            b.form.RecordToCsv_Toggled(true);
            acquire();
        }
        state.ResumeTiming();
    }
    b.form.RecordToCsv_Toggled(false);
    state.counters["samples"] = static_cast<double>(channels) * samples;
    state.counters["block_acquire_ms"] = samples / 50000.0 * 1000.0;
    state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
}

// The least the BufferReady path must do to memory: one pass over each array per step that
// needs it, with nothing computed. The driver's two conversions each read its buffer once (the
// boundary has one call per kind), writing the counts and the volts; the statistics read the
// volts twice (the RMS about the average needs the average first, and one pass would round
// differently), the plot once more. The reads combine the values' bits, which vectorises
// whatever the compiler's floating-point rules: what is left is memory traffic. The arrays are
// already in memory, as the window converts into the storage of the block it is about to let
// go; with `freshPages` they are new mappings each time instead, as when an export still holds
// the shown block, which adds the system's clearing of every page first.
std::uint64_t ReadOnce(const double* v, std::size_t n) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t b;
        std::memcpy(&b, v + i, sizeof b);
        bits ^= b;
    }
    return bits;
}

struct FloorArrays {
    FloorArrays(int c, int s, bool fresh)
        : channels(c),
          samples(s),
          freshPages(fresh),
          n(static_cast<std::size_t>(c) * static_cast<std::size_t>(s)),
          board(n),
          perCount(static_cast<std::size_t>(c), 10.0 / 32768.0),
          shownCounts(c, s),
          shownVolts(c, s),
          counts(c, s),
          volts(c, s) {
        for (std::size_t i = 0; i < n; ++i) {
            board[i] = static_cast<std::int32_t>(i * 2654435761u % 65536) - 32768;
        }
        for (int i = 0; i < 3; ++i) {
            Pass();  // warm-up: both sets of arrays in memory
        }
    }
    // The board writes its block just before BufferReady, so the path finds the last of its
    // counts still in the cache: the floor's board is written afresh too, untimed.
    void Refill() {
        for (std::int32_t& count : board) {
            count ^= 1;
        }
        benchmark::ClobberMemory();
    }
    void Pass() {
        const auto c = static_cast<std::size_t>(channels);
        if (freshPages) {
            counts = VantrelLibrary::CountsArray(channels, samples);
            volts = VantrelLibrary::VoltsArray(channels, samples);
        }
        std::int32_t* out = counts.Data().data();
        std::copy(board.begin(), board.end(), out);
        double* v = volts.Data().data();
        for (std::size_t i = 0; i < n; i += c) {
            for (std::size_t e = 0; e < c; ++e) {
                v[i + e] = board[i + e] * perCount[e];
            }
        }
        for (int read = 0; read < 3; ++read) {
            benchmark::DoNotOptimize(ReadOnce(v, n));
        }
        benchmark::ClobberMemory();
        // The new block is shown, the last one's storage takes the next.
        std::swap(shownCounts, counts);
        std::swap(shownVolts, volts);
    }
    int channels;
    int samples;
    bool freshPages;
    std::size_t n;
    std::vector<std::int32_t> board;
    std::vector<double> perCount;
    VantrelLibrary::CountsArray shownCounts;
    VantrelLibrary::VoltsArray shownVolts;
    VantrelLibrary::CountsArray counts;
    VantrelLibrary::VoltsArray volts;
};

void BufferReadyFloor(benchmark::State& state, int channels, int samples, bool freshPages) {
    FloorArrays floor(channels, samples, freshPages);
    for (auto _ : state) {
        state.PauseTiming();
        floor.Refill();
        state.ResumeTiming();
        floor.Pass();
    }
    state.counters["samples"] = static_cast<double>(floor.n);
}

// The path and its floor block by block in turn, so that both see the same machine: on a
// machine shared with other work the memory's speed changes from second to second, and a ratio
// of figures taken apart changes with it. The iteration time is the path's; the counters give
// both clocks of both and their ratios.
void BufferReadyBesideFloor(benchmark::State& state, int channels, int samples) {
    VnsrLib::DeterministicPump pump;
    Bench b(pump);
    b.Shape(channels, samples);
    auto acquire = [&] {
        b.form.cmdAcquire_Click();
        pump.RunUntilIdle();
    };
    for (int i = 0; i < 3; ++i) {
        acquire();
    }
    FloorArrays floor(channels, samples, false);
    Clocks path;
    Clocks least;
    double faults = 0.0;
    for (auto _ : state) {
        acquire();
        path += b.tap->last;
        faults += static_cast<double>(b.tap->lastFaults);
        floor.Refill();
        const Clocks start = Clocks::Now();
        floor.Pass();
        const Clocks f = Clocks::Now() - start;
        least += f;
        state.SetIterationTime(b.tap->last.real);
    }
    const auto blocks = static_cast<double>(state.iterations());
    state.counters["path_ms"] = path.real / blocks * 1e3;
    state.counters["path_cpu_ms"] = path.cpu / blocks * 1e3;
    state.counters["floor_ms"] = least.real / blocks * 1e3;
    state.counters["floor_cpu_ms"] = least.cpu / blocks * 1e3;
    state.counters["ratio"] = path.real / least.real;
    state.counters["cpu_ratio"] = path.cpu / least.cpu;
    state.counters["page_faults"] = faults / blocks;
}

// Resident memory in bytes, from the kernel's count of pages.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    double pages = 0.0;
    double resident = 0.0;
    statm >> pages >> resident;
    return resident * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// What a shown block costs in memory: resident bytes per sample above the window at rest, after
// one block and after the next (the previous one shown while it runs). Memory, not time: one
// iteration, the counters are the result.
void BlockMemory(benchmark::State& state, int channels, int samples) {
    VnsrLib::DeterministicPump pump;
    Bench b(pump);
    b.Channels(channels);
    b.form.Text1->setText(QStringLiteral("50000"));
    b.form.Text1_LostFocus();
    const double idle = ResidentBytes();
    b.form.Text2->setText(QString::number(samples));
    const double total = static_cast<double>(channels) * samples;
    double first = 0.0;
    double second = 0.0;
    for (auto _ : state) {
        b.form.cmdAcquire_Click();
        pump.RunUntilIdle();
        first = ResidentBytes();
        b.form.cmdAcquire_Click();
        pump.RunUntilIdle();
        second = ResidentBytes();
    }
    state.counters["bytes_per_sample_after_one_block"] = (first - idle) / total;
    state.counters["bytes_per_sample_after_the_next"] = (second - idle) / total;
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
        for (const auto& [channels, samples] :
             {std::pair{1, 5000}, {4, 5000}, {16, 100000}, {16, 1000000}}) {
            const std::string size = std::to_string(channels) + "x" + std::to_string(samples);
            benchmark::RegisterBenchmark(("BufferReadyPath/" + size).c_str(), BlockPath, channels,
                                         samples, false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BufferReadyPathRecording/" + size).c_str(), BlockPath,
                                         channels, samples, true)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("BufferReadyFloor/16x1000000", BufferReadyFloor, 16, 1000000,
                                     false)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BufferReadyBesideFloor/16x1000000", BufferReadyBesideFloor,
                                     16, 1000000)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BufferReadyFloorFreshPages/16x1000000", BufferReadyFloor, 16,
                                     1000000, true)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BlockMemory/16x1000000", BlockMemory, 16, 1000000)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("ContinuousCycle/1x100@100kHz", ContinuousCycle)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    });
}
