#pragma once
// Storing one finished run: in one transaction, wholly or not at all. A run already in the
// database (the same run id, sent again from the spool or by a second station) is left as it
// is and stored once.

#include <optional>
#include <string>

#include "plans/TestRecord.h"
#include "results/Connection.h"

namespace TestResults {

enum class Stored { New, AlreadyThere };

// Why the record cannot go into any database as it is (no run id, text that is not UTF-8 or
// holds a NUL character); nothing when it can.
std::optional<std::string> Unstorable(const TestPlans::TestRecord& record);

// Throws DatabaseError when the database refuses; then nothing of the run is in it.
Stored StoreRun(Connection& connection, const TestPlans::TestRecord& record);

}  // namespace TestResults
