// The whole spectrum and figures of one entry's block, as the Spectrum window computes them
// on each BufferReady, beside its floor: the window, the transform and the power of each bin
// alone, on the same measured plan. The entry is one of two interleaved list entries, as the
// window reads it from VoltsData. Measured plans are made as the program makes them (in the
// planner program, FFTW_PATIENT from 65,536 points, kept in the same cache file), and the floor
// runs on those same plans, in the same layout (in place, or out of place where that was the
// faster), through the same buffer; each size waits for its own before it is timed. numpy's
// rfft of the same windowed block runs beside these in bench/compare.py.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/SpectrumAnalyzer.h"
#include "analysis/WisdomFile.h"

using namespace SignalAnalysis;
using namespace std::chrono_literals;

namespace {

const std::vector<std::int64_t> kSizes = {5000, 100000, 1000000, 1048576};

// The measured plan of n points, waited for.
std::shared_ptr<const RealFft> MeasuredPlan(std::size_t n) {
    auto fft = RealFft::OfLength(n);
    RealFft::WaitForMeasuredPlans(1200s);
    return fft;
}

// A 5 V sine with 16-bit-sized noise, not coherent, interleaved with a second entry.
std::vector<double> Block(std::size_t n) {
    std::vector<double> x(2 * n);
    std::mt19937_64 random(3);
    std::normal_distribution<double> noise(0.0, 3e-4);
    const double step = 2.0 * std::numbers::pi * 1000.37 / 100000.0;
    for (std::size_t k = 0; k < n; ++k) {
        x[2 * k] = 5.0 * std::sin(step * static_cast<double>(k)) + noise(random);
        x[2 * k + 1] = 1.0;
    }
    return x;
}

void BM_SpectrumAndFigures(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto window = static_cast<WindowKind>(state.range(1));
    const std::vector<double> block = Block(n);
    const SpectrumRequest request{{block.data(), n, 2}, 100000.0, 10.0, window};
    const auto fft = MeasuredPlan(n);
    SpectrumAnalyzer analyzer;
    if (!analyzer.Analyze(request).figures.Valid()) {
        state.SkipWithError("no figures");
        return;
    }
    for (auto _ : state) {
        const SpectrumResult& r = analyzer.Analyze(request);
        benchmark::DoNotOptimize(r.figures.enobBits);
        benchmark::DoNotOptimize(r.dbfs.data());
    }
    state.counters["measured_plan"] = fft->Measured() ? 1 : 0;
    state.counters["out_of_place"] = fft->OutOfPlace() ? 1 : 0;
    state.SetLabel(std::string(WindowName(window)));
}

// The least the spectrum must do: the window times the entry's samples, the transform, and
// each bin's power, on the same measured plan.
class Floor {
  public:
    Floor(const std::vector<double>& block, std::size_t n)
        : block_(block),
          window_(WindowCoefficients(WindowKind::BlackmanHarris, n)),
          fft_(MeasuredPlan(n)),
          buffer_(n),
          power_(n / 2 + 1) {}

    void Run() {
        const std::size_t n = window_.size();
        double* in = buffer_.Data();
        for (std::size_t k = 0; k < n; ++k) {
            in[k] = block_[2 * k] * window_[k];
        }
        fft_->Execute(buffer_);
        const std::complex<double>* z = buffer_.Bins().data();
        for (std::size_t k = 0; k < power_.size(); ++k) {
            power_[k] = z[k].real() * z[k].real() + z[k].imag() * z[k].imag();
        }
        benchmark::DoNotOptimize(power_.data());
    }
    bool Measured() const { return fft_->Measured(); }
    bool OutOfPlace() const { return fft_->OutOfPlace(); }

  private:
    const std::vector<double>& block_;
    std::vector<double> window_;
    std::shared_ptr<const RealFft> fft_;
    FftBuffer buffer_;
    std::vector<double> power_;
};

void BM_WindowTransformPower(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> block = Block(n);
    Floor floor(block, n);
    for (auto _ : state) {
        floor.Run();
    }
    state.counters["measured_plan"] = floor.Measured() ? 1 : 0;
    state.counters["out_of_place"] = floor.OutOfPlace() ? 1 : 0;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// The whole and its floor in turn, the order swapped each time, each timed on its own: a busy
// spell of the shared machine slows both of a pair, so the median of the pairs' ratios holds
// where figures of separate runs swing. The iteration's time is the pair's.
void BM_SpectrumBesideFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::vector<double> block = Block(n);
    const SpectrumRequest request{{block.data(), n, 2}, 100000.0, 10.0, WindowKind::BlackmanHarris};
    Floor floor(block, n);
    SpectrumAnalyzer analyzer;
    std::vector<double> whole;
    std::vector<double> least;
    std::vector<double> ratios;
    bool floorFirst = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        Clock::time_point middle;
        if (floorFirst) {
            floor.Run();
            middle = Clock::now();
            benchmark::DoNotOptimize(analyzer.Analyze(request).figures.enobBits);
        } else {
            benchmark::DoNotOptimize(analyzer.Analyze(request).figures.enobBits);
            middle = Clock::now();
            floor.Run();
        }
        const auto end = Clock::now();
        const double first = std::chrono::duration<double, std::micro>(middle - start).count();
        const double second = std::chrono::duration<double, std::micro>(end - middle).count();
        whole.push_back(floorFirst ? second : first);
        least.push_back(floorFirst ? first : second);
        ratios.push_back(whole.back() / least.back());
        floorFirst = !floorFirst;
        state.SetIterationTime((first + second) * 1e-6);
    }
    state.counters["whole_us"] = Median(whole);
    state.counters["floor_us"] = Median(least);
    state.counters["ratio"] = Median(ratios);
    state.counters["measured_plan"] = floor.Measured() ? 1 : 0;
    state.counters["out_of_place"] = floor.OutOfPlace() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RealFft::UseMeasuredPlans({NULBASE_FFT_PLANNER, DefaultWisdomFile()});
    for (const std::int64_t n : kSizes) {
        for (const WindowKind w : {WindowKind::BlackmanHarris, WindowKind::Rectangular}) {
            benchmark::RegisterBenchmark("BM_SpectrumAndFigures", BM_SpectrumAndFigures)
                ->Args({n, static_cast<int>(w)})
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark("BM_WindowTransformPower", BM_WindowTransformPower)
            ->Arg(n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_SpectrumBesideFloor", BM_SpectrumBesideFloor)
            ->Arg(n)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
