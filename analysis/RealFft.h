#pragma once
// Real-to-complex transforms on FFTW, one plan per length, made once and kept.
//
// FFTW's planner (making and destroying plans) is not thread-safe; executing a plan is. Every
// plan is made and destroyed here under one lock, so analyzers on different threads may share
// plans, each transforming its own buffer. Plans are made with FFTW_ESTIMATE: FFTW_MEASURE
// finds plans up to twice as fast but spends 0.2 s planning 5,000 points, 2 s for 100,000 and
// half a minute for 1,000,000 on the machines we measured, and a plan is made on the first
// block of a new length, inside the acquisition's BufferReady.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace SignalAnalysis {

// Room for an in-place transform of n real samples: n reals in, n/2 + 1 complex values out.
// Aligned as FFTW wants.
class FftBuffer {
  public:
    FftBuffer() = default;
    explicit FftBuffer(std::size_t n);
    ~FftBuffer();
    FftBuffer(FftBuffer&& other) noexcept;
    FftBuffer& operator=(FftBuffer&& other) noexcept;
    FftBuffer(const FftBuffer&) = delete;
    FftBuffer& operator=(const FftBuffer&) = delete;

    std::size_t Length() const { return n_; }
    std::span<double> Samples() { return {data_, n_}; }
    std::span<const std::complex<double>> Bins() const;
    double* Data() { return data_; }

  private:
    double* data_ = nullptr;
    std::size_t n_ = 0;
};

class RealFft {
  public:
    // The transform of n points (2 to INT32_MAX), shared by everyone asking for n.
    static std::shared_ptr<const RealFft> OfLength(std::size_t n);

    std::size_t Length() const { return n_; }
    // Unnormalised forward transform of buffer.Samples() into buffer.Bins(), in place.
    // `buffer` must be of this length.
    void Execute(FftBuffer& buffer) const;

    // Plans made since the program started: a length asked for again is not planned again.
    static std::uint64_t PlansMade();

    struct Plan;
    RealFft(std::size_t n, Plan* plan) : n_(n), plan_(plan) {}
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

  private:
    std::size_t n_;
    Plan* plan_;
};

}  // namespace SignalAnalysis
