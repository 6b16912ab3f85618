#include "analysis/ConverterFigures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/OrderedSum.h"
#include "analysis/WiderVectors.h"

namespace SignalAnalysis {

namespace {

struct Claim {
    std::size_t lo = 0;
    std::size_t hi = 0;  // inclusive
    int owner = 0;       // -1 DC, 1 fundamental, 2..9 that harmonic
};

constexpr double kRoundingFloor = 1e-24;  // -240 dB

double Db(double ratio) {
    return 10.0 * std::log10(ratio);
}

std::string Text(const char* format, auto... args) {
    char buf[200];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// A caution's text is put together piece by piece into the string the call before left, so its
// storage is reused, with the digits printf's "%zu", "%.1f" and "%+.1f" give: to_chars writes
// the same ones without printf's pass over the format. Cut where printf into 200 bytes cut.
void AppendCount(std::string& out, std::size_t count) {
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}
void AppendTenths(std::string& out, double x, bool plus) {
    char digits[400];  // the largest double in full, a point, a tenth and a sign
    char* p = digits;
    if (plus && !std::signbit(x)) {
        *p++ = '+';
    }
    p = std::to_chars(p, digits + sizeof digits, x, std::chars_format::fixed, 1).ptr;
    out.append(digits, p);
}
void CutAsPrintf(std::string& out) {
    if (out.size() > 199) {
        out.resize(199);
    }
}

// The DC, the fundamental and each measured harmonic: a fixed few, so kept off the heap.
class Claims {
  public:
    static constexpr std::size_t kMost = 2 + (LastHarmonic - FirstHarmonic + 1);

    void push_back(const Claim& c) { claims_[size_++] = c; }
    const Claim* begin() const { return claims_.data(); }
    const Claim* end() const { return claims_.data() + size_; }
    Claim* begin() { return claims_.data(); }
    Claim* end() { return claims_.data() + size_; }

    // Insertion, for a few: the runs are disjoint, so no two start together and any sort
    // gives this order.
    void SortByStart() {
        for (std::size_t i = 1; i < size_; ++i) {
            const Claim c = claims_[i];
            std::size_t j = i;
            for (; j > 0 && claims_[j - 1].lo > c.lo; --j) {
                claims_[j] = claims_[j - 1];
            }
            claims_[j] = c;
        }
    }

  private:
    std::array<Claim, kMost> claims_{};
    std::size_t size_ = 0;
};

class Bins {
  public:
    explicit Bins(const PowerSpectrum& s) : s_(s), last_(s.points / 2) {}

    std::size_t Last() const { return last_; }
    // DC and the bin at half the rate hold half a bin's share of white noise.
    double Weight(std::size_t k) const {
        return (k == 0 || (s_.points % 2 == 0 && k == last_)) ? 0.5 : 1.0;
    }
    double Sum(std::size_t lo, std::size_t hi) const {
        double sum = 0.0;
        for (std::size_t k = lo; k <= hi; ++k) {
            sum += s_.power[k];
        }
        return sum;
    }
    double Weights(std::size_t lo, std::size_t hi) const {
        double sum = 0.0;
        for (std::size_t k = lo; k <= hi; ++k) {
            sum += Weight(k);
        }
        return sum;
    }

  private:
    const PowerSpectrum& s_;
    std::size_t last_;
};

const Claim* ClaimOf(const Claims& claims, std::size_t k) {
    for (const Claim& c : claims) {
        if (k >= c.lo && k <= c.hi) {
            return &c;
        }
    }
    return nullptr;
}

// The bins within `half` of `centre` that no earlier claim holds, as one run around the centre
// (which no claim holds).
Claim FreeRunAround(const Claims& claims, std::size_t centre, std::size_t half, std::size_t last,
                    int owner) {
    Claim run{centre > half ? centre - half : 0, std::min(last, centre + half), owner};
    for (const Claim& c : claims) {
        if (c.hi < centre && c.hi >= run.lo) {
            run.lo = c.hi + 1;
        }
        if (c.lo > centre && c.lo <= run.hi) {
            run.hi = c.lo - 1;
        }
    }
    return run;
}

// Bin of harmonic `order` of a tone at fractional bin `b0`, folded into 0 .. n/2.
double FoldedBin(int order, double b0, std::size_t n) {
    const double nd = static_cast<double>(n);
    const double x = static_cast<double>(order) * b0;
    // fmod by taking n away while it goes: each step exact below 2^53, where n, a whole number,
    // lies on x's grid; the library's fmod costs more than all the rest of a harmonic.
    double b = std::fabs(x);
    if (b <= 16.0 * nd) {
        while (b >= nd) {
            b -= nd;
        }
        b = std::copysign(b, x);
    } else {
        b = std::fmod(x, nd);
    }
    if (b > nd / 2.0) {
        b = nd - b;
    }
    return b;
}

struct CautionInputs {
    std::span<const double> power;
    const Claims& claims;
    Claim fundamental;
    std::size_t last;
    double perBin;          // mean noise power in one bin
    double noiseTotal;      // over the band
    double distortion;      // in the measured harmonics' bins
    double harmonicWeight;  // how many bins' share of noise they hold
    double worstSpur;       // in the worst spur's bins, harmonic or not
    double worstSpurWeight;
};

// The next caution, in the slot (and text storage) the call before left, if it left one.
Caution& NextCaution(ConverterFigures& f, std::size_t& used, CautionKind kind, double measureDb) {
    if (used == f.cautions.size()) {
        f.cautions.emplace_back();
    }
    Caution& c = f.cautions[used++];
    c.kind = kind;
    c.measureDb = measureDb;
    return c;
}

// The figures stay as they are defined; these say where they read something else. `f` may hold
// the cautions of a call before, which are replaced.
void AddCautions(ConverterFigures& f, const CautionInputs& in) {
    std::size_t used = 0;
    struct Trim {
        ConverterFigures& f;
        std::size_t& used;
        ~Trim() { f.cautions.resize(used); }
    } trim{f, used};
    if (!(in.perBin > 0.0)) {
        return;  // no noise at all: nothing hides in it, and no ratio to it
    }
    // The bins beside the tone's, as many again on each side, that no other claim holds: a
    // coherent tone leaves only noise there.
    double near = 0.0;
    std::size_t nearCount = 0;
    auto take = [&](std::size_t k) {
        if (ClaimOf(in.claims, k) == nullptr) {
            near += in.power[k];
            ++nearCount;
        }
    };
    for (std::size_t d = 1; d <= f.toneBins; ++d) {
        if (in.fundamental.hi + d <= in.last) {
            take(in.fundamental.hi + d);
        }
        if (in.fundamental.lo >= d) {
            take(in.fundamental.lo - d);
        }
    }
    if (nearCount > 0) {
        const double count = static_cast<double>(nearCount);
        const double overFloor = Db(near / count / in.perBin);
        const double leaked = near - count * in.perBin;
        if (overFloor >= LeakageThresholdDb && leaked >= LeakageShareOfNoise * in.noiseTotal) {
            std::string& t = NextCaution(f, used, CautionKind::ToneLeaks, overFloor).text;
            t.assign("the tone leaks out of its ");
            AppendCount(t, f.toneBins);
            t.append(" bins (the bins beside them stand ");
            AppendTenths(t, overFloor, false);
            t.append(
                " dB above the noise floor): it is not coherent for this window, and its "
                "leakage counts as noise and spurs");
            CutAsPrintf(t);
        }
    }
    if (in.harmonicWeight > 0.0) {
        const double over = Db(in.distortion / (in.perBin * in.harmonicWeight));
        if (!(over >= HarmonicsThresholdDb)) {
            std::string& t = NextCaution(f, used, CautionKind::HarmonicsInNoise, over).text;
            t.assign("THD reads the noise: the harmonics do not stand above it (their bins hold ");
            AppendTenths(t, over, true);
            t.append(" dB against the noise expected in them)");
            CutAsPrintf(t);
        }
    }
    if (in.worstSpurWeight > 0.0) {
        const double over = Db(in.worstSpur / (in.perBin * in.worstSpurWeight));
        if (!(over >= SpurThresholdDb)) {
            std::string& t = NextCaution(f, used, CautionKind::SpurInNoise, over).text;
            t.assign(
                "SFDR reads the noise: the worst spur does not stand above it (its bins hold ");
            AppendTenths(t, over, true);
            t.append(" dB against the noise expected in them)");
            CutAsPrintf(t);
        }
    }
}

}  // namespace

std::string ProblemText(FigureProblem problem, std::size_t samples) {
    switch (problem) {
        case FigureProblem::None:
            return {};
        case FigureProblem::TooShort:
            return Text("block too short: %zu samples, a spectrum needs at least %zu", samples,
                        MinimumSamples);
        case FigureProblem::TooLong:
            return Text("block too long: %zu samples, one transform takes at most %d", samples,
                        std::numeric_limits<int>::max());
        case FigureProblem::NoRate:
            return "no sample rate";
        case FigureProblem::NoFullScale:
            return "no full-scale range";
        case FigureProblem::NotFinite:
            return "a sample is not a finite number, or the block's power overflows";
        case FigureProblem::NoTone:
            return Text("no tone: nothing stands %.0f dB above the noise", ToneThresholdDb);
        case FigureProblem::ToneNearDc:
            return "tone too close to DC for the block";
        case FigureProblem::ToneNearHalfRate:
            return "tone too close to half the rate";
        case FigureProblem::NoNoiseBins:
            return "the tone and harmonic bins leave no bins for the noise";
    }
    return {};
}

namespace {

struct Peak {
    double power;
    std::size_t bin;
};

// The first of the largest bins lo .. end-1 that are larger than `above`, as one walk keeping the
// first bin larger than all before finds it (a bin that is no number is passed over); `above`
// itself when none is. Sixteen such walks side by side, each over every sixteenth bin, in two
// registers so neither waits on the other; then the largest of theirs, the first where they are
// equal; then the bins left over, which come after all of theirs.
NULBASE_WIDER_VECTORS
Peak FirstLargestAbove(const double* power, std::size_t lo, std::size_t end, Peak above) {
    constexpr std::size_t kLanes = 8;
    constexpr std::size_t kStep = 2 * kLanes;
    using Doubles = double __attribute__((vector_size(kLanes * sizeof(double))));
    using Indices = std::int64_t __attribute__((vector_size(kLanes * sizeof(std::int64_t))));
    if (end - lo < kStep) {  // not one step of the lanes: the walk itself
        for (std::size_t k = lo; k < end; ++k) {
            if (power[k] > above.power) {
                above = {power[k], k};
            }
        }
        return above;
    }
    Doubles best[2] = {Doubles{} + above.power, Doubles{} + above.power};
    Indices at[2] = {};
    Indices bin = Indices{0, 1, 2, 3, 4, 5, 6, 7} + static_cast<std::int64_t>(lo);
    std::size_t k = lo;
    for (; k + kStep <= end; k += kStep) {
        for (std::size_t half = 0; half < 2; ++half) {
            Doubles x;
            std::memcpy(&x, power + k + half * kLanes, sizeof x);
            const auto larger = x > best[half];
            best[half] = larger ? x : best[half];
            at[half] = larger ? bin + static_cast<std::int64_t>(half * kLanes) : at[half];
        }
        bin += static_cast<std::int64_t>(kStep);
    }
    Peak peak = above;
    bool found = false;
    for (std::size_t half = 0; half < 2; ++half) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            const double b = best[half][j];
            const auto i = static_cast<std::size_t>(at[half][j]);
            if (b > above.power &&
                (!found || b > peak.power || (b == peak.power && i < peak.bin))) {
                peak = {b, i};
                found = true;
            }
        }
    }
    for (; k < end; ++k) {
        if (power[k] > peak.power) {
            peak = {power[k], k};
        }
    }
    return peak;
}

}  // namespace

