/*
 * Works out what the converter reads for each sample, from the voltage on an input to the final
 * code. GenerateBlock goes through a block in chunks of scans and, inside a chunk, one list entry
 * at a time, with a loop suited to that entry's signal; ConvertOnce does a single conversion
 * through the same EntryConverter. Voltages depend on board time and noise on a key plus the
 * sample's index, so nothing is carried from call to call and equal setups give equal counts.
 * Amplifier and code faults act in EntryConverter, faults of the input node in InputNodeVolts.
 */
#include "simulator/SignalGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace TrxSim {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Scans generated per pass over the entries: keeps the written stretch of the buffer in cache.
constexpr std::int64_t kChunkScans = 512;

// Mixes all bits of x with wrapping unsigned arithmetic, so neighbouring keys give unrelated
// results. That is what lets callers use a base plus a running index as the key.
std::uint64_t SplitMix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Triangular noise from two 24-bit uniforms: -1..1 in units of the noise peak.
constexpr double kNoiseUnit = 1.0 / double(1 << 24);
// Takes a from the top 24 bits and b from the bottom 24, so the two share no bits. Their sum less
// 2^24 runs from -2^24 to 2^24 - 2, which scales to -1 up to just under 1; a = b = 2^23 gives
// exactly 0.
double NoiseUnits(std::uint64_t key) {
    const std::uint64_t z = SplitMix64(key);
    const auto a = static_cast<std::int64_t>(z >> 40);
    const auto b = static_cast<std::int64_t>(z & 0xFFFFFF);
    return static_cast<double>(a + b - (std::int64_t{1} << 24)) * kNoiseUnit;
}

// Nearest integer, halves to even, without a library call: adding 1.5 x 2^52 leaves the
// rounded value in the low mantissa bits. Exact for the converter's codes and far beyond.
std::int32_t RoundToInt(double x) {
    // Doubles of this size are spaced 1 apart, so the addition itself rounds: 2.5 gives 2 and 3.5
    // gives 4. The factor 1.5 keeps negative x in the same spacing. It relies on the default
    // rounding mode and on the compiler not folding the two operations away, as fast-math options
    // may.
    constexpr double magic = 6755399441055744.0;
    return static_cast<std::int32_t>((x + magic) - magic);
}

// White Gaussian noise of unit rms (Box-Muller on two 24-bit uniforms), drawn apart from the
// triangular noise of the same key.
double GaussianUnits(std::uint64_t key) {
    const std::uint64_t z = SplitMix64(key ^ 0x5851F42D4C957F2Dull);
    // u1 runs from 2^-24 to 1, so the logarithm stays finite and the result never exceeds about
    // 5.77 in size.
    const double u1 = static_cast<double>((z >> 40) + 1) * kNoiseUnit;  // 0 excluded
    const double u2 = static_cast<double>(z & 0xFFFFFF) * kNoiseUnit;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(kTwoPi * u2);
}

// Per-entry constants of the input amplifier and the converter, computed once per block.
struct EntryConverter {
    double countsPerVolt;
    double offsetCounts;
    double noiseCounts;  // counts per noise unit
    double gaussianCounts;
    double lowest;
    double highest;
    bool bipolar;
    std::uint16_t bitsHigh;
    std::uint16_t bitsLow;
    bool bitsStuck;

    // A null fault is replaced by a default InputFault, so the lines below need no further null
    // checks.
    EntryConverter(const ScanEntry& e, bool zeroCorrection, const InputFault* fault) {
        static const InputFault kSound{};
        const InputFault& f = fault != nullptr ? *fault : kSound;
        const CountScale s = CountScaleOf(e.range);
        // The gain error scales the signal only: 100 ppm multiplies it by 1.0001. The noise below
        // uses the nominal scale and is not changed by it.
        countsPerVolt = s.countsPerVolt * (1.0 + f.gainErrorPpm * 1e-6);
        // Zero correction removes the channel's own zero offset, but an offset injected as a fault
        // stays in the reading.
        offsetCounts = (zeroCorrection ? 0.0 : ZeroOffsetCounts(e.channel)) + f.offsetCounts;
        noiseCounts = NoisePeakVolts * s.countsPerVolt;
        gaussianCounts = f.extraNoiseCountsRms;
        lowest = s.lowest;
        highest = s.highest;
        bipolar = e.range.bipolar;
        bitsHigh = f.codeBitsHigh;
        bitsLow = f.codeBitsLow;
        bitsStuck = (bitsHigh | bitsLow) != 0;
    }

