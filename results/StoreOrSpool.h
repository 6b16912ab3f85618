#pragma once
// What `nulbase test` (and the window's test run) does with a finished record: store it, or
// spool it when the database cannot take it; then send what the spool holds for the same
// database. It never changes the run's own outcome: it only says what happened.

#include <optional>
#include <string>
#include <vector>

#include "plans/TestRecord.h"
#include "results/DatabaseUrl.h"

namespace TestResults {

struct StoreReport {
    enum class Result { Stored, AlreadyThere, Spooled, Lost };
    Result result = Result::Lost;
    std::string spooledAt;              // the spool file, when spooled
    std::vector<std::string> warnings;  // lines for standard error, "nulbase: " in front
    int sentFromSpool = 0;
};

// `url`: the database chosen (the default when none); `dataFolder`: where the spool is.
StoreReport StoreOrSpool(const TestPlans::TestRecord& record, const DatabaseUrl& url,
                         const std::string& dataFolder, const std::string& programVersion);

}  // namespace TestResults
