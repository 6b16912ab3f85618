/*
 * Places axis ticks at whole multiples of a round step and writes numbers with SI prefixes.
 * AxisTicks and TickStep reject the same spans and share ChooseStep, so both work with one step.
 * AxisTicks then picks a single prefix and number of decimals for the whole axis, while
 * ReadoutText picks them for one value from its own magnitude. Both write their digits through
 * FixedText and add the unit through WithUnit. Nothing is kept between calls.
 */
#include "viewer/AxisTicks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace TraceViewer {

namespace {
constexpr int kMinPrefix = -15;

// Kept as mantissa and exponent, because AxisTicks works out the decimals from these two and could
// not read them reliably off the product.
struct Step {
    double mantissa = 1.0;  // 1, 2, 2.5 or 5
    int exponent = 0;
    double Value() const { return mantissa * std::pow(10.0, exponent); }
};

// Tries round steps in rising order and takes the first that is wide enough. A span of 0.01 with 5
// ticks has a raw step of 0.0025: at exponent -3 the mantissas 1 and 2 are too small, and 2.5 fits
// with floor(4) + 1 = 5 ticks. The span must be positive and finite, or log10 has no usable
// result.
Step ChooseStep(double span, int maxTicks) {
    // maxTicks ticks have maxTicks - 1 steps between them; one more may fit at the ends.
    const double raw = span / std::max(1, maxTicks - 1);
    int exponent = static_cast<int>(std::floor(std::log10(raw)));
    constexpr std::array<double, 4> kMantissas{1.0, 2.0, 2.5, 5.0};
    for (int tries = 0; tries < 4; ++tries, ++exponent) {
        for (const double m : kMantissas) {
            const Step s{m, exponent};
            const double step = s.Value();
            const double count = std::floor(span / step) + 1.0;
            // The tolerance keeps a step that equals the raw one but came out of pow() a last
            // digit smaller.
            if (step >= raw * (1.0 - 1e-12) && count <= maxTicks) {
                return s;
            }
        }
    }
    return {1.0, exponent};
}

// Zero, infinite and not-a-number magnitudes get no prefix, since their logarithm could not be
// turned into an int.
int PrefixOf(double magnitude, int maxPrefix) {
    if (!(magnitude > 0.0) || !std::isfinite(magnitude)) {
        return 0;
    }
    const int e = static_cast<int>(std::floor(std::log10(magnitude)));
    // Rounded down as a double, because integer division rounds toward zero: exponent -4 must give
    // -6, and -4 / 3 * 3 would give -3.
    const int p = static_cast<int>(std::floor(e / 3.0)) * 3;
    return std::clamp(p, kMinPrefix, maxPrefix);
}

// Fixed decimals, then trailing zeros and a bare point dropped; never "-0".
std::string FixedText(double v, int decimals, bool trim) {
    // Fixed notation writes out every integer digit, and the largest double has 309 of them.
    char text[400];
    const auto r =
        std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, std::max(0, decimals));
    // A failed conversion leaves an empty string, which is why front() is guarded below.
    std::string s(text, r.ec == std::errc{} ? r.ptr : text);
    // Without a point the trailing zeros belong to the number: 100 must not become 1.
    if (trim && s.find('.') != std::string::npos) {
        while (s.back() == '0') {
            s.pop_back();
        }
        if (s.back() == '.') {
            s.pop_back();
        }
    }
    // A small negative value can round to nothing but zeros, and then its sign goes.
    if (s.find_first_not_of("-0.") == std::string::npos && !s.empty() && s.front() == '-') {
        s.erase(0, 1);
    }
    return s;
}

std::string WithUnit(std::string number, int prefix, std::string_view unit) {
    number += ' ';
    number += SiPrefix(prefix);
    number += unit;
    return number;
}
}  // namespace

// Exponent 0 and any exponent not listed give no prefix.
std::string_view SiPrefix(int exponent) {
    switch (exponent) {
        case -15:
            return "f";
        case -12:
            return "p";
        case -9:
            return "n";
        case -6:
            return "u";
        case -3:
            return "m";
        case 3:
            return "k";
        case 6:
            return "M";
        case 9:
            return "G";
        default:
            return "";
    }
}

