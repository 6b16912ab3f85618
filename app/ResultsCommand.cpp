/*
 * Runs `nulbase results` and stores finished test runs. RunResultsCommand checks the arguments
 * first and refuses wrong ones with status 2 before it opens a database; failures in the work
 * itself give status 1. `sync` branches off to send the spool, while the other options become one
 * RunFilter that serves the summary, the CSV or the plain list. For test runs, AddDatabaseOptions
 * declares --db and --no-db, DatabaseChoiceFrom reads them into a choice, and StoreFinishedRecord
 * acts on that choice.
 */
#include "app/ResultsCommand.h"

#include <ostream>

#include "export/OutputFile.h"
#include "results/Queries.h"
#include "results/ResultsReport.h"
#include "results/Schema.h"
#include "results/Spool.h"
#include "results/StoreOrSpool.h"

#ifndef NULBASE_VERSION
// Used when the build defines no version; the text is handed to the calls that open, store to or
// sync a database.
#define NULBASE_VERSION "unknown"
#endif

namespace App {

namespace {
using TestResults::DatabaseUrl;

// These two values equal ExitStatus::Failed and ExitStatus::Usage in app/Headless.h.
constexpr int kFailedStatus = 1;
constexpr int kUsageStatus = 2;
// Serials, plan names and host names are short; a pasted file is not one.
constexpr qsizetype kLongestName = 1000;
// What a message repeats of a refused value.
constexpr qsizetype kEchoLimit = 60;

// A text of 60 characters comes back whole; one of 61 is cut to its first 60 with three dots
// added.
QString Echo(const QString& text) {
    return text.size() <= kEchoLimit ? text : text.left(kEchoLimit) + QStringLiteral("...");
}

// Adding and looking up an option go through the same member, so its name is written once. A new
// option must also join the list in RunResultsCommand and, if it makes no sense with sync, the
// list of options refused there.
struct Options {
    QCommandLineOption db{QStringLiteral("db"),
                          QStringLiteral("The results database: sqlite:PATH or a PostgreSQL URI "
                                         "(default: the file in the data folder)."),
                          QStringLiteral("url")};
    QCommandLineOption serial{QStringLiteral("serial"),
                              QStringLiteral("Only the runs of this unit."), QStringLiteral("sn")};
    QCommandLineOption plan{QStringLiteral("plan"), QStringLiteral("Only the runs of this plan."),
                            QStringLiteral("name")};
    QCommandLineOption since{QStringLiteral("since"),
                             QStringLiteral("Only runs started at or after this UTC date or time "
                                            "(YYYY-MM-DD[THH:MM[:SS]])."),
                             QStringLiteral("date")};
    QCommandLineOption until{QStringLiteral("until"),
                             QStringLiteral("Only runs started before the end of this UTC date "
                                            "or time."),
                             QStringLiteral("date")};
    QCommandLineOption outcome{QStringLiteral("outcome"),
                               QStringLiteral("Only runs of this outcome: PASS, FAIL or ERROR."),
                               QStringLiteral("word")};
    QCommandLineOption station{QStringLiteral("station"),
                               QStringLiteral("Only the runs of this station (host name)."),
                               QStringLiteral("host")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("Write the runs' measurements as CSV, one row each, to "
                                          "this file (- for standard output)."),
                           QStringLiteral("file")};
    QCommandLineOption summary{QStringLiteral("summary"),
                               QStringLiteral("Per plan the runs, passes, failures, errors and "
                                              "first-pass yield; per measurement count, mean, "
                                              "standard deviation, minimum, maximum and Cpk.")};
    QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and end.")};
};

// Qt's help starts with its own usage line and a blank line; section() drops both because the text
// above replaces them. This holds while the parser has no application description, which would add
// lines in between.
QString UsageText(const QCommandLineParser& parser) {
    const QString help = parser.helpText();
    return QStringLiteral(
               "Usage: nulbase results [options]\n"
               "       nulbase results sync [--db url]\n"
               "Lists the runs in the results database, newest first, one line each; sync "
               "sends the runs\nwaiting in the spool.\n") +
           help.section(QLatin1Char('\n'), 2);
}

// Returns the status, so a caller can report the problem and leave in one statement.
int Refuse(const QString& problem, std::ostream& err) {
    err << "nulbase results: " << problem.toStdString()
        << "\nTry 'nulbase results --help' for its options.\n"
        << std::flush;
    return kUsageStatus;
}

// A name option's value: not too long, as text.
bool NameOption(const QCommandLineParser& parser, const QCommandLineOption& option,
                std::optional<std::string>& into, QString& problem) {
    // An option that was not given is a success and leaves `into` as it was, so the filter field
    // stays empty.
    if (!parser.isSet(option)) {
        return true;
    }
    const QString value = parser.value(option);
    // Exactly 1000 characters still pass. The message gives the limit but does not repeat the
    // value.
    if (value.size() > kLongestName) {
        problem = QStringLiteral("--%1 is longer than %2 characters")
                      .arg(option.names().constFirst())
                      .arg(kLongestName);
        return false;
    }
    into = value.toStdString();
    return true;
}

// A date stands for a span, as a bare day has a start and an end. With `after` false the start is
// taken, for --since; with true the point after the end, for --until, so --until with a bare day
// still includes the runs of that day.
bool DateOption(const QCommandLineParser& parser, const QCommandLineOption& option, bool after,
                std::optional<TestResults::TimePoint>& into, QString& problem) {
    if (!parser.isSet(option)) {
        return true;
    }
    const TestResults::DateParse p = TestResults::ParseDate(parser.value(option).toStdString());
    if (!p.range) {
        problem = QStringLiteral("--%1: %2")
                      .arg(option.names().constFirst(), QString::fromStdString(p.problem));
        return false;
    }
    into = after ? p.range->after : p.range->first;
    return true;
}

// An empty result comes with a message in `problem`; on success `problem` is left alone.
std::optional<DatabaseUrl> UrlFrom(const QString& text, QString& problem) {
    const TestResults::UrlParse p = TestResults::ParseDatabaseUrl(text.toStdString());
    if (!p.url) {
        problem = QStringLiteral("--db: %1").arg(QString::fromStdString(p.problem));
    }
    return p.url;
}

// The default database needs a data folder.
std::optional<DatabaseUrl> Chosen(const std::optional<DatabaseUrl>& url, std::string& problem) {
    // A URL from --db needs no data folder, so the folder is looked up only for the default file.
    if (url) {
        return url;
    }
    const auto folder = TestResults::DataFolder();
    if (!folder) {
        problem =
            "no data folder for the results database: neither XDG_DATA_HOME nor HOME is "
            "set (or give --db)";
        return std::nullopt;
    }
    return TestResults::DefaultDatabase(*folder);
}

int Sync(const std::optional<DatabaseUrl>& only, std::ostream& out, std::ostream& err) {
    const auto folder = TestResults::DataFolder();
    // The spool lies in the data folder, so sync cannot work without one even when --db names a
    // database.
    if (!folder) {
        err << "nulbase results: no data folder, so no spool: neither XDG_DATA_HOME nor HOME "
               "is set\n";
        return kFailedStatus;
    }
    const TestResults::SyncReport r = TestResults::SendSpool(*folder, only, NULBASE_VERSION);
    for (const std::string& problem : r.problems) {
        err << "nulbase results: " << problem << "\n";
    }
    out << "Sent " << r.sent << " spooled run(s)";
    if (r.alreadyThere > 0) {
        out << "; " << r.alreadyThere << " were there already";
    }
    out << "; " << r.waiting << " still waiting in " << TestResults::SpoolFolder(*folder) << ".\n";
    // Any run still waiting makes the status 1, even if others were sent: 3 sent and 1 waiting
    // gives 1, an empty spool gives 0.
    return r.waiting == 0 ? 0 : kFailedStatus;
}

// Writes the header and the matching rows in pieces, either to `out` for "-" or to a file. The
// file is committed only after every piece was written, and discarded when a write or the commit
// fails.
bool WriteCsv(TestResults::Connection& c, const TestResults::RunFilter& filter,
              const QString& target, std::ostream& out, std::string& problem) {
    const bool toOut = target == QStringLiteral("-");
    DataExport::OutputFile file;
    const std::string path = target.toStdString();
    if (!toOut && !file.OpenReplacing(path)) {
        problem = path + ": " + file.Reason();
        return false;
    }
    // The header opens the buffer, so a filter that matches nothing still yields a CSV with its
    // header line.
    std::string buffer = TestResults::MeasurementCsvHeader();
    bool ok = true;
    // After a failed write `ok` stays false and later pieces are dropped. The buffer is cleared
    // all the same, so it does not grow while the remaining rows are walked.
    auto flush = [&] {
        if (toOut) {
            out << buffer;
        } else if (ok && !file.Write(buffer)) {
            ok = false;
        }
        buffer.clear();
    };
    TestResults::ForEachMeasurement(c, filter, [&](const TestResults::MeasurementRow& row) {
        buffer += TestResults::MeasurementCsvRow(row);
        // The limit is 65536 bytes, tested after a row is added, so the buffer can exceed it by
        // part of one row.
        if (buffer.size() > (1u << 16)) {
            flush();
        }
    });
    // Writes what the last full piece left over, or the header alone when there were no rows.
    flush();
    if (toOut) {
        out.flush();
        return true;
    }
    // A failed write short-circuits the test, so an incomplete file is never committed. The reason
    // is read before Discard() changes the file object.
    if (!ok || !file.Commit()) {
        problem = path + ": " + file.Reason();
        file.Discard();
        return false;
    }
    return true;
}
}  // namespace

int RunResultsCommand(const QStringList& arguments, std::ostream& out, std::ostream& err) {
    QCommandLineParser parser;
    // Makes -csv mean --csv; by default Qt would read it as the short options -c, -s and -v.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const Options o;
    for (const QCommandLineOption* option : {&o.db, &o.serial, &o.plan, &o.since, &o.until,
                                             &o.outcome, &o.station, &o.csv, &o.summary, &o.help}) {
        parser.addOption(*option);
    }
    // parse() takes the first element as the program's name, so `arguments` needs one entry ahead
    // of the options.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return Refuse(unknown.isEmpty()
                          ? parser.errorText()
                          : QStringLiteral("unknown option '%1'").arg(Echo(unknown.constFirst())),
                      err);
    }
    // Handled before the values are checked, so --help also works next to a wrong date or a stray
    // argument.
    if (parser.isSet(o.help)) {
        out << UsageText(parser).toStdString() << std::flush;
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    const bool sync = !positional.isEmpty() && positional.constFirst() == QStringLiteral("sync");
    // One positional argument is allowed with sync and none without: "sync extra" is refused for
    // "extra", and "extra" alone for itself.
    if (positional.size() > (sync ? 1 : 0)) {
        return Refuse(
            QStringLiteral("unexpected argument '%1'").arg(Echo(positional.at(sync ? 1 : 0))), err);
    }
    QString problem;
    std::optional<DatabaseUrl> url;
    // The assignment inside the condition is intended. `url` is filled when --db is given and
    // parses, and stays empty without --db, which later selects the default database.
    if (parser.isSet(o.db) && !(url = UrlFrom(parser.value(o.db), problem))) {
        return Refuse(problem, err);
    }
    if (sync) {
        // Refused, not ignored, so nobody takes sync for sending just the filtered runs. --db is
        // not in the list because it does go with sync.
        for (const QCommandLineOption* option :
             {&o.serial, &o.plan, &o.since, &o.until, &o.outcome, &o.station, &o.csv, &o.summary}) {
            if (parser.isSet(*option)) {
                return Refuse(QStringLiteral("sync sends every spooled run; --%1 does not go "
                                             "with it")
                                  .arg(option->names().constFirst()),
                              err);
            }
        }
        return Sync(url, out, err);
    }

    TestResults::RunFilter filter;
    // The chain stops at the first option that fails, so `problem` holds the message for that one.
    if (!NameOption(parser, o.serial, filter.serial, problem) ||
        !NameOption(parser, o.plan, filter.plan, problem) ||
        !NameOption(parser, o.station, filter.station, problem) ||
        !DateOption(parser, o.since, false, filter.since, problem) ||
        !DateOption(parser, o.until, true, filter.until, problem)) {
        return Refuse(problem, err);
    }
    if (parser.isSet(o.outcome)) {
        // Upper-cased before the comparison, so "pass" works and the filter gets "PASS"; the
        // refusal repeats the word as it was typed.
        const QString word = parser.value(o.outcome).toUpper();
        if (word != QStringLiteral("PASS") && word != QStringLiteral("FAIL") &&
            word != QStringLiteral("ERROR")) {
            return Refuse(QStringLiteral("--outcome takes PASS, FAIL or ERROR, not '%1'")
                              .arg(Echo(parser.value(o.outcome))),
                          err);
        }
        filter.outcome = word.toStdString();
    }
    if (parser.isSet(o.summary) && parser.isSet(o.csv)) {
        return Refuse(QStringLiteral("--summary and --csv do not go together"), err);
    }
    // An empty value, as in --csv=, is caught here before any database is opened.
    if (parser.isSet(o.csv) && parser.value(o.csv).isEmpty()) {
        return Refuse(QStringLiteral("--csv needs a file name (or - for standard output)"), err);
    }

    std::string failure;
    // From here on the arguments are accepted, so a failure gives status 1 and not the usage
    // status.
    const std::optional<DatabaseUrl> chosen = Chosen(url, failure);
    if (!chosen) {
        err << "nulbase results: " << failure << "\n";
        return kFailedStatus;
    }
    // The queries and the CSV writing stay inside this block, so a DatabaseError from any of them
    // becomes one line on `err` and status 1.
    try {
        const auto c = TestResults::OpenDatabase(*chosen, false, NULBASE_VERSION);
        if (parser.isSet(o.summary)) {
            out << TestResults::SummaryText(TestResults::Summarise(*c, filter)) << std::flush;
            return 0;
        }
        if (parser.isSet(o.csv)) {
            if (!WriteCsv(*c, filter, parser.value(o.csv), out, failure)) {
                err << "nulbase results: " << failure << "\n";
                return kFailedStatus;
            }
            return 0;
        }
        const auto runs = TestResults::ListRuns(*c, filter);
        for (const auto& run : runs) {
            out << TestResults::RunLine(run) << "\n";
        }
        out << std::flush;
        // No match is not a failure: the note goes to `err`, `out` gets no lines and the status
        // stays 0.
        if (runs.empty()) {
            err << "nulbase results: no runs in " << chosen->Shown() << " match\n";
        }
        return 0;
    } catch (const TestResults::DatabaseError& e) {
        err << "nulbase results: " << e.what() << "\n";
        return kFailedStatus;
    }
}

