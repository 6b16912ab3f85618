#pragma once
// Test blocks built from their known parts: a tone, its harmonics, a DC level, seeded white
// noise and an ideal converter's quantisation.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/SpectrumAnalyzer.h"

namespace AnalysisTest {

struct HarmonicPart {
    int order = 0;
    double dbc = 0.0;  // amplitude relative to the fundamental
};

// A tone that is no harmonic, relative to the fundamental.
struct SpurPart {
    double cycles = 0.0;  // in the block
    double dbc = 0.0;
};

struct TestSignal {
    std::size_t points = 8192;
    double rate = 100000.0;
    double cycles = 1021.0;  // of the fundamental in the block; whole for coherent sampling
    double amplitude = 0.5;  // volts peak
    double phase = 0.3;
    double dc = 0.0;
    std::vector<HarmonicPart> harmonics;
    std::vector<SpurPart> spurs;
    double noiseRms = 0.0;  // volts, Gaussian, seeded
    std::uint64_t seed = 1;
    int bits = 0;  // ideal converter of this many bits over +/-fullScale; 0 leaves the values
    double fullScale = 1.0;

    double FundamentalHz() const { return cycles * rate / static_cast<double>(points); }

    std::vector<double> Samples() const {
        std::vector<double> x(points);
        std::mt19937_64 random(seed);
        std::normal_distribution<double> gauss(0.0, noiseRms);
        const double step = 2.0 * std::numbers::pi * cycles / static_cast<double>(points);
        const double lsb = 2.0 * fullScale / std::ldexp(1.0, bits);
        for (std::size_t k = 0; k < points; ++k) {
            const double t = step * static_cast<double>(k);
            double v = dc + amplitude * std::sin(t + phase);
            for (const HarmonicPart& h : harmonics) {
                v += amplitude * std::pow(10.0, h.dbc / 20.0) *
                     std::sin(static_cast<double>(h.order) * t + 0.7 * h.order);
            }
            for (const SpurPart& p : spurs) {
                v += amplitude * std::pow(10.0, p.dbc / 20.0) *
                     std::sin(t * p.cycles / cycles + 0.2);
            }
            if (noiseRms > 0.0) {
                v += gauss(random);
            }
            if (bits > 0) {
                const double top = std::ldexp(1.0, bits - 1) - 1.0;
                v = lsb * std::clamp(std::nearbyint(v / lsb), -top - 1.0, top);
            }
            x[k] = v;
        }
        return x;
    }
};

inline SignalAnalysis::SpectrumRequest RequestFor(const std::vector<double>& x, const TestSignal& s,
                                                  SignalAnalysis::WindowKind window) {
    return {{x.data(), x.size(), 1}, s.rate, s.fullScale, window};
}

// Harmonic `order` of `f` folded into 0 .. rate/2.
inline double Folded(double f, int order, double rate) {
    double x = std::fmod(order * f, rate);
    return x > rate / 2.0 ? rate - x : x;
}

inline double PowerSumDb(std::initializer_list<double> dbs) {
    double sum = 0.0;
    for (double d : dbs) {
        sum += std::pow(10.0, d / 10.0);
    }
    return 10.0 * std::log10(sum);
}

}  // namespace AnalysisTest