double TickStep(double low, double high, int maxTicks) {
    const double span = high - low;
    // Written as !(span > 0.0) so that a not-a-number span is refused too. Two finite ends can
    // still have an infinite difference, hence the last test.
    if (!std::isfinite(low) || !std::isfinite(high) || !(span > 0.0) || !std::isfinite(span)) {
        return 0.0;
    }
    return ChooseStep(span, std::max(2, maxTicks)).Value();
}

std::vector<Tick> AxisTicks(double low, double high, int maxTicks, std::string_view unit) {
    std::vector<Tick> ticks;
    const double span = high - low;
    if (!std::isfinite(low) || !std::isfinite(high) || !(span > 0.0) || !std::isfinite(span)) {
        return ticks;
    }
    maxTicks = std::max(2, maxTicks);
    const Step s = ChooseStep(span, maxTicks);
    const double step = s.Value();
    // Whole multiples of the step, so no error builds up from tick to tick.
    // A tick within a millionth of a step of an edge is on it: the quotient of a late time
    // and a small step has no finer digits.
    const double first = std::ceil(low / step - 1e-6);
    const double last = std::floor(high / step + 1e-6);
    if (!(last - first < 4.0 * maxTicks)) {
        return ticks;  // a span too narrow for its offset to hold distinct ticks
    }
    // The tick farthest from zero sets the prefix for the whole axis, so neighbouring texts can be
    // compared at a glance.
    const double largest = std::max(std::fabs(first * step), std::fabs(last * step));
    const int prefix = PrefixOf(largest, 0);
    const int digitsOfStep = s.exponent - prefix;
    // A step of 2.5 mV has exponent -3 and prefix -3, so no decimals, plus one for its half: -2.5
    // mV. At 25 units the half is already a whole digit and adds none.
    const int decimals = std::max(0, -digitsOfStep) + (s.mantissa == 2.5 && digitsOfStep < 1);
    const double unitScale = std::pow(10.0, prefix);
    for (double k = first; k <= last; k += 1.0) {
        const double value = k * step;
        // Zero is written without a prefix, "0 V" among millivolts.
        if (k == 0.0) {
            ticks.push_back({0.0, WithUnit("0", 0, unit)});
            continue;
        }
        ticks.push_back(
            {value, WithUnit(FixedText(value / unitScale, decimals, true), prefix, unit)});
    }
    return ticks;
}

std::string ReadoutText(double value, std::string_view unit, int significant,
                        int maxPrefixExponent) {
    if (std::isnan(value)) {
        return "-";
    }
    if (std::isinf(value)) {
        return value > 0 ? "infinite" : "-infinite";
    }
    // 17 significant digits are enough to tell any two doubles apart.
    significant = std::clamp(significant, 1, 17);
    // Zero has no logarithm to count digits from, so it is written directly.
    if (value == 0.0) {
        return WithUnit(FixedText(0.0, significant - 1, false), 0, unit);
    }
    int prefix = PrefixOf(std::fabs(value), maxPrefixExponent);
    // A second pass runs when rounding carried into a fourth digit. 999.9996 us becomes "1000.000"
    // at first; with the prefix m it is 0.9999996, counted as one integer digit, and five decimals
    // round it to "1.00000".
    for (int pass = 0; pass < 2; ++pass) {
        const double scaled = value / std::pow(10.0, prefix);
        const int integerDigits =
            std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(scaled)))) + 1);
        const std::string text = FixedText(scaled, significant - integerDigits, false);
        // Rounding up may carry into a fourth integer digit: 999.9996 us is 1.00000 ms.
        const auto point = text.find('.');
        const std::size_t digits =
            (point == std::string::npos ? text.size() : point) - (text.front() == '-' ? 1 : 0);
        // Where the limit allows no larger prefix the fourth digit stays, as in 3600.00 s.
        if (digits > 3 && prefix + 3 <= maxPrefixExponent && pass == 0) {
            prefix += 3;
            continue;
        }
        return WithUnit(text, prefix, unit);
    }
    return WithUnit(FixedText(value, significant, false), 0, unit);
}

}  // namespace TraceViewer
