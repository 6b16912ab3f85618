// Measured plans that write their bins apart from the input, on short lengths and FFTW_MEASURE
// (the long lengths that take them in the program are planned for minutes): the same bins as
// the estimated in-place plan gave, in the same buffer and in the analyzer that kept its own.
// The only test of this program that asks for measured plans: they would serve every length.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/SpectrumAnalyzer.h"

using namespace SignalAnalysis;
using namespace std::chrono_literals;

namespace {

std::vector<double> Block(std::size_t n) {
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = std::sin(0.37 * static_cast<double>(k * k % 101)) + 0.25;
    }
    return x;
}

std::vector<std::complex<double>> Transform(const RealFft& fft, FftBuffer& buffer,
                                            const std::vector<double>& x) {
    std::copy(x.begin(), x.end(), buffer.Samples().begin());
    fft.Execute(buffer);
    const auto bins = buffer.Bins();
    return {bins.begin(), bins.end()};
}

// Within what the program asks of a measured plan before it replaces the estimated one.
template <typename Values>
void ExpectSameToRounding(const Values& estimated, const Values& measured, std::size_t n) {
    ASSERT_EQ(measured.size(), estimated.size()) << n;
    double largest = 0.0;
    double difference = 0.0;
    for (std::size_t k = 0; k < estimated.size(); ++k) {
        largest = std::max(largest, std::abs(estimated[k]));
        difference = std::max(difference, std::abs(estimated[k] - measured[k]));
    }
    EXPECT_GT(largest, 0.0) << n;
    EXPECT_LE(difference, 1e-9 * largest) << n;
}

TEST(OutOfPlacePlans, GiveTheEstimatedPlansBins) {
    // Even with a power of two in it, a prime, and a short power of two.
    const std::size_t lengths[] = {1000, 4093, 64};
    struct Length {
        std::shared_ptr<const RealFft> fft;
        FftBuffer buffer;
        std::vector<double> x;
        std::vector<std::complex<double>> estimated;
        SpectrumAnalyzer analyzer;
        std::vector<double> power;
        std::vector<double> dbfs;
    };
    std::vector<Length> all(std::size(lengths));
    for (std::size_t i = 0; i < all.size(); ++i) {
        Length& l = all[i];
        const std::size_t n = lengths[i];
        l.fft = RealFft::OfLength(n);
        ASSERT_TRUE(l.fft);
        ASSERT_FALSE(l.fft->Measured());
        l.buffer = FftBuffer(n);
        l.x = Block(n);
        l.estimated = Transform(*l.fft, l.buffer, l.x);
        const SpectrumResult& r = l.analyzer.Analyze({{l.x.data(), n, 1}, 1000.0, 2.0});
        ASSERT_EQ(r.power.size(), n / 2 + 1);
        l.power = r.power;
        l.dbfs = r.dbfs;
    }

    // Every length is out of place; those asked for before are measured too.
    RealFft::UseMeasuredPlans({NULBASE_FFT_PLANNER, "", 2, true});
    ASSERT_TRUE(RealFft::WaitForMeasuredPlans(60s));
    for (Length& l : all) {
        const std::size_t n = l.fft->Length();
        ASSERT_TRUE(l.fft->Measured()) << n;
        EXPECT_TRUE(l.fft->OutOfPlace()) << n;
        // The buffer that held the in-place bins now has them apart from the input.
        const auto measured = Transform(*l.fft, l.buffer, l.x);
        EXPECT_NE(static_cast<const void*>(l.buffer.Bins().data()),
                  static_cast<const void*>(l.buffer.Data()))
            << n;
        ExpectSameToRounding(l.estimated, measured, n);
        // A buffer that never saw the estimated plan.
        FftBuffer fresh(n);
        ExpectSameToRounding(l.estimated, Transform(*l.fft, fresh, l.x), n);

        const SpectrumResult& r = l.analyzer.Analyze({{l.x.data(), n, 1}, 1000.0, 2.0});
        ExpectSameToRounding(l.power, r.power, n);
        ASSERT_EQ(r.dbfs.size(), l.dbfs.size()) << n;
        for (std::size_t k = 0; k < r.dbfs.size(); ++k) {
            // The plot's dB, good to 0.0001 dB, of a power the same to rounding.
            ASSERT_NEAR(r.dbfs[k], l.dbfs[k], 1e-4) << "bin " << k << " of " << n;
        }
    }
}

}  // namespace