ConverterFigures FindFigures(const PowerSpectrum& s) {
    ConverterFigures f;
    FindFigures(s, f);
    return f;
}

void FindFigures(const PowerSpectrum& s, ConverterFigures& f) {
    {
        // Everything as new but the cautions' storage, which AddCautions reuses.
        std::vector<Caution> cautions = std::move(f.cautions);
        f = ConverterFigures{};
        f.cautions = std::move(cautions);
    }
    const std::size_t n = s.points;
    const std::size_t half = s.toneHalfWidth;
    f.toneBins = 2 * half + 1;
    auto fail = [&](FigureProblem problem, std::string why) {
        f.cautions.clear();
        f.problem = problem;
        f.why = std::move(why);
    };
    if (n < MinimumSamples || s.power.size() != n / 2 + 1) {
        return fail(FigureProblem::TooShort, ProblemText(FigureProblem::TooShort, n));
    }
    const Bins bins(s);
    const std::size_t last = bins.Last();
    if (last <= 2 * half + 1) {
        return fail(FigureProblem::TooShort, ProblemText(FigureProblem::TooShort, n));
    }

    // The fundamental: the largest bin above the DC bins.
    const std::span<const double> power = s.power;
    const std::size_t k0 =
        FirstLargestAbove(power.data(), half + 2, last + 1, {power[half + 1], half + 1}).bin;

    Claims claims;
    claims.push_back({0, half, -1});
    // Clipped here only for a tone refused below as too near DC or half the rate.
    const Claim fund{std::max(half + 1, k0 - std::min(k0, half)), std::min(last, k0 + half), 1};
    claims.push_back(fund);
    double pf = 0.0;
    double moment = 0.0;
    for (std::size_t k = fund.lo; k <= fund.hi; ++k) {
        pf += power[k];
        moment += static_cast<double>(k) * power[k];
    }
    const double centre = moment / pf;  // a fraction of a bin
    const double b0 = std::isfinite(centre) ? centre : static_cast<double>(k0);

    // Harmonics, each at its folded frequency.
    double distortion = 0.0;
    double harmonicWeight = 0.0;
    std::size_t worstHarmonic = 0;
    for (std::size_t i = 0; i < f.harmonics.size(); ++i) {
        Harmonic& h = f.harmonics[i];
        h.order = FirstHarmonic + static_cast<int>(i);
        const double b = FoldedBin(h.order, b0, n);
        h.frequencyHz = b * s.binHz;
        h.bin = std::min(last, static_cast<std::size_t>(std::llround(b)));
        h.dbc = -std::numeric_limits<double>::infinity();
        if (const Claim* c = ClaimOf(claims, h.bin)) {
            h.state = c->owner < 0    ? HarmonicState::InDc
                      : c->owner == 1 ? HarmonicState::InFundamental
                                      : HarmonicState::InHarmonic;
            continue;
        }
        const Claim run = FreeRunAround(claims, h.bin, half, last, h.order);
        claims.push_back(run);
        h.state = HarmonicState::Measured;
        h.power = bins.Sum(run.lo, run.hi);
        distortion += h.power;
        harmonicWeight += bins.Weights(run.lo, run.hi);
        if (h.power > f.harmonics[worstHarmonic].power) {
            worstHarmonic = i;
        }
    }

    // Noise: every bin nobody claimed; its largest bin is the spur that is no harmonic.
    Claims sorted = claims;
    sorted.SortByStart();
    std::size_t noiseCount = 0;
    // The sum keeps its order, bin by bin, so the figures keep their last bit (OrderedSum). The
    // spur that is no harmonic: the first of the largest noise bins (none below -1).
    Peak largestNoise{-1.0, 0};
    double noise = 0.0;
    // The values after a run's last whole block wait for the next run's first ones, to be added
    // as one block of sixteen with the claimed bins between left out.
    std::size_t waiting = 0;
    std::size_t waitingCount = 0;
    auto addNoise = [&](std::size_t lo, std::size_t end) {
        if (end <= lo) {
            return;
        }
        noiseCount += end - lo;
        std::size_t k = lo;
        if (waitingCount > 0) {
            if (waiting + 16 <= power.size()) {
                std::uint32_t take = (1U << waitingCount) - 1U;
                const std::size_t to = std::min(end, waiting + 16);
                for (std::size_t j = lo; j < to; ++j) {
                    take |= 1U << (j - waiting);
                }
                noise = OrderedSumOfSixteen(noise, power.data() + waiting, take);
                k = std::max(lo, to);
            } else {
                noise = OrderedSum(noise, power.data() + waiting, waitingCount);
            }
        }
        // The search for the spur in the bins in order too; in a long run a piece at a time, so
        // it reads what the sum just read from the cache.
        constexpr std::size_t kPiece = 4096;
        const std::size_t whole = k + (end - k) / 16 * 16;
        if (end - lo <= kPiece) {
            noise = OrderedSum(noise, power.data() + k, whole - k);
            largestNoise = FirstLargestAbove(power.data(), lo, end, largestNoise);
        } else {
            largestNoise = FirstLargestAbove(power.data(), lo, k, largestNoise);
            for (; k < whole; k += kPiece) {
                const std::size_t to = std::min(whole, k + kPiece);
                noise = OrderedSum(noise, power.data() + k, to - k);
                largestNoise = FirstLargestAbove(power.data(), k, to, largestNoise);
            }
            largestNoise = FirstLargestAbove(power.data(), whole, end, largestNoise);
        }
        waiting = whole;
        waitingCount = end - whole;
    };
    std::size_t next = 0;
    for (const Claim& c : sorted) {
        addNoise(next, std::max(next, c.lo));
        next = std::max(next, c.hi + 1);
    }
    addNoise(next, last + 1);
    noise = OrderedSum(noise, power.data() + waiting, waitingCount);
    const std::size_t spurBin = largestNoise.bin;
    // DC is always claimed; the bin at half the rate, if noise, holds half a bin's share.
    const double noiseWeight =
        static_cast<double>(noiseCount) - (n % 2 == 0 && next <= last ? 0.5 : 0.0);

    const double dc = bins.Sum(0, half);
    if (!std::isfinite(pf) || !std::isfinite(noise) || !std::isfinite(distortion) ||
        !std::isfinite(dc)) {
        return fail(FigureProblem::NotFinite, ProblemText(FigureProblem::NotFinite, n));
    }
    if (noiseCount == 0) {
        return fail(FigureProblem::NoNoiseBins, ProblemText(FigureProblem::NoNoiseBins, n));
    }
    const double perBin = noise / noiseWeight;

    // Does it stand out of the noise in as many bins? A block without a tone still shows the
    // transform's rounding, some 300 dB below the block's power.
    const double total = pf + noise + distortion + dc;
    if (!(pf > total * kRoundingFloor) || pf < perBin * static_cast<double>(fund.hi - fund.lo + 1) *
                                                   std::pow(10.0, ToneThresholdDb / 10.0)) {
        return fail(FigureProblem::NoTone, ProblemText(FigureProblem::NoTone, n));
    }
    const double peakHz = static_cast<double>(k0) * s.binHz;
    if (k0 <= 2 * half) {
        return fail(FigureProblem::ToneNearDc,
                    Text("tone at %.6g Hz too close to DC: the block needs at least %zu cycles "
                         "of it for this window",
                         peakHz, 2 * half + 1));
    }
    if (2 * (k0 + half) >= n) {
        return fail(FigureProblem::ToneNearHalfRate,
                    Text("tone at %.6g Hz too close to half the rate (%.6g Hz): its image "
                         "shares its bins",
                         peakHz, s.binHz * static_cast<double>(n) / 2.0));
    }

    f.fundamentalBin = k0;
    f.fundamentalHz = b0 * s.binHz;
    f.fundamentalVrms = std::sqrt(pf);
    f.fundamentalDbfs = Db(pf / s.fullScalePower);
    for (Harmonic& h : f.harmonics) {
        if (h.state == HarmonicState::Measured) {
            h.dbc = Db(h.power / pf);
        }
    }
    f.noiseBins = noiseCount;

    // The noise in the DC, tone and harmonic bins is taken as the mean of the rest.
    const double band = static_cast<double>(n) / 2.0;
    const double noiseTotal = perBin * band;
    const double noiseAndDistortion = perBin * (band - harmonicWeight) + distortion;
    f.noisePerBinDbfs = Db(perBin / s.fullScalePower);
    f.noiseTotalDbfs = Db(noiseTotal / s.fullScalePower);
    f.noiseVrms = std::sqrt(noiseTotal);
    f.snrDb = Db(pf / noiseTotal);
    f.sinadDb = Db(pf / noiseAndDistortion);
    f.thdDbc = Db(distortion / pf);
    f.enobBits = (f.sinadDb - 1.76) / 6.02;

    const Claim spurRun = FreeRunAround(claims, spurBin, half, last, 0);
    const double spur = bins.Sum(spurRun.lo, spurRun.hi);
    const Harmonic& worst = f.harmonics[worstHarmonic];
    double spurWeight = bins.Weights(spurRun.lo, spurRun.hi);
    if (worst.state == HarmonicState::Measured && worst.power >= spur) {
        f.sfdrDbc = Db(pf / worst.power);
        f.worstSpurHz = worst.frequencyHz;
        f.worstSpurHarmonic = worst.order;
        for (const Claim& c : claims) {
            if (c.owner == worst.order) {
                spurWeight = bins.Weights(c.lo, c.hi);
            }
        }
    } else {
        f.sfdrDbc = Db(pf / spur);
        f.worstSpurHz = static_cast<double>(spurBin) * s.binHz;
        f.worstSpurHarmonic = 0;
    }
    const double worstPower = f.worstSpurHarmonic > 0 ? worst.power : spur;
    AddCautions(f, {power, claims, fund, last, perBin, noiseTotal, distortion, harmonicWeight,
                    worstPower, spurWeight});
}

}  // namespace SignalAnalysis
