// The fundamental is the first of the largest bins, wherever it and its equals lie.
#include <gtest/gtest.h>

#include <vector>

#include "analysis/ConverterFigures.h"

using namespace SignalAnalysis;

namespace {

TEST(PeakSearch, TheFundamentalIsTheFirstOfTheLargestBins) {
    constexpr std::size_t kPoints = 1024;
    struct Case {
        std::vector<std::pair<std::size_t, double>> bins;  // bin and its power
        std::size_t fundamental;
    };
    // Peaks in every one of four neighbouring places, in the last bins, equal peaks in either
    // order, a larger one after an equal pair, peaks growing towards the largest.
    const std::vector<Case> cases = {
        {{{100, 1.0}, {300, 1.0}}, 100},
        {{{101, 1.0}, {301, 1.0}}, 101},
        {{{102, 1.0}, {302, 1.0}}, 102},
        {{{103, 1.0}, {303, 1.0}}, 103},
        {{{300, 1.0}, {101, 1.0}}, 101},
        {{{100, 1.0}, {102, 1.0}}, 100},
        {{{100, 1.0}, {200, 1.0}, {401, 2.0}}, 401},
        {{{505, 1.0}}, 505},
        {{{503, 1.0}, {505, 1.0}}, 503},
        {{{200, 0.5}, {201, 0.75}, {402, 1.0}}, 402},
    };
    for (const auto& [peaks, fundamental] : cases) {
        std::vector<double> power(kPoints / 2 + 1, 1e-12);
        for (const auto& [bin, p] : peaks) {
            power[bin] = p;
        }
        const ConverterFigures f = FindFigures({power, kPoints, 10.0, 1.0, 0});
        EXPECT_EQ(f.fundamentalBin, fundamental) << "first peak at " << peaks.front().first;
    }
}

}  // namespace
