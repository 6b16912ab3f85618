#pragma once
// The results database's schema and its migrations. One text for both engines: plain types,
// natural keys (the run id and positions within it) instead of engine-specific counters, and
// ON CONFLICT, which both understand. A database is brought up to date when it is opened; one
// of a newer schema than this program knows is refused and left as it is.

#include <memory>
#include <string>
#include <vector>

#include "results/Connection.h"
#include "results/DatabaseUrl.h"

namespace TestResults {

// One step of the schema: the statements that take version - 1 to version.
struct Migration {
    int version = 0;
    std::vector<std::string> statements;
};

// Every migration this program knows, in order.
const std::vector<Migration>& Migrations();

// The schema version the database holds (0: none yet).
int SchemaVersion(Connection& connection);

// Brings the schema to the last of `migrations` in one transaction; a database whose version
// is newer is refused with a DatabaseError naming both versions. `programVersion` is written
// beside each migration.
void Migrate(Connection& connection, const std::vector<Migration>& migrations,
             const std::string& programVersion);

// Connects and migrates.
std::unique_ptr<Connection> OpenDatabase(const DatabaseUrl& url, bool create,
                                         const std::string& programVersion);
std::unique_ptr<Connection> OpenDatabase(const DatabaseUrl& url, bool create,
                                         const std::string& programVersion,
                                         const std::vector<Migration>& migrations);

}  // namespace TestResults
