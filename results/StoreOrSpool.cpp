/*
 * Tries to store one finished run in the chosen database and turns the outcome into a report. A
 * record no database would accept ends the attempt first; otherwise a DatabaseError while opening
 * or storing sends the record to the spool folder. After a successful store, the same call sends
 * on the runs spooled for that database. Failures are told through the result and warning lines.
 */
#include "results/StoreOrSpool.h"

#include "results/RunStore.h"
#include "results/Schema.h"
#include "results/Spool.h"

namespace TestResults {

StoreReport StoreOrSpool(const TestPlans::TestRecord& record, const DatabaseUrl& url,
                         const std::string& dataFolder, const std::string& programVersion) {
    StoreReport report;
    if (auto problem = Unstorable(record)) {
        // No database would take it, now or later; the run's own files keep it.
        report.result = StoreReport::Result::Lost;
        report.warnings.push_back("warning: the run was not stored in the results database " +
                                  url.Shown() + ": " + *problem);
        return report;
    }
    try {
        const auto c = OpenDatabase(url, true, programVersion);
        report.result = StoreRun(*c, record) == Stored::New ? StoreReport::Result::Stored
                                                            : StoreReport::Result::AlreadyThere;
    } catch (const DatabaseError& e) {
        // This text stands when dataFolder is empty, because the conditional below then skips
        // SpoolRun and yields nullopt.
        std::string reason = "no data folder to hold the spool";
        if (auto path = dataFolder.empty()
                            ? std::nullopt
                            : SpoolRun(SpoolFolder(dataFolder), url, record, reason)) {
            report.result = StoreReport::Result::Spooled;
            report.spooledAt = *path;
            report.warnings.push_back(
                std::string("warning: the run was not stored in the results database: ") +
                e.what() + "; it waits in " + *path +
                " and is sent at the next run or by 'nulbase results sync'");
        } else {
            report.result = StoreReport::Result::Lost;
            report.warnings.push_back(
                std::string("warning: the run was not stored in the results database: ") +
                e.what() + "; nor could it be spooled: " + reason);
        }
        return report;
    }
    // The result is already set by now, so having no folder, and thus no spool, costs the report
    // nothing.
    if (dataFolder.empty()) {
        return report;
    }
    // The database is back: what waited for it goes now.
    const SyncReport sync = SendSpool(dataFolder, url, programVersion);
    // Runs the database already held count as sent too, so this number can exceed the rows newly
    // added.
    report.sentFromSpool = sync.sent + sync.alreadyThere;
    if (report.sentFromSpool > 0) {
        report.warnings.push_back("sent " + std::to_string(report.sentFromSpool) +
                                  " spooled run(s) to " + url.Shown());
    }
    for (const std::string& problem : sync.problems) {
        report.warnings.push_back("warning: a spooled run is still waiting: " + problem);
    }
    return report;
}

}  // namespace TestResults