    // Sums signal, offset and noise in counts before clamping, so an input beyond the range stays
    // at the end code whatever the noise adds. Clamping before rounding also keeps the value
    // within what RoundToInt can hold.
    std::int32_t Convert(double volts, std::uint64_t noiseKey) const {
        double x = volts * countsPerVolt + offsetCounts + NoiseUnits(noiseKey) * noiseCounts;
        // Skips the logarithm and cosine for the usual input without extra noise. The same key
        // serves both noises because GaussianUnits alters it first.
        if (gaussianCounts != 0.0) {
            x += GaussianUnits(noiseKey) * gaussianCounts;
        }
        return Code(RoundToInt(std::clamp(x, lowest, highest)));
    }

    // A dead amplifier's level: exactly that code, with no noise or offset on it.
    std::int32_t ConvertQuiet(double volts, const ScanEntry& e) const {
        // The nominal scale is fetched again because countsPerVolt already includes the gain
        // error, which must not move a dead level.
        const CountScale s = CountScaleOf(e.range);
        return Code(RoundToInt(std::clamp(volts * s.countsPerVolt, lowest, highest)));
    }

    // The converter's output word with its stuck bits (two's complement when bipolar).
    std::int32_t Code(std::int32_t code) const {
        if (!bitsStuck) {
            return code;
        }
        // Low bits are cleared before high bits are set, so a bit named in both masks reads high.
        // Code 5 with bitsLow 1 and bitsHigh 8 becomes 4, then 12.
        const auto word = static_cast<std::uint16_t>(
            (static_cast<std::uint16_t>(code) & static_cast<std::uint16_t>(~bitsLow)) | bitsHigh);
        // Going through the signed 16-bit type restores the sign: code -1 with bit 0 stuck low is
        // the word 0xFFFE, which reads as -2. A unipolar word stays 0 to 65535.
        return bipolar ? static_cast<std::int16_t>(word) : word;
    }
};

// Hashes the key before sample indexes are added to it. With plain keys, sample 1 of key 1 and
// sample 0 of key 2 would both use 2 and so share their noise.
std::uint64_t NoiseBase(std::uint64_t key) {
    return SplitMix64(key ^ 0xD1B54A32D192ED03ull);
}

}  // namespace

// Follows the order of GenerateBlock: a dead input first, then the voltage at the node. Its noise
// is that of sample 0 in a block with the same key. The channel indexes the fault table directly,
// so it must already be a valid one.
std::int32_t ConvertOnce(const ScanEntry& entry, double boardSeconds, bool zeroCorrection,
                         std::uint64_t noiseKey, const OutputTracks& outputs,
                         const BoardFaults& faults) {
    const InputFault& fault = faults.inputs[static_cast<std::size_t>(entry.channel)];
    const EntryConverter conv(entry, zeroCorrection, &fault);
    if (fault.deadVolts) {
        return conv.ConvertQuiet(*fault.deadVolts, entry);
    }
    const double volts = InputNodeVolts(entry.channel, boardSeconds, outputs, faults);
    return conv.Convert(volts, NoiseBase(noiseKey));
}

