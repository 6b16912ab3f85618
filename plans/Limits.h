#pragma once
// A measurement's limits: a minimum, a maximum, or a nominal value with a tolerance (absolute,
// percent or parts per million of the nominal). A value is judged against the bounds they give,
// inclusive.

#include <optional>
#include <string>

#include "plans/TestRecord.h"

namespace TestPlans {

enum class ToleranceKind { None, Absolute, Percent, Ppm };

struct Limits {
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> nominal;
    ToleranceKind toleranceKind = ToleranceKind::None;
    double tolerance = 0.0;

    // The bounds the limits give: a nominal's tolerance band, narrowed by a minimum or maximum
    // given beside it.
    std::optional<double> Lower() const;
    std::optional<double> Upper() const;
};

// Pass when the value lies within the bounds (inclusive); Error for a value that is not a
// number.
Outcome Judge(const Limits& limits, double value);

// "-0.001 to 0.001 V", "at least 13 bits", "at most -80 dBc".
std::string LimitsText(std::optional<double> lower, std::optional<double> upper,
                       const std::string& unit);
// A number as messages and the console show it: up to 10 significant digits.
std::string NumberText(double value);

}  // namespace TestPlans
