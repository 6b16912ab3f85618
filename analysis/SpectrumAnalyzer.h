#pragma once
// The magnitude spectrum of one list entry's block in dBFS and the converter figures read
// from it. One analyzer keeps its window, buffer and transform for the last length it saw, so
// the next block of that length allocates and plans nothing. An analyzer serves one thread at a
// time; analyzers on different threads share plans safely. Where the measured plan transforms
// out of place (long lengths, RealFft.h), the buffer holds the bins apart from the windowed
// input: n + 2 doubles more.

#include <cstddef>
#include <memory>
#include <vector>

#include "analysis/ConverterFigures.h"
#include "analysis/RealFft.h"
#include "analysis/WindowFunction.h"

namespace SignalAnalysis {

// `count` samples starting at `first`, `stride` apart: one entry of a block whose list
// entries vary fastest.
struct SampleView {
    const double* first = nullptr;
    std::size_t count = 0;
    std::size_t stride = 1;
};

struct SpectrumRequest {
    SampleView samples;
    double sampleRate = 0.0;     // samples per second of this entry
    double fullScalePeak = 0.0;  // amplitude of a full-scale sine: half the range's span
    WindowKind window = WindowKind::BlackmanHarris;
};

struct SpectrumResult {
    // Bins 0 .. n/2, binHz apart. A full-scale sine's bin reads 0 dB whatever the window.
    // Good to 0.0001 dB, for the plot; the figures come from the power.
    std::vector<double> dbfs;
    // The same bins as mean-square power (V^2): the sum over them is the block's mean square.
    std::vector<double> power;
    double binHz = 0.0;
    ConverterFigures figures;
};

// dBFS of a bin with no power at all (or less than 1e-37 of a full-scale sine's).
inline constexpr double SilentDbfs = -370.0;

class SpectrumAnalyzer {
  public:
    // The result stays valid until the next call. On a problem found before the transform
    // (too short, no rate, ...) the spectrum is empty and the figures say why.
    const SpectrumResult& Analyze(const SpectrumRequest& request);

  private:
    void Prepare(std::size_t n, WindowKind kind);

    std::shared_ptr<const RealFft> fft_;
    FftBuffer buffer_;
    std::vector<double> window_;
    WindowKind windowKind_ = WindowKind::Rectangular;
    double windowSum_ = 0.0;
    double windowSquares_ = 0.0;
    SpectrumResult result_;
};

}  // namespace SignalAnalysis
