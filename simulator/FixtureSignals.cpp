/*
 * Computes the voltage an input's amplifier sees at a given board time. SourceOfChannel gives the
 * wired signal, SourceOfInput swaps in 0 V for a broken loopback, PinVolts adds the spurs, and
 * InputNodeVolts averages the pins that shorts join. No state is kept: results follow from the
 * arguments alone, so times may be asked for in any order.
 */
#include "simulator/FixtureSignals.h"

#include <cmath>
#include <numbers>

namespace TrxSim {

namespace {
constexpr double kTwoPi = 2.0 * std::numbers::pi;
}  // namespace

SignalSource SourceOfChannel(int channel) {
    switch (channel) {
        case 0:
            return {SourceKind::Sine, 5.0, 1000.0, 0};
        case 1:
            return {SourceKind::Square, 2.5, 500.0, 0};
        case 2:
            return {SourceKind::Triangle, 7.5, 250.0, 0};
        case 14:
            return {SourceKind::OutputLoopback, 0.0, 0.0, 0};
        case 15:
            return {SourceKind::OutputLoopback, 0.0, 0.0, 1};
        default:
            // Channel 3 gives -5 V, channel 8 gives 0 V and channel 13 gives +5 V.
            return {SourceKind::Level, static_cast<double>(channel - 8), 0.0, 0};
    }
}

double SourceVolts(const SignalSource& source, double boardSeconds, const OutputTracks& outputs) {
    const double cycles = source.frequency * boardSeconds;
    switch (source.kind) {
        case SourceKind::Sine:
            // Dropping whole cycles first keeps the sine's argument below one turn, so precision
            // is not lost in a huge angle. At 1000 Hz and 2.00025 s, 2000.25 cycles become 0.25,
            // the positive peak.
            return source.amplitude * std::sin(kTwoPi * Fraction(cycles));
        case SourceKind::Square:
            return source.amplitude * SquareUnit(cycles);
        case SourceKind::Triangle:
            return source.amplitude * TriangleUnit(cycles);
        case SourceKind::Level:
            return source.amplitude;
        case SourceKind::OutputLoopback:
            return outputs[static_cast<std::size_t>(source.output)].At(boardSeconds);
    }
    return 0.0;
}

SignalSource SourceOfInput(int channel, const BoardFaults* faults) {
    SignalSource src = SourceOfChannel(channel);
    if (src.kind == SourceKind::OutputLoopback && faults != nullptr &&
        faults->outputs[static_cast<std::size_t>(src.output)].loopbackBroken) {
        return {SourceKind::Level, 0.0, 0.0, 0};
    }
    return src;
}

namespace {

double PinVolts(int channel, double boardSeconds, const OutputTracks& outputs,
                const BoardFaults& faults) {
    double v = SourceVolts(SourceOfInput(channel, &faults), boardSeconds, outputs);
    for (const Spur& spur : faults.inputs[static_cast<std::size_t>(channel)].spurs) {
        // Each spur starts at phase 0 at board time 0, so several on one input keep a fixed
        // relation.
        v += spur.peakVolts * std::sin(kTwoPi * Fraction(spur.frequencyHz * boardSeconds));
    }
    return v;
}

// The inputs joined to `channel` by shorts: first and last.
std::pair<int, int> ShortedGroup(int channel, const BoardFaults& faults) {
    // With shorts 2 and 3 set, channel 3 walks down to 2 and up to 4, and each of the three
    // channels finds the same group. The bounds are tested before the array is read.
    int first = channel;
    while (first > 0 && faults.shorts[static_cast<std::size_t>(first - 1)]) {
        --first;
    }
    int last = channel;
    while (last + 1 < Board::AnalogInputChannels && faults.shorts[static_cast<std::size_t>(last)]) {
        ++last;
    }
    return {first, last};
}

}  // namespace

bool NodeIsFaulted(int channel, const BoardFaults& faults) {
    const auto [first, last] = ShortedGroup(channel, faults);
    if (first != last) {
        return true;
    }
    // A broken loopback does not count here, as SourceOfInput already turns it into a steady
    // level.
    return !faults.inputs[static_cast<std::size_t>(channel)].spurs.empty();
}

double InputNodeVolts(int channel, double boardSeconds, const OutputTracks& outputs,
                      const BoardFaults& faults) {
    // Equal source impedances: the joined node sits at the mean of their voltages.
    const auto [first, last] = ShortedGroup(channel, faults);
    // Inputs 7 and 8 joined, at -1 V and 0 V, both read -0.5 V. An input without shorts is a group
    // of one and keeps its own voltage.
    double sum = 0.0;
    for (int c = first; c <= last; ++c) {
        sum += PinVolts(c, boardSeconds, outputs, faults);
    }
    return sum / static_cast<double>(last - first + 1);
}

}  // namespace TrxSim
