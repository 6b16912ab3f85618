#pragma once
// Real-to-complex transforms on FFTW, one plan per length, made once and kept.
//
// FFTW's planner (making and destroying plans, reading and writing wisdom) is not thread-safe;
// executing a plan is. Every call into the planner is made here under one lock, so analyzers on
// different threads may share plans, each transforming its own buffer.
//
// A new length is planned at once with FFTW_ESTIMATE, since it is asked for inside the
// acquisition's BufferReady. A measured plan (MeasuredPlanFlags) runs up to twice as fast but
// takes from half a second (5,000 points) to some forty (1,000,000) to make, holding the
// planner all that time; so, once UseMeasuredPlans is called, it is made in a process of its
// own (nulbase-fft-planner), its wisdom taken in here under the lock in a few milliseconds,
// checked against the estimated plan's transform and put in its place. The wisdom is kept in a
// file, so the next start measures nothing.
//
// The estimated plan transforms in place. From OutOfPlaceFromPoints on a second measured plan
// is made that writes the bins to an array apart from the input: which of the two is faster
// differs from length to length (a tenth either way at 65,536 to 2^20 points here), so the
// two are timed against each other and the one out of place replaces the one in place only
// where it is clearly the faster. FFTW_PATIENT takes some minutes over it at a million points.

#include <atomic>
#include <chrono>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "analysis/WisdomFile.h"

namespace SignalAnalysis {

// Room for a transform of n real samples: n reals in, n/2 + 1 complex values out, in place;
// and, made the first time an out-of-place plan runs on it, an array of n/2 + 1 complex values
// apart for that plan's bins (n + 2 more doubles). Aligned as FFTW wants.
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
    // The transform's input. An out-of-place plan may leave anything in it.
    std::span<double> Samples() { return {data_, n_}; }
    // Where the last transform put its bins: over the input, or in the array apart.
    std::span<const std::complex<double>> Bins() const;
    double* Data() { return data_; }
    // The array apart, made on first use.
    std::complex<double>* BinsApart();
    void SetBinsApart(bool apart) { binsApart_ = apart; }

  private:
    double* data_ = nullptr;
    std::complex<double>* apart_ = nullptr;
    std::size_t n_ = 0;
    bool binsApart_ = false;
};

struct MeasuredPlanSettings {
    std::string planner;     // the nulbase-fft-planner program
    std::string wisdomFile;  // where measured plans are kept between starts; empty: nowhere
    // From this many points on a measured plan is also made out of place, and replaces the
    // one in place where it is clearly the faster.
    std::size_t outOfPlaceFrom = OutOfPlaceFromPoints;
    // Out of place there whether faster or not: for tests, whose lengths are too short to tell.
    bool alwaysOutOfPlace = false;
};

class RealFft {
  public:
    // The transform of n points (2 to INT32_MAX), shared by everyone asking for n.
    static std::shared_ptr<const RealFft> OfLength(std::size_t n);

    std::size_t Length() const { return n_; }
    // Unnormalised forward transform of buffer.Samples() into buffer.Bins(): in place, or
    // into the buffer's array apart once OutOfPlace(). `buffer` must be of this length.
    void Execute(FftBuffer& buffer) const;

    // Plans made since the program started: a length asked for again is not planned again.
    static std::uint64_t PlansMade();

    // From now on every length, those already asked for too, has a measured plan made for it
    // off the caller's thread, which replaces its estimated plan when it is ready. The first
    // call's settings hold.
    static void UseMeasuredPlans(const MeasuredPlanSettings& settings);
    // Waits until every length asked for so far has its measured plan, or has been given up
    // (no planner, a plan that did not check out); false when `limit` passed first.
    static bool WaitForMeasuredPlans(std::chrono::milliseconds limit);
    // The FFTW this program runs on, as it names itself ("fftw-3.3.10-sse2-avx").
    static std::string FftwVersion();
    // True once the measured plan is in use.
    bool Measured() const;
    // True once a measured plan that writes its bins apart from the input is in use.
    bool OutOfPlace() const;

    struct Plan;
    RealFft(std::size_t n, Plan* plan) : n_(n), estimated_(plan), current_(plan) {}
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    // Puts a measured plan in use, by the measuring thread alone, while others may execute
    // the plan it replaces; every plan is kept until the transform goes. Returns `measured`.
    const Plan* Install(Plan* measured) const;

  private:
    std::size_t n_;
    Plan* estimated_;
    mutable std::vector<Plan*> measured_;  // at most the one in place and the one apart
    mutable std::atomic<Plan*> current_;
};

}  // namespace SignalAnalysis
