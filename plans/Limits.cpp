/*
 * Turns a measurement's limits into a lower and an upper bound, judges values against them and
 * words them for messages. Judge takes its bounds from Lower and Upper, which combine a fixed
 * limit with the edge of the tolerance band that Band computes.
 */
#include "plans/Limits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace TestPlans {

namespace {
// Half the width of the tolerance band. The nominal must be set; a nominal of -5 with 2 percent
// gives 0.1, the absolute value keeping the width positive.
double Band(const Limits& l) {
    const double nominal = *l.nominal;
    switch (l.toleranceKind) {
        case ToleranceKind::Absolute:
            return l.tolerance;
        case ToleranceKind::Percent:
            return std::fabs(nominal) * l.tolerance / 100.0;
        case ToleranceKind::Ppm:
            return std::fabs(nominal) * l.tolerance / 1e6;
        case ToleranceKind::None:
            return 0.0;
    }
    return 0.0;
}
}  // namespace

std::optional<double> Limits::Lower() const {
    std::optional<double> lower = minimum;
    if (nominal) {
        const double band = *nominal - Band(*this);
        // The stricter bound wins: a minimum of 4.95 beside a band starting at 4.9 gives 4.95.
        lower = lower ? std::max(*lower, band) : band;
    }
    return lower;
}

std::optional<double> Limits::Upper() const {
    std::optional<double> upper = maximum;
    if (nominal) {
        const double band = *nominal + Band(*this);
        upper = upper ? std::min(*upper, band) : band;
    }
    return upper;
}

Outcome Judge(const Limits& limits, double value) {
    // Comparisons with NaN are false, so without this test it would pass.
    if (std::isnan(value)) {
        return Outcome::Error;
    }
    const auto lower = limits.Lower();
    const auto upper = limits.Upper();
    if ((lower && value < *lower) || (upper && value > *upper)) {
        return Outcome::Fail;
    }
    return Outcome::Pass;
}

std::string NumberText(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

std::string LimitsText(std::optional<double> lower, std::optional<double> upper,
                       const std::string& unit) {
    const std::string u = unit.empty() ? "" : " " + unit;
    if (lower && upper) {
        return NumberText(*lower) + " to " + NumberText(*upper) + u;
    }
    if (lower) {
        return "at least " + NumberText(*lower) + u;
    }
    if (upper) {
        return "at most " + NumberText(*upper) + u;
    }
    return "no limits";
}

}  // namespace TestPlans
