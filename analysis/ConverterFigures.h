#pragma once
// The figures a converter test reads from one spectrum, as the standard test methods for
// analog-to-digital converters define them: the fundamental, the harmonics 2 to 9 (folded
// back into the band when they alias), the noise with the DC and tone bins left out, SNR,
// SINAD, THD, SFDR and ENOB.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace SignalAnalysis {

// Why there are no figures.
enum class FigureProblem {
    None,
    TooShort,          // fewer samples than MinimumSamples
    TooLong,           // more samples than one transform takes
    NoRate,            // sample rate not a positive number
    NoFullScale,       // full-scale amplitude not a positive number
    NotFinite,         // a sample is infinite or not a number
    NoTone,            // nothing stands out of the noise
    ToneNearDc,        // the tone's bins run into the DC bins: too few cycles in the block
    ToneNearHalfRate,  // the tone's bins run into half the rate, where its image lies
    NoNoiseBins,       // the DC, tone and harmonic bins leave none for the noise
};

inline constexpr std::size_t MinimumSamples = 64;
inline constexpr int FirstHarmonic = 2;
inline constexpr int LastHarmonic = 9;

// Where the figures, computed as defined, may not say what they seem to: each comes with the
// measure it was judged by, so a caller can report or judge it itself.
enum class CautionKind {
    ToneLeaks,         // the tone's power runs out of its bins: not coherent for this window
    HarmonicsInNoise,  // the harmonics' bins hold little more than noise: THD reads the noise
    SpurInNoise,       // the worst spur does not stand out of the noise: SFDR reads the noise
};

struct Caution {
    CautionKind kind = CautionKind::ToneLeaks;
    // ToneLeaks: the bins beside the tone's over the noise floor; the others: the power in the
    // component's bins over the noise expected in as many bins. dB.
    double measureDb = 0.0;
    std::string text;
};

// A tone leaks when the bins beside its own hold on average this much over the noise floor and
// what they hold beyond it is this share of the noise at least (it moves SNR by 0.4 dB).
inline constexpr double LeakageThresholdDb = 6.0;
inline constexpr double LeakageShareOfNoise = 0.1;
// The harmonics stand above the noise when their bins hold at least twice the noise expected
// in as many bins (so at least half of it is distortion).
inline constexpr double HarmonicsThresholdDb = 3.0;
// The worst spur stands above the noise when its bins hold this much over the noise expected
// in as many bins: more than the largest of a block's noise bins reaches by chance.
inline constexpr double SpurThresholdDb = 10.0;

// How a harmonic was measured.
enum class HarmonicState {
    Measured,
    InDc,           // it folds onto the DC bins
    InFundamental,  // it folds onto the fundamental's bins
    InHarmonic,     // it folds onto the bins of a lower harmonic, which holds its power
};

struct Harmonic {
    int order = 0;
    double frequencyHz = 0.0;  // after folding into 0 .. rate/2
    std::size_t bin = 0;       // centre bin
    HarmonicState state = HarmonicState::Measured;
    double power = 0.0;  // mean square, V^2; 0 unless Measured
    double dbc = 0.0;    // relative to the fundamental; -inf unless Measured
};

struct ConverterFigures {
    FigureProblem problem = FigureProblem::None;
    std::string why;  // empty when there are figures

    std::size_t toneBins = 0;   // bins taken as a tone (and as DC) for the window
    std::size_t noiseBins = 0;  // bins the noise was measured in

    std::size_t fundamentalBin = 0;
    double fundamentalHz = 0.0;
    double fundamentalDbfs = 0.0;
    double fundamentalVrms = 0.0;

    double noisePerBinDbfs = 0.0;  // mean noise power in one bin
    double noiseTotalDbfs = 0.0;   // over the whole band, 0 to rate/2
    double noiseVrms = 0.0;

    double snrDb = 0.0;
    double sinadDb = 0.0;
    double thdDbc = 0.0;  // harmonics 2 to 9
    double sfdrDbc = 0.0;
    double worstSpurHz = 0.0;
    int worstSpurHarmonic = 0;  // its order, or 0 for a spur that is no harmonic
    double enobBits = 0.0;

    std::array<Harmonic, LastHarmonic - FirstHarmonic + 1> harmonics{};

    // Empty when the figures can be taken as they stand.
    std::vector<Caution> cautions;
    bool Has(CautionKind kind) const {
        for (const Caution& c : cautions) {
            if (c.kind == kind) {
                return true;
            }
        }
        return false;
    }

    bool Valid() const { return problem == FigureProblem::None; }
};

// The spectrum the figures come from: the mean-square power of each bin 0 .. n/2 of an n-point
// transform (a bin's power as the sum over all bins gives the block's mean square).
struct PowerSpectrum {
    std::span<const double> power;
    std::size_t points = 0;       // n
    double binHz = 0.0;           // rate / n
    double fullScalePower = 0.0;  // mean square of a full-scale sine: 0 dBFS
    std::size_t toneHalfWidth = 0;
};

// A tone must stand this far above the noise in as many bins to be taken as the fundamental.
inline constexpr double ToneThresholdDb = 20.0;

ConverterFigures FindFigures(const PowerSpectrum& spectrum);
// The same into `into`, reusing the storage its cautions hold from the call before, so a
// caller analysing block after block allocates nothing for them.
void FindFigures(const PowerSpectrum& spectrum, ConverterFigures& into);

// The reason text for a problem found before any spectrum was taken.
std::string ProblemText(FigureProblem problem, std::size_t samples);

}  // namespace SignalAnalysis
