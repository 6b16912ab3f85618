#pragma once
// Axis ticks at round values (1, 2, 2.5 or 5 times a power of ten) and their texts with SI
// prefixes: "10 us", "2.5 mV", "-1.25 V". Micro is written "u", in ASCII, everywhere.

#include <string>
#include <string_view>
#include <vector>

namespace TraceViewer {

struct Tick {
    double value = 0.0;
    std::string text;
    bool operator==(const Tick&) const = default;
};

// The ticks within [low, high], at most `maxTicks` of them (at least 2 are asked for), each
// at a whole multiple of the step. Nothing for an empty, reversed or not finite span.
// Prefixes go from femto up to none: a time axis reads "3600 s", never "3.6 ks".
std::vector<Tick> AxisTicks(double low, double high, int maxTicks, std::string_view unit);

// The step AxisTicks uses: the smallest round step that gives at most maxTicks ticks.
double TickStep(double low, double high, int maxTicks);

// A measured value with `significant` digits and the prefix of its magnitude, up to
// `maxPrefixExponent` (0: up to none; 6: up to mega, for hertz): "1.23457 ms", "-2.50000 V".
std::string ReadoutText(double value, std::string_view unit, int significant = 6,
                        int maxPrefixExponent = 0);

// "f", "p", "n", "u", "m", "", "k", "M", "G" for -15 to 9 in steps of 3.
std::string_view SiPrefix(int exponent);

}  // namespace TraceViewer
