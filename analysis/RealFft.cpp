#include "analysis/RealFft.h"

#include <fcntl.h>
#include <fftw3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <list>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/WisdomFile.h"
#include "export/OutputFile.h"

extern char** environ;

namespace SignalAnalysis {

static_assert(PatientPlanFlags == FFTW_PATIENT && MeasurePlanFlags == FFTW_MEASURE &&
              DestroyInputFlag == FFTW_DESTROY_INPUT);

struct RealFft::Plan {
    fftw_plan plan;
    bool outOfPlace;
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

// The lengths waiting for their measured plan, and the thread that makes them. Never
// destroyed: the thread may still be waiting for a planner when the program ends.
struct Measuring {
    std::mutex lock;
    std::condition_variable changed;
    bool enabled = false;
    MeasuredPlanSettings settings;
    std::deque<std::weak_ptr<const RealFft>> waiting;
    int inHand = 0;  // waiting, plus the one being measured
};

Measuring& TheMeasuring() {
    static auto* measuring = new Measuring;
    return *measuring;
}

fftw_plan PlanOf(std::size_t n, unsigned flags, bool outOfPlace = false) {
    // The planner wants arrays of the alignment later buffers have; FFTW_MEASURE writes to
    // them, so they are never anyone's data.
    FftBuffer scratch(n);
    auto* out = outOfPlace ? reinterpret_cast<fftw_complex*>(scratch.BinsApart())
                           : reinterpret_cast<fftw_complex*>(scratch.Data());
    return fftw_plan_dft_r2c_1d(static_cast<int>(n), scratch.Data(), out, flags);
}

void ExecuteOn(const RealFft::Plan& plan, FftBuffer& buffer) {
    double* in = buffer.Data();
    auto* out = plan.outOfPlace ? reinterpret_cast<fftw_complex*>(buffer.BinsApart())
                                : reinterpret_cast<fftw_complex*>(in);
    fftw_execute_dft_r2c(plan.plan, in, out);
    buffer.SetBinsApart(plan.outOfPlace);
}

// Runs the planner program for n points; its standard output, or nothing when it failed.
std::string RunPlanner(const MeasuredPlanSettings& settings, std::size_t n, bool outOfPlace) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    // The planner needs none of the program's files (a recording's, the display's).
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const std::string length = std::to_string(n);
    std::string apart = "--out-of-place";
    std::vector<char*> argv{const_cast<char*>(settings.planner.c_str())};
    if (outOfPlace) {
        argv.push_back(apart.data());
    }
    argv.push_back(const_cast<char*>(length.c_str()));
    if (!settings.wisdomFile.empty()) {
        argv.push_back(const_cast<char*>(settings.wisdomFile.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, settings.planner.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return {};
    }
    // Its own wisdom and the file's: more than twice the file's limit is no planner's output.
    std::string out;
    char piece[1 << 16];
    bool tooLong = false;
    for (;;) {
        const ssize_t got = read(pipeEnds[0], piece, sizeof piece);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        out.append(piece, static_cast<std::size_t>(got));
        if (out.size() > 2 * WisdomFileLimit) {
            tooLong = true;
            kill(child, SIGKILL);
            break;
        }
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (tooLong || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {};
    }
    return out;
}

// The measured plan's transform of a random block against the estimated plan's: the same to
// rounding, or the plan is not used.
bool SameTransform(const RealFft::Plan& estimated, const RealFft::Plan& measured, std::size_t n) {
    FftBuffer a(n);
    FftBuffer b(n);
    std::mt19937_64 random(n);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (std::size_t k = 0; k < n; ++k) {
        a.Data()[k] = b.Data()[k] = uniform(random);
    }
    ExecuteOn(estimated, a);
    ExecuteOn(measured, b);
    const auto x = a.Bins();
    const auto y = b.Bins();
    double largest = 0.0;
    double difference = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        largest = std::max(largest, std::abs(x[k]));
        difference = std::max(difference, std::abs(x[k] - y[k]));
    }
    // Both are within a few units of the last place times log n of the true transform.
    return std::isfinite(difference) && difference <= 1e-9 * largest;
}

void SaveWisdom(const std::string& path) {
    std::string wisdom;
    {
        std::lock_guard planLock(PlannerLock());
        char* text = fftw_export_wisdom_to_string();
        if (text == nullptr) {
            return;
        }
        wisdom = text;
        std::free(text);
    }
    const std::string file = WisdomFileText(wisdom, fftw_version);
    if (file.size() > WisdomFileLimit) {
        return;  // the next start would not read it
    }
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        // The cache's folders are the user's alone.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    DataExport::OutputFile out;
    if (out.OpenReplacing(path) && out.Write(file)) {
        out.Commit();
    } else {
        out.Discard();
    }
}

// The measured plan of n points in one layout, from wisdom taken in before or from the
// planner's; nothing when there is none or it does not give the estimated plan's transform.
fftw_plan MeasuredPlanOf(std::size_t n, bool outOfPlace, fftw_plan estimated,
                         const MeasuredPlanSettings& settings, bool& learned) {
    const auto wisdomOnly =
        (outOfPlace ? OutOfPlacePlanFlags(n) : MeasuredPlanFlags(n)) | FFTW_WISDOM_ONLY;
    fftw_plan measured = nullptr;
    {
        std::lock_guard planLock(PlannerLock());
        measured = PlanOf(n, wisdomOnly, outOfPlace);
    }
    if (measured == nullptr) {
        const std::string wisdom = RunPlanner(settings, n, outOfPlace);
        if (!wisdom.empty()) {
            std::lock_guard planLock(PlannerLock());
            if (fftw_import_wisdom_from_string(wisdom.c_str()) != 0) {
                learned = true;
                measured = PlanOf(n, wisdomOnly, outOfPlace);
            }
        }
    }
    if (measured != nullptr && !SameTransform({estimated, false}, {measured, outOfPlace}, n)) {
        std::lock_guard planLock(PlannerLock());
        fftw_destroy_plan(measured);
        measured = nullptr;
    }
    return measured;
}

// Whether the out-of-place plan is clearly the faster: it costs each analyzer an array more,
// and which layout wins depends on the length and on the plans the planner happened to find
// (either way by a tenth here). The fastest of many runs of each, taken in turn, each on an
// input just written, as the analyzer's window leaves it.
bool OutOfPlaceFaster(const RealFft::Plan& inPlace, const RealFft::Plan& outOfPlace,
                      std::size_t n) {
    using Clock = std::chrono::steady_clock;
    FftBuffer a(n);
    FftBuffer b(n);
    std::vector<double> x(n);
    std::mt19937_64 random(n);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (double& v : x) {
        v = uniform(random);
    }
    auto fastest = [&x](const RealFft::Plan& plan, FftBuffer& buffer, Clock::duration& best) {
        std::copy(x.begin(), x.end(), buffer.Data());
        const auto start = Clock::now();
        ExecuteOn(plan, buffer);
        best = std::min(best, Clock::now() - start);
    };
    Clock::duration inPlaceBest = Clock::duration::max();
    Clock::duration outOfPlaceBest = Clock::duration::max();
    const auto until = Clock::now() + std::chrono::milliseconds(50);
    for (int round = 0; round < 1000 && (round < 15 || Clock::now() < until); ++round) {
        if (round % 2 == 0) {
            fastest(inPlace, a, inPlaceBest);
            fastest(outOfPlace, b, outOfPlaceBest);
        } else {
            fastest(outOfPlace, b, outOfPlaceBest);
            fastest(inPlace, a, inPlaceBest);
        }
    }
    return outOfPlaceBest.count() * 100 < inPlaceBest.count() * 98;
}

void KeepWisdom(bool& learned, const MeasuredPlanSettings& settings) {
    if (learned && !settings.wisdomFile.empty()) {
        SaveWisdom(settings.wisdomFile);
    }
    learned = false;
}

// The measured plan in place first, which is quick to make; then, for long lengths, the one out
// of place, which takes FFTW some minutes, and replaces it only where it is the faster. Each
// plan's wisdom is kept as soon as it is made, so a program ended meanwhile loses no minutes.
void Measure(const std::shared_ptr<const RealFft>& fft, const MeasuredPlanSettings& settings) {
    const std::size_t n = fft->Length();
    fftw_plan estimated = nullptr;
    {
        // The estimated plan to check against is made before any new wisdom is taken in,
        // which it would otherwise use.
        std::lock_guard planLock(PlannerLock());
        estimated = PlanOf(n, FFTW_ESTIMATE);
    }
    if (estimated == nullptr) {
        return;
    }
    bool learned = false;
    const bool apartToo = n >= settings.outOfPlaceFrom;
    const RealFft::Plan* inPlace = nullptr;
    if (!(apartToo && settings.alwaysOutOfPlace)) {
        if (fftw_plan plan = MeasuredPlanOf(n, false, estimated, settings, learned)) {
            inPlace = fft->Install(new RealFft::Plan{plan, false});
        }
        KeepWisdom(learned, settings);
    }
    if (apartToo) {
        if (fftw_plan plan = MeasuredPlanOf(n, true, estimated, settings, learned)) {
            auto* outOfPlace = new RealFft::Plan{plan, true};
            if (inPlace == nullptr || OutOfPlaceFaster(*inPlace, *outOfPlace, n)) {
                fft->Install(outOfPlace);
            } else {
                std::lock_guard planLock(PlannerLock());
                fftw_destroy_plan(plan);
                delete outOfPlace;
            }
        }
        KeepWisdom(learned, settings);
    }
    std::lock_guard planLock(PlannerLock());
    fftw_destroy_plan(estimated);
}

void MeasureAll() {
    Measuring& m = TheMeasuring();
    std::unique_lock lock(m.lock);
    for (;;) {
        m.changed.wait(lock, [&m] { return !m.waiting.empty(); });
        const std::shared_ptr<const RealFft> fft = m.waiting.front().lock();
        m.waiting.pop_front();
        const MeasuredPlanSettings settings = m.settings;
        lock.unlock();
        if (fft) {
            Measure(fft, settings);
        }
        lock.lock();
        --m.inHand;
        m.changed.notify_all();
    }
}

void AskForMeasuredPlan(const std::shared_ptr<const RealFft>& fft) {
    Measuring& m = TheMeasuring();
    std::lock_guard lock(m.lock);
    if (!m.enabled) {
        return;
    }
    m.waiting.push_back(fft);
    ++m.inHand;
    m.changed.notify_all();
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
    fftw_free(apart_);
}

FftBuffer::FftBuffer(FftBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      apart_(std::exchange(other.apart_, nullptr)),
      n_(std::exchange(other.n_, 0)),
      binsApart_(std::exchange(other.binsApart_, false)) {}

FftBuffer& FftBuffer::operator=(FftBuffer&& other) noexcept {
    if (this != &other) {
        fftw_free(data_);
        fftw_free(apart_);
        data_ = std::exchange(other.data_, nullptr);
        apart_ = std::exchange(other.apart_, nullptr);
        n_ = std::exchange(other.n_, 0);
        binsApart_ = std::exchange(other.binsApart_, false);
    }
    return *this;
}

std::complex<double>* FftBuffer::BinsApart() {
    if (apart_ == nullptr && data_ != nullptr) {
        // fftw_complex is double[2], laid out as std::complex<double>.
        apart_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(n_ / 2 + 1));
        if (apart_ == nullptr) {
            throw std::bad_alloc();
        }
        std::fill_n(apart_, n_ / 2 + 1, std::complex<double>{});
    }
    return apart_;
}

std::span<const std::complex<double>> FftBuffer::Bins() const {
    if (data_ == nullptr) {
        return {};
    }
    if (binsApart_) {
        return {apart_, n_ / 2 + 1};
    }
    return {reinterpret_cast<const std::complex<double>*>(data_), n_ / 2 + 1};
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
        fftw_plan plan = PlanOf(n, FFTW_ESTIMATE);
        if (plan == nullptr) {
            return nullptr;
        }
        fft = std::make_shared<const RealFft>(n, new Plan{plan, false});
        ++cache.made;
    }
    cache.recent.push_front(fft);
    if (cache.recent.size() > kKeptLengths) {
        cache.recent.pop_back();  // its users keep it alive until they let go
    }
    AskForMeasuredPlan(fft);
    return fft;
}

RealFft::~RealFft() {
    std::lock_guard planLock(PlannerLock());
    fftw_destroy_plan(estimated_->plan);
    delete estimated_;
    for (Plan* measured : measured_) {
        fftw_destroy_plan(measured->plan);
        delete measured;
    }
}

const RealFft::Plan* RealFft::Install(Plan* measured) const {
    measured_.push_back(measured);
    current_.store(measured, std::memory_order_release);
    return measured;
}

std::string RealFft::FftwVersion() {
    return fftw_version;
}

bool RealFft::Measured() const {
    return current_.load(std::memory_order_acquire) != estimated_;
}

bool RealFft::OutOfPlace() const {
    return current_.load(std::memory_order_acquire)->outOfPlace;
}

void RealFft::Execute(FftBuffer& buffer) const {
    if (buffer.Length() != n_) {
        return;
    }
    ExecuteOn(*current_.load(std::memory_order_acquire), buffer);
}

void RealFft::UseMeasuredPlans(const MeasuredPlanSettings& settings) {
    // The cache's lock first, as OfLength takes them: a length it makes meanwhile is asked for
    // once, here or there.
    Cache& cache = TheCache();
    std::lock_guard cacheLock(cache.lock);
    Measuring& m = TheMeasuring();
    std::lock_guard lock(m.lock);
    if (m.enabled) {
        return;
    }
    m.enabled = true;
    m.settings = settings;
    for (const auto& fft : cache.recent) {
        m.waiting.push_back(fft);
        ++m.inHand;
    }
    std::thread(MeasureAll).detach();
}

bool RealFft::WaitForMeasuredPlans(std::chrono::milliseconds limit) {
    Measuring& m = TheMeasuring();
    std::unique_lock lock(m.lock);
    return m.changed.wait_for(lock, limit, [&m] { return m.inHand == 0; });
}

std::uint64_t RealFft::PlansMade() {
    Cache& cache = TheCache();
    std::lock_guard cacheLock(cache.lock);
    return cache.made;
}

}  // namespace SignalAnalysis
