#include "analysis/SpectrumAnalyzer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>

#include "analysis/WiderVectors.h"

namespace SignalAnalysis {

namespace {

constexpr double kDbPerOctave = 3.0102999566398120;  // 10 log10(2)

// 10 log10(x) to within 0.0001 dB, for the plot: a million bins through the library's log take
// longer than the transform's own passes. Single precision, so the loop vectorises: the
// mantissa, centred on 1, goes through the series of atanh; positive values below the
// smallest normal single read SilentDbfs, values beyond the largest about +383 dB, and so does
// not-a-number of either sign (whose sign depends on which of the loop's paths made it).
inline float PlotDb(double x) {
    constexpr std::int32_t kSmallest = std::bit_cast<std::int32_t>(1e-37f);
    constexpr std::int32_t kLargest = 0x7F000000;
    constexpr std::int32_t kInfinity = 0x7F800000;
    constexpr std::int32_t kSqrtHalf = 0x3F3504F3;
    std::int32_t bits = std::bit_cast<std::int32_t>(static_cast<float>(x));
    // All ones for not-a-number: its magnitude lies above infinity's. Arithmetic, not a choice,
    // which would keep the loop from vectorising.
    const std::int32_t noNumber = (kInfinity - (bits & 0x7FFFFFFF)) >> 31;
    bits = (bits & ~noNumber) | (kLargest & noNumber);
    bits = bits < kSmallest ? kSmallest : bits;  // also zero and negative zero
    bits = bits > kLargest ? kLargest : bits;    // also infinity
    const std::int32_t octaves = (bits - kSqrtHalf) >> 23;
    const float m = std::bit_cast<float>(bits - octaves * (1 << 23));  // sqrt(1/2) .. sqrt(2)
    const float t = (m - 1.0f) / (m + 1.0f);
    const float t2 = t * t;
    const float ln = 2.0f * t * (1.0f + t2 * (1.0f / 3 + t2 * (1.0f / 5 + t2 * (1.0f / 7))));
    return static_cast<float>(kDbPerOctave) * static_cast<float>(octaves) +
           4.342944819f * ln;  // 10 / ln(10)
}

// A stride known here lets the loop read whole vectors and pick the entry's samples out of
// them; a stride known only at run time reads sample by sample.
template <std::size_t kStride>
[[gnu::always_inline]] inline void WindowedBy(double* in, const double* x, const double* window,
                                              std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
        in[k] = x[k * kStride] * window[k];
    }
}

NULBASE_WIDER_VECTORS
void Windowed(double* in, const double* x, std::size_t stride, const double* window,
              std::size_t n) {
    switch (stride) {
        case 1:
            return WindowedBy<1>(in, x, window, n);
        case 2:
            return WindowedBy<2>(in, x, window, n);
        case 3:
            return WindowedBy<3>(in, x, window, n);
        case 4:
            return WindowedBy<4>(in, x, window, n);
        default:
            for (std::size_t k = 0; k < n; ++k) {
                in[k] = x[k * stride] * window[k];
            }
    }
}

// Each bin's power for the figures and its dB for the plot, in one pass over the bins.
NULBASE_WIDER_VECTORS
void PowerAndDbOf(const std::complex<double>* z, std::size_t bins, double powerScale,
                  double dbScale, double* power, double* dbfs) {
    for (std::size_t k = 0; k < bins; ++k) {
        const double m = z[k].real() * z[k].real() + z[k].imag() * z[k].imag();
        power[k] = m * powerScale;
        dbfs[k] = PlotDb(m * dbScale);
    }
}

}  // namespace

void SpectrumAnalyzer::Prepare(std::size_t n, WindowKind kind) {
    if (!fft_ || fft_->Length() != n) {
        fft_ = RealFft::OfLength(n);
        buffer_ = FftBuffer(n);
        window_.clear();
    }
    if (window_.size() != n || windowKind_ != kind) {
        window_ = WindowCoefficients(kind, n);
        windowKind_ = kind;
        windowSum_ = 0.0;
        windowSquares_ = 0.0;
        for (double w : window_) {
            windowSum_ += w;
            windowSquares_ += w * w;
        }
    }
}

const SpectrumResult& SpectrumAnalyzer::Analyze(const SpectrumRequest& request) {
    SpectrumResult& r = result_;
    const std::size_t n = request.samples.count;
    auto refuse = [&](FigureProblem problem) -> const SpectrumResult& {
        r.dbfs.clear();
        r.power.clear();
        r.binHz = 0.0;
        r.figures = ConverterFigures{};
        r.figures.toneBins = ToneBins(request.window);
        r.figures.problem = problem;
        r.figures.why = ProblemText(problem, n);
        return r;
    };
    if (n < MinimumSamples || request.samples.first == nullptr) {
        return refuse(FigureProblem::TooShort);
    }
    if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return refuse(FigureProblem::TooLong);
    }
    if (!(request.sampleRate > 0.0) || !std::isfinite(request.sampleRate)) {
        return refuse(FigureProblem::NoRate);
    }
    if (!(request.fullScalePeak > 0.0) || !std::isfinite(request.fullScalePeak)) {
        return refuse(FigureProblem::NoFullScale);
    }
    Prepare(n, request.window);
    if (!fft_) {
        return refuse(FigureProblem::TooLong);
    }

    Windowed(buffer_.Data(), request.samples.first, request.samples.stride, window_.data(), n);
    fft_->Execute(buffer_);

    // A tone of amplitude A in bin k has |X| = A * sum(w) / 2; white noise of mean square s
    // has a mean |X|^2 of s * sum(w^2) per bin of the two-sided transform.
    const std::size_t bins = n / 2 + 1;
    const double nd = static_cast<double>(n);
    const double powerScale = 2.0 / (nd * windowSquares_);
    const double amplitudeScale = 2.0 / (windowSum_ * request.fullScalePeak);
    const double dbScale = amplitudeScale * amplitudeScale;
    r.binHz = request.sampleRate / nd;
    r.power.resize(bins);
    r.dbfs.resize(bins);
    const std::complex<double>* spectrum = buffer_.Bins().data();
    PowerAndDbOf(spectrum, bins, powerScale, dbScale, r.power.data(), r.dbfs.data());
    // DC, and half the rate when n is even, have no mirror image to share with.
    r.power[0] *= 0.5;
    if (n % 2 == 0) {
        r.power[bins - 1] *= 0.5;
    }

    const double fullScale = request.fullScalePeak;
    FindFigures(PowerSpectrum{r.power, n, r.binHz, fullScale * fullScale / 2.0,
                              ToneHalfWidth(request.window)},
                r.figures);
    auto halveDb = [&](std::size_t k) {
        r.dbfs[k] = std::max(r.dbfs[k] - 2.0 * kDbPerOctave, double{SilentDbfs});
    };
    halveDb(0);
    if (n % 2 == 0) {
        halveDb(bins - 1);
    }
    return r;
}

}  // namespace SignalAnalysis
