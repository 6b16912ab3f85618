/*
 * Keeps the schema as a numbered list of statement groups and brings a database up to the last of
 * them as it is opened. OpenDatabase connects to the engine the URL names and runs Migrate before
 * the caller gets the connection. Migrate compares the highest number in schema_version with the
 * end of the list, then runs the lacking groups under a lock, in one transaction, with a row
 * written for each.
 */
#include "results/Schema.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "results/TimeText.h"

namespace TestResults {

namespace {
// A database that has recorded version 1 skips this first entry, so changing its text reaches new
// databases only; a later change needs its own entry, with a higher number, at the end. Tables
// come before those that refer to them. In runs, serial and model may be null, and a foreign key
// with a null column is not checked, so a run without them needs no row in units.
const std::vector<Migration> kMigrations = {
    {1,
     {
         "CREATE TABLE units ("
         " serial TEXT NOT NULL,"
         " model TEXT NOT NULL,"
         " PRIMARY KEY (serial, model))",
         "CREATE TABLE stations ("
         " host_name TEXT NOT NULL,"
         " program_version TEXT NOT NULL,"
         " PRIMARY KEY (host_name, program_version))",
         "CREATE TABLE runs ("
         " run_id TEXT NOT NULL PRIMARY KEY,"
         " plan_name TEXT NOT NULL,"
         " plan_file TEXT NOT NULL,"
         " plan_sha256 TEXT NOT NULL,"
         " serial TEXT,"
         " model TEXT,"
         " host_name TEXT NOT NULL,"
         " program_version TEXT NOT NULL,"
         " board TEXT NOT NULL,"
         " device INTEGER NOT NULL,"
         " start_utc TEXT NOT NULL,"
         " end_utc TEXT NOT NULL,"
         " outcome TEXT NOT NULL CHECK (outcome IN ('PASS', 'FAIL', 'ERROR')),"
         " reason TEXT NOT NULL,"
         " stored_utc TEXT NOT NULL,"
         " FOREIGN KEY (serial, model) REFERENCES units (serial, model),"
         " FOREIGN KEY (host_name, program_version)"
         "  REFERENCES stations (host_name, program_version))",
         "CREATE TABLE steps ("
         " run_id TEXT NOT NULL REFERENCES runs (run_id) ON DELETE CASCADE,"
         " step_index INTEGER NOT NULL,"
         " name TEXT NOT NULL,"
         " kind TEXT NOT NULL,"
         " outcome TEXT NOT NULL CHECK (outcome IN ('PASS', 'FAIL', 'ERROR')),"
         " reason TEXT NOT NULL,"
         " start_utc TEXT NOT NULL,"
         " end_utc TEXT NOT NULL,"
         " PRIMARY KEY (run_id, step_index))",
         "CREATE TABLE measurements ("
         " run_id TEXT NOT NULL,"
         " step_index INTEGER NOT NULL,"
         " measurement_index INTEGER NOT NULL,"
         " name TEXT NOT NULL,"
         " value DOUBLE PRECISION,"
         " unit TEXT NOT NULL,"
         " lower_limit DOUBLE PRECISION,"
         " upper_limit DOUBLE PRECISION,"
         " outcome TEXT NOT NULL CHECK (outcome IN ('PASS', 'FAIL', 'ERROR')),"
         " reason TEXT NOT NULL,"
         " PRIMARY KEY (run_id, step_index, measurement_index),"
         " FOREIGN KEY (run_id, step_index) REFERENCES steps (run_id, step_index)"
         "  ON DELETE CASCADE)",
         // A serial's runs, newest first; a plan's, a station's, a period's.
         "CREATE INDEX runs_by_serial ON runs (serial, start_utc)",
         "CREATE INDEX runs_by_plan ON runs (plan_name, start_utc)",
         "CREATE INDEX runs_by_station ON runs (host_name, start_utc)",
         "CREATE INDEX runs_by_start ON runs (start_utc)",
         // A measurement's values across runs (the summary, the history's plot).
         "CREATE INDEX measurements_by_name ON measurements (name, run_id)",
     }},
};

// The version table itself is outside the migrations: it says which of them have run.
const char* kVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version ("
    " version INTEGER NOT NULL PRIMARY KEY,"
    " migrated_utc TEXT NOT NULL,"
    " program_version TEXT NOT NULL)";

// The version table must exist. MAX over an empty table still gives one row, holding null, so a
// table just made by Migrate reads as version 0.
int ReadVersion(Connection& c) {
    int version = 0;
    c.Query("SELECT MAX(version) FROM schema_version", {}, [&](const Row& r) {
        if (!r.IsNull(0)) {
            version = static_cast<int>(r.IntAt(0));
        }
    });
    return version;
}

std::string TooNew(const Connection& c, int found, int known) {
    return c.Shown() + ": the database has schema version " + std::to_string(found) +
           "; this nulbase knows versions up to " + std::to_string(known) +
           " and leaves it as it is (use a newer nulbase)";
}

// The default folder is ours to make; mkdir -p with the user's mask.
void MakeFolders(const std::string& path) {
    // The search starts at 1 so that a leading slash does not yield an empty folder name. What
    // follows the last slash is the database file and is not made: for /a/b/runs.db the loop makes
    // /a, then /a/b.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // A name that exists already is passed over, so two stations may make the same path at
        // once.
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            throw DatabaseError("cannot make the folder " + folder + ": " + std::strerror(errno));
        }
    }
}
}  // namespace

