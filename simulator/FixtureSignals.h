#pragma once
// What the test fixture wired to the board's inputs carries, as functions of board time, and
// the voltage each input's amplifier sees with the board's faults on its pins.

#include <cmath>
#include <utility>

#include "simulator/BoardFaults.h"
#include "simulator/BoardOutputs.h"

namespace TrxSim {

enum class SourceKind { Sine, Square, Triangle, Level, OutputLoopback };

struct SignalSource {
    SourceKind kind = SourceKind::Level;
    double amplitude = 0.0;  // volts: peak of the waveforms, the level of a DC source
    double frequency = 0.0;  // hertz
    int output = 0;          // which analog output a loopback channel sees
};

// Channel 0: 1 kHz sine, 5 V peak; 1: 500 Hz square +/-2.5 V; 2: 250 Hz triangle +/-7.5 V;
// 3 to 13: DC at (channel - 8) V; 14 and 15: analog outputs 0 and 1 through a loopback cable.
SignalSource SourceOfChannel(int channel);

// The noise-free voltage at an input.
double SourceVolts(const SignalSource& source, double boardSeconds, const OutputTracks& outputs);

// The noise-free voltage the input amplifier of `channel` sees: its source with its spurs, or
// the mean over the inputs shorted to it.
double InputNodeVolts(int channel, double boardSeconds, const OutputTracks& outputs,
                      const BoardFaults& faults);

// The waveforms' shapes, for the converter's block loop: the fraction of a cycle, the triangle
// (0 at the start, +1 a quarter in, -1 three quarters in) and the square wave (+1, then -1).
// Inline: they run for every sample.
inline double Fraction(double x) {
    return x - std::floor(x);
}

inline double TriangleUnit(double cycles) {
    // 0 at the start of a cycle, +1 a quarter in, -1 three quarters in.
    return 1.0 - 4.0 * std::abs(Fraction(cycles + 0.25) - 0.5);
}

inline double SquareUnit(double cycles) {
    return Fraction(cycles) < 0.5 ? 1.0 : -1.0;
}

// The source at an input's pin: an open loopback cable leaves the input at 0 V.
SignalSource SourceOfInput(int channel, const BoardFaults* faults);
// Whether an input needs its node computed sample by sample (shorts, spurs).
bool NodeIsFaulted(int channel, const BoardFaults& faults);

}  // namespace TrxSim
