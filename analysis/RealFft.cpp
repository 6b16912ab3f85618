#include "analysis/RealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <climits>
#include <list>
#include <mutex>
#include <new>
#include <utility>

namespace SignalAnalysis {

struct RealFft::Plan {
    fftw_plan plan;
};

namespace {

// Guards every call into FFTW's planner, which keeps global state. Never destroyed, like the
// cache: a plan let go during the program's end still finds it.
std::mutex& PlannerLock() {
    static auto* lock = new std::mutex;
    return *lock;
}

std::size_t BufferDoubles(std::size_t n) {
    return 2 * (n / 2 + 1);
}

// The most recent lengths keep their plans; an operator stepping through sample counts does
// not pile up plans (a plan for 1,000,000 points holds megabytes of twiddle factors).
constexpr std::size_t kKeptLengths = 16;

struct Cache {
    std::mutex lock;
    std::list<std::shared_ptr<const RealFft>> recent;  // most recently used first
    std::uint64_t made = 0;
};

Cache& TheCache() {
    static auto* cache = new Cache;
    return *cache;
}

}  // namespace

FftBuffer::FftBuffer(std::size_t n) : n_(n) {
    data_ = fftw_alloc_real(BufferDoubles(n));
    if (data_ == nullptr) {
        throw std::bad_alloc();
    }
    std::fill_n(data_, BufferDoubles(n), 0.0);
}

FftBuffer::~FftBuffer() {
    fftw_free(data_);
}

FftBuffer::FftBuffer(FftBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), n_(std::exchange(other.n_, 0)) {}

FftBuffer& FftBuffer::operator=(FftBuffer&& other) noexcept {
    if (this != &other) {
        fftw_free(data_);
        data_ = std::exchange(other.data_, nullptr);
        n_ = std::exchange(other.n_, 0);
    }
    return *this;
}

std::span<const std::complex<double>> FftBuffer::Bins() const {
    // fftw_complex is double[2], laid out as std::complex<double>.
    return {reinterpret_cast<const std::complex<double>*>(data_), data_ ? n_ / 2 + 1 : 0};
}

std::shared_ptr<const RealFft> RealFft::OfLength(std::size_t n) {
    if (n < 2 || n > static_cast<std::size_t>(INT_MAX)) {
        return nullptr;
    }
    Cache& cache = TheCache();
    std::lock_guard cacheLock(cache.lock);
    auto found = std::find_if(cache.recent.begin(), cache.recent.end(),
                              [n](const auto& fft) { return fft->Length() == n; });
    if (found != cache.recent.end()) {
        cache.recent.splice(cache.recent.begin(), cache.recent, found);
        return cache.recent.front();
    }

    std::shared_ptr<const RealFft> fft;
    {
        std::lock_guard planLock(PlannerLock());
        // The planner wants arrays of the alignment later buffers have; FFTW_ESTIMATE does not
        // write to them.
        FftBuffer scratch(n);
        auto* out = reinterpret_cast<fftw_complex*>(scratch.Data());
        fftw_plan plan =
            fftw_plan_dft_r2c_1d(static_cast<int>(n), scratch.Data(), out, FFTW_ESTIMATE);
        if (plan == nullptr) {
            return nullptr;
        }
        fft = std::make_shared<const RealFft>(n, new Plan{plan});
        ++cache.made;
    }
    cache.recent.push_front(fft);
    if (cache.recent.size() > kKeptLengths) {
        cache.recent.pop_back();  // its users keep it alive until they let go
    }
    return fft;
}

RealFft::~RealFft() {
    std::lock_guard planLock(PlannerLock());
    fftw_destroy_plan(plan_->plan);
    delete plan_;
}

void RealFft::Execute(FftBuffer& buffer) const {
    if (buffer.Length() != n_) {
        return;
    }
    double* data = buffer.Data();
    fftw_execute_dft_r2c(plan_->plan, data, reinterpret_cast<fftw_complex*>(data));
}

std::uint64_t RealFft::PlansMade() {
    Cache& cache = TheCache();
    std::lock_guard cacheLock(cache.lock);
    return cache.made;
}

}  // namespace SignalAnalysis
