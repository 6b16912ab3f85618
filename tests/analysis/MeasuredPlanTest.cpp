// Measured plans, in a test program of their own: once asked for, they serve every length in
// the process, and the other tests' figures are pinned on estimated plans.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/WisdomFile.h"

using namespace SignalAnalysis;
using namespace std::chrono_literals;

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The transform of a known block against the direct sum of its definition.
void ExpectTransformOfAKnownBlock(const RealFft& fft) {
    const std::size_t n = fft.Length();
    FftBuffer buffer(n);
    std::vector<double> x(n);
    for (std::size_t k = 0; k < n; ++k) {
        x[k] = std::sin(0.37 * static_cast<double>(k * k % 101)) + 0.25;
        buffer.Samples()[k] = x[k];
    }
    fft.Execute(buffer);
    const auto bins = buffer.Bins();
    for (std::size_t j : {std::size_t{0}, std::size_t{1}, std::size_t{7}, n / 3, n / 2}) {
        std::complex<double> sum = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            const double angle =
                -2.0 * std::numbers::pi * static_cast<double>(j * k % n) / static_cast<double>(n);
            sum += x[k] * std::polar(1.0, angle);
        }
        EXPECT_NEAR(std::abs(bins[j] - sum), 0.0, 1e-9 * static_cast<double>(n))
            << "bin " << j << " of " << n;
    }
}

TEST(MeasuredPlans, ReplaceTheEstimatedOnesAndAreKeptForTheNextStart) {
    std::string pattern = std::filesystem::temp_directory_path() / "nulbase-measured-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    const std::string wisdomFile = (dir / "cache" / "nulbase" / "fftw-wisdom").string();

    // What an earlier start left: the planner's wisdom for 96 points.
    std::filesystem::create_directories(dir / "cache" / "nulbase");
    {
        const std::string command = std::string(NULBASE_FFT_PLANNER) + " 96";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string wisdom;
        char piece[4096];
        std::size_t got = 0;
        while ((got = std::fread(piece, 1, sizeof piece, pipe)) > 0) {
            wisdom.append(piece, got);
        }
        ASSERT_EQ(pclose(pipe), 0);
        std::ofstream(wisdomFile, std::ios::binary)
            << WisdomFileText(wisdom, RealFft::FftwVersion());
    }
    const std::string earlier = ReadAll(wisdomFile);

    // From 1000 points on, plans out of place too, the faster kept.
    RealFft::UseMeasuredPlans({NULBASE_FFT_PLANNER, wisdomFile, 1000});
    // Each length serves at once, on whichever plan it has.
    const auto a = RealFft::OfLength(96);
    const auto b = RealFft::OfLength(1000);
    const auto c = RealFft::OfLength(4093);  // a prime
    ASSERT_TRUE(a && b && c);
    ExpectTransformOfAKnownBlock(*b);
    ASSERT_TRUE(RealFft::WaitForMeasuredPlans(120s));
    for (const auto& fft : {a, b, c}) {
        EXPECT_TRUE(fft->Measured()) << fft->Length();
        ExpectTransformOfAKnownBlock(*fft);
    }
    // The file now holds this FFTW's wisdom, the lengths measured here beside the earlier one.
    const std::string now = ReadAll(wisdomFile);
    EXPECT_NE(WisdomOfFileText(now, RealFft::FftwVersion()), "");
    EXPECT_GT(now.size(), earlier.size());

    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
