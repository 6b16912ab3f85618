/*
 * Passes one finished record to each writer in turn, so that a failed JSON or JUnit file does not
 * keep the record from the writers after it.
 */
#include "app/RecordDelivery.h"

#include <ostream>

#include "plans/RecordFiles.h"

namespace App {

bool DeliverRecord(const TestPlans::TestRecord& record, const RecordDestinations& to,
                   std::ostream& err) {
    bool ok = true;
    std::string reason;
    // An empty path skips the writer and counts as success.
    if (!to.jsonPath.empty() && !TestPlans::WriteRecordJson(to.jsonPath, record, reason)) {
        err << "nulbase test: " << reason << '\n';
        ok = false;
    }
    if (!to.junitPath.empty() && !TestPlans::WriteJUnitXml(to.junitPath, record, reason)) {
        err << "nulbase test: " << reason << '\n';
        ok = false;
    }
    StoreFinishedRecord(record, to.database, err);
    return ok;
}

}  // namespace App