void GenerateBlock(const BlockSetup& setup, std::span<std::int32_t> counts) {
    const auto n = static_cast<std::int64_t>(setup.entries.size());
    // With no entries, no scans or too short a buffer, the function returns and leaves counts
    // untouched.
    if (n == 0 || setup.scans <= 0 || static_cast<std::int64_t>(counts.size()) < n * setup.scans) {
        return;
    }
    static const OutputTracks kQuiet{};
    const OutputTracks& outputs = setup.outputs != nullptr ? *setup.outputs : kQuiet;
    // Conversions are spread evenly over the scan. With 4 entries 10 us apart a scan takes 40 us,
    // and entry 2 is sampled 20 us after the scan begins.
    const double scanInterval = setup.conversionInterval * static_cast<double>(n);
    const std::uint64_t noiseBase = NoiseBase(setup.noiseKey);
    std::int32_t* out = counts.data();

    for (std::int64_t first = 0; first < setup.scans; first += kChunkScans) {
        // The last chunk may be short: 1000 scans run as 0 to 511 and 512 to 999.
        const std::int64_t last = std::min(setup.scans, first + kChunkScans);
        for (std::int64_t c = 0; c < n; ++c) {
            const ScanEntry& entry = setup.entries[static_cast<std::size_t>(c)];
            const InputFault* fault =
                setup.faults != nullptr
                    ? &setup.faults->inputs[static_cast<std::size_t>(entry.channel)]
                    : nullptr;
            const SignalSource src = SourceOfInput(entry.channel, setup.faults);
            const EntryConverter conv(entry, setup.zeroCorrection, fault);
            // Time of this entry's conversion in scan s: t0 + s * scanInterval.
            const double t0 =
                setup.firstSampleSeconds + static_cast<double>(c) * setup.conversionInterval;
            const double cyclesPerScan = src.frequency * scanInterval;
            // The key comes from the sample's place in the block, so the chunk size does not
            // affect the noise. With n = 4, scan 3 of entry 1 uses index 13.
            auto noise = [&](std::int64_t s) {
                return noiseBase + static_cast<std::uint64_t>(s * n + c);
            };
            auto put = [&](std::int64_t s, std::int32_t v) { out[s * n + c] = v; };

            // A dead input is tested before everything else, so neither the wired signal nor a
            // node fault can reach its counts.
            if (fault != nullptr && fault->deadVolts) {
                const std::int32_t code = conv.ConvertQuiet(*fault->deadVolts, entry);
                for (std::int64_t s = first; s < last; ++s) {
                    put(s, code);
                }
                continue;
            }
            // A faulted node has no simple waveform to step through, so its voltage is evaluated
            // sample by sample with the function ConvertOnce uses.
            if (setup.faults != nullptr && NodeIsFaulted(entry.channel, *setup.faults)) {
                for (std::int64_t s = first; s < last; ++s) {
                    const double v = InputNodeVolts(entry.channel, t0 + scanInterval * double(s),
                                                    outputs, *setup.faults);
                    put(s, conv.Convert(v, noise(s)));
                }
                continue;
            }

            switch (src.kind) {
                case SourceKind::Sine: {
                    // Rotate a phasor from an exact start each chunk; the error stays far
                    // below one count.
                    const double theta =
                        kTwoPi * Fraction(src.frequency * t0 + cyclesPerScan * double(first));
                    const double step = kTwoPi * Fraction(cyclesPerScan);
                    const double cs = std::cos(step), sn = std::sin(step);
                    double re = std::cos(theta), im = std::sin(theta);
                    for (std::int64_t s = first; s < last; ++s) {
                        put(s, conv.Convert(src.amplitude * im, noise(s)));
                        // The new real part is held aside because the next line still needs the
                        // old one.
                        const double nre = re * cs - im * sn;
                        im = re * sn + im * cs;
                        re = nre;
                    }
                    break;
                }
                case SourceKind::Square: {
                    // Phase here is in cycles, not radians, and is computed afresh for each scan,
                    // so rounding errors do not add up along the block.
                    const double start = src.frequency * t0;
                    for (std::int64_t s = first; s < last; ++s) {
                        const double v =
                            src.amplitude * SquareUnit(start + cyclesPerScan * double(s));
                        put(s, conv.Convert(v, noise(s)));
                    }
                    break;
                }
                case SourceKind::Triangle: {
                    const double start = src.frequency * t0;
                    for (std::int64_t s = first; s < last; ++s) {
                        const double v =
                            src.amplitude * TriangleUnit(start + cyclesPerScan * double(s));
                        put(s, conv.Convert(v, noise(s)));
                    }
                    break;
                }
                case SourceKind::Level:
                    for (std::int64_t s = first; s < last; ++s) {
                        put(s, conv.Convert(src.amplitude, noise(s)));
                    }
                    break;
                case SourceKind::OutputLoopback: {
                    const OutputTrack& track = outputs[static_cast<std::size_t>(src.output)];
                    // An output that never changes needs one lookup for the whole chunk instead of
                    // one per sample.
                    if (!track.Changes()) {
                        const double v = track.Initial();
                        for (std::int64_t s = first; s < last; ++s) {
                            put(s, conv.Convert(v, noise(s)));
                        }
                        break;
                    }
                    for (std::int64_t s = first; s < last; ++s) {
                        // Looking the level up by sample time makes a write during the block show
                        // from its own moment on.
                        const double v = track.At(t0 + scanInterval * double(s));
                        put(s, conv.Convert(v, noise(s)));
                    }
                    break;
                }
            }
        }
    }
}

}  // namespace TrxSim
