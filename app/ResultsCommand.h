#pragma once
// `nulbase results`: the runs in the results database, listed, as CSV or summarised, and
// `nulbase results sync`, which sends the spool. Also what `nulbase test` needs to store its
// run: the --db / --no-db options and the call that stores a finished record.

#include <QCommandLineParser>
#include <QStringList>
#include <iosfwd>
#include <optional>

#include "plans/TestRecord.h"
#include "results/DatabaseUrl.h"

namespace App {

// `arguments`: "results" first (where a program's name would be), then its options, as the
// subcommand dispatch passes them. Returns the exit status.
int RunResultsCommand(const QStringList& arguments, std::ostream& out, std::ostream& err);

// Where a finished run goes: --db URL, the default file (neither option), or nowhere (--no-db).
struct DatabaseChoice {
    bool none = false;
    std::optional<TestResults::DatabaseUrl> url;  // empty: the default file
};

// Adds --db URL and --no-db to a subcommand's parser.
void AddDatabaseOptions(QCommandLineParser& parser);
// The choice the parsed options make, or nothing with `problem` (a bad URL, both options).
std::optional<DatabaseChoice> DatabaseChoiceFrom(const QCommandLineParser& parser,
                                                 QString& problem);

// Stores a finished run, or spools it; warnings to `err`. It never changes the run's exit
// status, which stays the test's.
void StoreFinishedRecord(const TestPlans::TestRecord& record, const DatabaseChoice& choice,
                         std::ostream& err);

}  // namespace App
