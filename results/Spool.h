#pragma once
// The spool: runs that could not be stored wait here, one file each, named after the run, with
// the database they were meant for, until the next run or `nulbase results sync` sends them.
// A run sent twice is stored once (its run id), so a file is removed only after its run is in
// the database, and a crash between the two sends it again harmlessly.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plans/TestRecord.h"
#include "results/DatabaseUrl.h"

namespace TestResults {

// The spool file's text and back; every field of the record, doubles exact.
std::string SpoolText(const DatabaseUrl& url, const TestPlans::TestRecord& record);
struct SpoolRead {
    std::optional<DatabaseUrl> url;
    std::optional<TestPlans::TestRecord> record;
    std::string problem;
};
SpoolRead ReadSpoolText(const std::string& text);

// Writes the run into the spool folder (made if missing); its path, or nothing with `reason`.
std::optional<std::string> SpoolRun(const std::string& spoolFolder, const DatabaseUrl& url,
                                    const TestPlans::TestRecord& record, std::string& reason);

struct SyncReport {
    int sent = 0;          // stored now
    int alreadyThere = 0;  // the database had them (sent before); their files are gone too
    int waiting = 0;       // still in the spool: the database could not be reached or refused
    std::vector<std::string> problems;  // one line each: a database's reason, a bad file
};

// Sends the spooled runs; only those meant for `only` when it is given. `dataFolder` tells the
// default database apart (its folder is made when missing).
SyncReport SendSpool(const std::string& dataFolder, const std::optional<DatabaseUrl>& only,
                     const std::string& programVersion);

// The spooled runs' files, in name order (for messages and tests).
std::vector<std::string> SpoolFiles(const std::string& spoolFolder);

}  // namespace TestResults