// DatabaseChoiceFrom looks the options up by these names, so the strings in both functions must
// stay the same.
void AddDatabaseOptions(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption(
        QStringLiteral("db"),
        QStringLiteral("Store test runs in this results database: sqlite:PATH or a PostgreSQL "
                       "URI (default: results.sqlite in the data folder)."),
        QStringLiteral("url")));
    parser.addOption(QCommandLineOption(QStringLiteral("no-db"),
                                        QStringLiteral("Store test runs in no database.")));
}

// Success has three forms: `none` set, `url` set, or neither, which leaves the default file to be
// found when a run is stored. `problem` comes without a full stop, and ParseCommandLine adds one.
std::optional<DatabaseChoice> DatabaseChoiceFrom(const QCommandLineParser& parser,
                                                 QString& problem) {
    DatabaseChoice choice;
    const bool db = parser.isSet(QStringLiteral("db"));
    if (parser.isSet(QStringLiteral("no-db"))) {
        if (db) {
            problem = QStringLiteral("--db and --no-db do not go together");
            return std::nullopt;
        }
        choice.none = true;
        return choice;
    }
    // An unusable --db is an error here, not a silent return to the default file.
    if (db) {
        choice.url = UrlFrom(parser.value(QStringLiteral("db")), problem);
        if (!choice.url) {
            return std::nullopt;
        }
    }
    return choice;
}

// Returns nothing, so the caller cannot mistake a storage problem for a failed test; what goes
// wrong is told on `err`.
void StoreFinishedRecord(const TestPlans::TestRecord& record, const DatabaseChoice& choice,
                         std::ostream& err) {
    if (choice.none) {
        return;
    }
    // Needed even when --db names the database, because a run that cannot be stored goes to the
    // spool in this folder.
    const auto folder = TestResults::DataFolder();
    std::string problem;
    const std::optional<DatabaseUrl> url = Chosen(choice.url, problem);
    // With neither a URL nor a folder, `problem` holds the text from Chosen. With a URL but no
    // folder it is empty, and the message about the spool is used.
    if (!url || !folder) {
        err << "nulbase: warning: the run was not stored in a results database: "
            << (problem.empty() ? "no data folder for the spool (neither XDG_DATA_HOME nor "
                                  "HOME is set)"
                                : problem)
            << "\n";
        return;
    }
    const TestResults::StoreReport report =
        TestResults::StoreOrSpool(record, *url, *folder, NULBASE_VERSION);
    for (const std::string& line : report.warnings) {
        err << "nulbase: " << line << "\n";
    }
    err << std::flush;
}

}  // namespace App