const std::vector<Migration>& Migrations() {
    return kMigrations;
}

// The table is looked for first because selecting from a missing one is an error. Nothing is
// created here, so asking leaves the database unchanged.
int SchemaVersion(Connection& connection) {
    return connection.HasTable("schema_version") ? ReadVersion(connection) : 0;
}

void Migrate(Connection& connection, const std::vector<Migration>& migrations,
             const std::string& programVersion) {
    // The last entry counts as the newest, so the list must be in ascending order. An empty list
    // gives 0.
    const int known = migrations.empty() ? 0 : migrations.back().version;
    // Most opens find the schema current: read it without taking the write lock.
    if (connection.HasTable("schema_version")) {
        const int found = ReadVersion(connection);
        if (found > known) {
            throw DatabaseError(TooNew(connection, found, known));
        }
        if (found == known) {
            return;
        }
    }
    // The lock comes before the version table is made and read, so two stations cannot both find
    // the same old version and run the same statements. On SQLite the transaction's start has
    // already taken it.
    Transaction t(connection);
    connection.LockSchema();
    connection.Execute(kVersionTable);
    // Another station may have migrated while we waited for the lock.
    const int found = ReadVersion(connection);
    // Checked again because the station that held the lock may run a newer program and have gone
    // past what this one knows.
    if (found > known) {
        throw DatabaseError(TooNew(connection, found, known));
    }
    const std::string now = UtcText(std::chrono::system_clock::now());
    // With versions 1 to 3 in the list and 1 found, the first is skipped and the other two run in
    // order. If another station finished meanwhile, all are skipped and the commit has nothing new
    // to keep.
    for (const Migration& m : migrations) {
        if (m.version <= found) {
            continue;
        }
        for (const std::string& statement : m.statements) {
            connection.Execute(statement);
        }
        // Written in the same transaction as the statements, so the recorded version and the
        // tables cannot disagree.
        connection.Execute(
            "INSERT INTO schema_version (version, migrated_utc, program_version) VALUES (?, ?, ?)",
            {std::int64_t{m.version}, Text(now), Text(programVersion)});
    }
    t.Commit();
}

std::unique_ptr<Connection> OpenDatabase(const DatabaseUrl& url, bool create,
                                         const std::string& programVersion) {
    return OpenDatabase(url, create, programVersion, Migrations());
}

std::unique_ptr<Connection> OpenDatabase(const DatabaseUrl& url, bool create,
                                         const std::string& programVersion,
                                         const std::vector<Migration>& migrations) {
    std::unique_ptr<Connection> c;
    // `create` matters to SQLite alone; a PostgreSQL database has to exist already. Without
    // `makeFolder`, a missing folder makes the open fail.
    if (url.engine == Engine::Sqlite) {
        if (create && url.makeFolder) {
            MakeFolders(url.path);
        }
        c = OpenSqlite(url.path, create);
    } else {
        c = OpenPostgres(url.uri, url.Shown());
    }
    // Runs whatever `create` says, so opening an older database merely to read it also brings it
    // up to date. If it throws, the connection is closed as `c` goes.
    Migrate(*c, migrations, programVersion);
    return c;
}

}  // namespace TestResults
