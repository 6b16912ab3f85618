#pragma once
// Reads a test plan from TOML. A bad plan (its syntax, a key that is not known, a value out of
// range, a measurement of an entry the step does not have) is refused as a whole, before
// anything runs, with the file, line and column and what is accepted there.

#include <optional>
#include <string>
#include <string_view>

#include "plans/TestPlan.h"

namespace TestPlans {

struct PlanError {
    std::string file;
    int line = 0;  // 0 when the problem has no place in the text (the file does not open)
    int column = 0;
    std::string message;

    // "plan.toml:12:5: ..." as compilers write it.
    std::string Text() const;
};

struct PlanParse {
    std::optional<TestPlan> plan;
    PlanError error;  // when there is no plan
};

// A plan larger than this is refused unread: no plan needs a megabyte.
inline constexpr std::size_t LargestPlanBytes = 1 << 20;

PlanParse ParsePlanText(std::string_view text, const std::string& fileName);
// Reads the file (refusing one larger than LargestPlanBytes); `bytes` receives what was read,
// for the record's hash.
PlanParse ParsePlanFile(const std::string& path, std::string* bytes = nullptr);

}  // namespace TestPlans
