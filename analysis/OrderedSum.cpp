#include "analysis/OrderedSum.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "analysis/WiderVectors.h"

namespace SignalAnalysis {

namespace {

constexpr std::size_t kLanes = 8;
constexpr std::size_t kBlock = 2 * kLanes;
constexpr std::size_t kGroup = 4 * kBlock;

// The grid of the binade [2^e, 2^(e+1)) that holds s: its spacing, its inverse and its top,
// from s's exponent bits. Only for s from 2^-970 on, where spacing and inverse are normal; the
// top of the largest binade reads infinity.
struct Grid {
    double step;
    double toGrid;
    double top;

    explicit Grid(double s) {
        const std::uint64_t biased = std::bit_cast<std::uint64_t>(s) >> 52;
        step = std::bit_cast<double>((biased - 52) << 52);
        toGrid = std::bit_cast<double>((2098 - biased) << 52);
        top = std::bit_cast<double>((biased + 1) << 52);
    }
};

bool HasGrid(double s) {
    return s >= 0x1p-970 && s <= 0x1.fffffffffffffp1023;
}

// Values rounded each to the grid of spacing 1 / toGrid, in whole steps, added lane by lane into
// `sums`: adding 2^52 and taking it away again rounds to the nearest, halfway to even, in the
// default rounding mode. A negative value or one halfway between two steps adds infinity, which
// no binade holds; so does infinity, and no number stays one. Whole numbers add exactly in any
// order below 2^53 (above it the sum leaves the binade anyway), so the loops vectorise.
template <std::size_t kCount>
[[gnu::always_inline]] inline void AddSteps(const double* p, double toGrid,
                                            double (&sums)[kLanes]) {
    constexpr double kWhole = 0x1p52;
    for (std::size_t k = 0; k < kCount; k += kLanes) {
        for (std::size_t j = 0; j < kLanes; ++j) {
            const double q = p[k + j] * toGrid;
            const double r = (q + kWhole) - kWhole;
            const double d = q - r;  // exact: r is q's nearest whole number
            sums[j] += (q < 0.0) | (std::fabs(d) == 0.5) ? HUGE_VAL : r;
        }
    }
}

[[gnu::always_inline]] inline double LanesSum(const double (&sums)[kLanes]) {
    return ((sums[0] + sums[4]) + (sums[2] + sums[6])) +
           ((sums[1] + sums[5]) + (sums[3] + sums[7]));
}

template <std::size_t kCount>
[[gnu::always_inline]] inline double Steps(const double* p, double toGrid) {
    double sums[kLanes] = {};
    AddSteps<kCount>(p, toGrid, sums);
    return LanesSum(sums);
}

// s and the sum of steps are both on the grid, so below the top this addition is exact; false
// where the values leave the binade or cannot be taken so, s unchanged.
template <std::size_t kCount>
[[gnu::always_inline]] inline bool AddOnGrid(double& s, const double* p, const Grid& grid) {
    const double t = s + Steps<kCount>(p, grid.toGrid) * grid.step;
    if (!(t < grid.top)) {
        return false;
    }
    s = t;
    return true;
}

// The values not taken read -0.0, which adds nothing to any sum, in whole steps or not.
[[gnu::always_inline]] inline double TakenSteps(const double* p, std::uint32_t take,
                                                double toGrid) {
    double taken[kBlock];
    for (std::size_t j = 0; j < kBlock; ++j) {
        taken[j] = ((take >> j) & 1U) != 0 ? p[j] : -0.0;
    }
    return Steps<kBlock>(taken, toGrid);
}

}  // namespace

NULBASE_WIDER_VECTORS
double OrderedSumOfSixteen(double s, const double* p, std::uint32_t take) {
    static_assert(kBlock == 16);
    if (HasGrid(s)) {
        const Grid grid(s);
        const double t = s + TakenSteps(p, take, grid.toGrid) * grid.step;
        if (t < grid.top) {
            return t;
        }
    }
    for (std::size_t j = 0; j < kBlock; ++j) {
        if (((take >> j) & 1U) != 0) {
            s += p[j];
        }
    }
    return s;
}

NULBASE_WIDER_VECTORS
double OrderedSum(double s, const double* p, std::size_t n) {
    std::size_t k = 0;
    while (n - k >= kBlock) {
        if (HasGrid(s)) {
            const Grid grid(s);
            // A group at once while it stays on the grid; else its blocks one by one, and a block
            // that leaves it value by value below.
            while (n - k >= kGroup && AddOnGrid<kGroup>(s, p + k, grid)) {
                k += kGroup;
            }
            while (n - k >= kBlock && AddOnGrid<kBlock>(s, p + k, grid)) {
                k += kBlock;
            }
            if (n - k < kBlock) {
                break;
            }
        }
        for (std::size_t j = 0; j < kBlock; ++j) {
            s += p[k + j];
        }
        k += kBlock;
    }
    for (; k < n; ++k) {
        s += p[k];
    }
    return s;
}

}  // namespace SignalAnalysis
