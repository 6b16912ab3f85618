#pragma once
// Where a finished test record goes once the run is over: the one place every writer of it is
// called from (the JSON record, JUnit XML, the results database; a new writer is one more call
// here).

#include <iosfwd>
#include <string>

#include "app/ResultsCommand.h"
#include "plans/TestRecord.h"

namespace App {

struct RecordDestinations {
    std::string jsonPath;     // --record; empty for none
    std::string junitPath;    // --junit; empty for none
    DatabaseChoice database;  // --db / --no-db; the default file when neither
};

// Hands the record to every writer asked for; false when one failed (its reason on `err`). The
// results database only warns: a run it could not take waits in the spool, and the run's
// status stays the test's.
bool DeliverRecord(const TestPlans::TestRecord& record, const RecordDestinations& to,
                   std::ostream& err);

}  // namespace App
