/*
 * Turns a run into a JSON file and, later, such files back into runs in their databases. SpoolRun
 * writes the text from SpoolText under a name made from the run id. SendSpool reads each listed
 * file through ReadSpoolText, groups the runs by database so that each is opened once, stores them
 * one by one and removes a file after its run is stored. SpoolText and ReadSpoolText must change
 * together, since they share key names, time units and outcome words.
 */
#include "results/Spool.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "export/OutputFile.h"
#include "results/RunStore.h"
#include "results/Schema.h"

namespace TestResults {

namespace {
using nlohmann::json;
using TestPlans::MeasurementRecord;
using TestPlans::Outcome;
using TestPlans::StepRecord;
using TestPlans::TestRecord;

// The reader wants this marker exactly and refuses a format version above its own, while a lower
// one is read like the current one. A key added to the format is therefore missing from files
// already waiting, and reading it with at() would turn them away.
constexpr const char* kFormat = "nulbase spooled run";
constexpr int kFormatVersion = 1;
// A spool file is a run's record; anything far larger is not one of ours.
constexpr std::uintmax_t kLargestSpoolFile = 64u << 20;

// Times travel as whole microseconds since the epoch; a finer clock loses the rest, so 1.2345678 s
// becomes 1234567.
std::int64_t Micros(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}
std::chrono::system_clock::time_point FromMicros(std::int64_t us) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::microseconds(us)));
}

// JSON has no NaN or infinity; those travel as text.
json Double(const std::optional<double>& v) {
    // Null stands for a value that is absent. The JSON library would write NaN as null too, and it
    // would come back as no value at all, hence the text form below.
    if (!v) {
        return nullptr;
    }
    if (std::isfinite(*v)) {
        return *v;
    }
    return DoubleText(*v);
}
// The reverse of Double; the three words must be the ones DoubleText writes. Other text, or a type
// that is neither number nor string, throws, and ReadSpoolText turns that into its problem text.
std::optional<double> DoubleFrom(const json& j) {
    if (j.is_null()) {
        return std::nullopt;
    }
    if (j.is_number()) {
        return j.get<double>();
    }
    const std::string s = j.get<std::string>();
    if (s == "Infinity") {
        return HUGE_VAL;
    }
    if (s == "-Infinity") {
        return -HUGE_VAL;
    }
    if (s == "NaN") {
        return std::nan("");
    }
    throw std::runtime_error("a value is neither a number nor null");
}

// Compares with the same OutcomeWord that SpoolText writes with, so the words cannot drift apart.
// A new outcome has to be added to this list, or files holding it are refused.
Outcome OutcomeFrom(const json& j) {
    const std::string s = j.get<std::string>();
    for (Outcome o : {Outcome::Pass, Outcome::Fail, Outcome::Error}) {
        if (s == TestPlans::OutcomeWord(o)) {
            return o;
        }
    }
    throw std::runtime_error("an outcome is not PASS, FAIL or ERROR");
}

// The run's id names its file when it is a plain word (the UUID a run gets); any other id is
// written in hex, so that no id can reach outside the folder.
std::string FileNameFor(const std::string& runId) {
    // A leading dot rules an id out because SpoolFiles skips hidden names, and such a run would
    // never be sent.
    const bool plain = !runId.empty() && runId.size() <= 100 && runId[0] != '.' &&
                       std::all_of(runId.begin(), runId.end(), [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c == '.';
                       });
    if (plain) {
        return runId + ".json";
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = "x";
    // Two digits a byte, after an x: the id a/b becomes x612f62.json, and an empty id x.json.
    // Cutting at 100 bytes keeps the name to 206 characters, within the usual limit of 255 for a
    // file name.
    for (const char c : runId.substr(0, 100)) {
        name += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
        name += kHex[static_cast<unsigned char>(c) & 0xF];
    }
    return name + ".json";
}

bool MakeFolder(const std::string& path, std::string& reason) {
    // Makes the last part as well, since the whole path is a folder here: for a/b it makes a,
    // then, when no slash is left and substr takes everything, a/b. That last round ends the loop.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            reason = "cannot make the folder " + folder + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}
}  // namespace

std::string SpoolText(const DatabaseUrl& url, const TestRecord& r) {
    // Starts as an array so that a run without steps is written as [] and not as null. Steps and
    // measurements carry no index; their order in the arrays is what keeps their positions.
    json steps = json::array();
    for (const StepRecord& s : r.steps) {
        json measurements = json::array();
        for (const MeasurementRecord& m : s.measurements) {
            measurements.push_back({{"name", m.name},
                                    {"value", Double(m.value)},
                                    {"unit", m.unit},
                                    {"lower_limit", Double(m.lowerLimit)},
                                    {"upper_limit", Double(m.upperLimit)},
                                    {"outcome", TestPlans::OutcomeWord(m.outcome)},
                                    {"reason", m.reason}});
        }
        steps.push_back({{"name", s.name},
                         {"kind", s.kind},
                         {"outcome", TestPlans::OutcomeWord(s.outcome)},
                         {"reason", s.reason},
                         {"start_us", Micros(s.start)},
                         {"end_us", Micros(s.end)},
                         {"measurements", std::move(measurements)}});
    }
    json record = {{"run_id", r.runId},
                   {"plan_name", r.planName},
                   {"plan_file", r.planFile},
                   {"plan_sha256", r.planSha256},
                   {"serial", r.serial},
                   {"board", r.board},
                   {"device", r.device},
                   {"board_model", r.boardModel},
                   {"host_name", r.hostName},
                   {"program_version", r.programVersion},
                   {"start_us", Micros(r.start)},
                   {"end_us", Micros(r.end)},
                   {"outcome", TestPlans::OutcomeWord(r.outcome)},
                   {"reason", r.reason},
                   {"steps", std::move(steps)}};
    // ReadSpoolText has to be able to parse the Shown() form back into a URL. SendSpool works out
    // `makeFolder` afresh instead of relying on this text.
    const json file = {{"format", kFormat},
                       {"format_version", kFormatVersion},
                       {"database", url.Shown()},
                       {"record", std::move(record)}};
    // Text that is not UTF-8 is noticed here, where dump throws, and not while the objects are
    // built; callers must be ready for that.
    return file.dump(1) + "\n";
}

// Reports failure through `problem` instead of throwing: a missing key, a wrong type and broken
// JSON all end in the handler below. On success both `url` and `record` are set; otherwise
// `record` is empty, which is what SendSpool tests. Keys it does not know are ignored.
SpoolRead ReadSpoolText(const std::string& text) {
    SpoolRead out;
    try {
        const json file = json::parse(text);
        if (file.at("format").get<std::string>() != kFormat) {
            out.problem = "not a spooled run";
            return out;
        }
        // Looked at before the other fields, because a newer format may have changed them, and the
        // user should hear about the version rather than about a missing key.
        if (file.at("format_version").get<int>() > kFormatVersion) {
            out.problem = "written by a newer nulbase (format version " +
                          std::to_string(file.at("format_version").get<int>()) + ")";
            return out;
        }
        UrlParse url = ParseDatabaseUrl(file.at("database").get<std::string>());
        if (!url.url) {
            out.problem = "its database cannot be read: " + url.problem;
            return out;
        }
        const json& j = file.at("record");
        // Filled as a local and moved into the result at the very end, so a bad value in the last
        // measurement cannot leave half a run behind.
        TestRecord r;
        r.runId = j.at("run_id").get<std::string>();
        r.planName = j.at("plan_name").get<std::string>();
        r.planFile = j.at("plan_file").get<std::string>();
        r.planSha256 = j.at("plan_sha256").get<std::string>();
        r.serial = j.at("serial").get<std::string>();
        r.board = j.at("board").get<std::string>();
        r.device = j.at("device").get<int>();
        r.boardModel = j.at("board_model").get<std::string>();
        r.hostName = j.at("host_name").get<std::string>();
        r.programVersion = j.at("program_version").get<std::string>();
        r.start = FromMicros(j.at("start_us").get<std::int64_t>());
        r.end = FromMicros(j.at("end_us").get<std::int64_t>());
        r.outcome = OutcomeFrom(j.at("outcome"));
        r.reason = j.at("reason").get<std::string>();
        for (const json& js : j.at("steps")) {
            StepRecord s;
            s.name = js.at("name").get<std::string>();
            s.kind = js.at("kind").get<std::string>();
            s.outcome = OutcomeFrom(js.at("outcome"));
            s.reason = js.at("reason").get<std::string>();
            s.start = FromMicros(js.at("start_us").get<std::int64_t>());
            s.end = FromMicros(js.at("end_us").get<std::int64_t>());
            for (const json& jm : js.at("measurements")) {
                MeasurementRecord m;
                m.name = jm.at("name").get<std::string>();
                m.value = DoubleFrom(jm.at("value"));
                m.unit = jm.at("unit").get<std::string>();
                m.lowerLimit = DoubleFrom(jm.at("lower_limit"));
                m.upperLimit = DoubleFrom(jm.at("upper_limit"));
                m.outcome = OutcomeFrom(jm.at("outcome"));
                m.reason = jm.at("reason").get<std::string>();
                s.measurements.push_back(std::move(m));
            }
            r.steps.push_back(std::move(s));
        }
        out.url = std::move(url.url);
        out.record = std::move(r);
    } catch (const std::exception& e) {
        // Keeps a failed read from returning a database without a run.
        out.url.reset();
        out.problem = std::string("not a readable spooled run (") + e.what() + ")";
    }
    return out;
}

std::optional<std::string> SpoolRun(const std::string& spoolFolder, const DatabaseUrl& url,
                                    const TestRecord& record, std::string& reason) {
    if (!MakeFolder(spoolFolder, reason)) {
        return std::nullopt;
    }
    // The whole text is made before the file is touched, so a record that cannot be written as
    // JSON leaves no file.
    std::string text;
    try {
        text = SpoolText(url, record);
    } catch (const std::exception& e) {
        // Text that is not UTF-8 cannot be written as JSON; the record files keep the run.
        reason = std::string("the run cannot be written to the spool: ") + e.what();
        return std::nullopt;
    }
    // The name depends on the run id alone, so spooling the same run again goes to the same path
    // instead of adding a second file.
    const std::string path = spoolFolder + "/" + FileNameFor(record.runId);
    if (!DataExport::WriteFileReplacing(path, text, reason)) {
        reason = path + ": " + reason;
        return std::nullopt;
    }
    return path;
}

std::vector<std::string> SpoolFiles(const std::string& spoolFolder) {
    std::vector<std::string> files;
    DIR* dir = ::opendir(spoolFolder.c_str());
    // A folder that does not exist, as before the first spooled run, counts as an empty spool.
    if (dir == nullptr) {
        return files;
    }
    while (const dirent* e = ::readdir(dir)) {
        // Six characters are the least a name can have: one before .json. Testing the size first
        // also keeps size() - 5 from wrapping round in the comparison.
        const std::string name = e->d_name;
        // Hidden names are files being written (OutputFile's temporaries).
        if (name.empty() || name[0] == '.' || name.size() < 6 ||
            name.compare(name.size() - 5, 5, ".json") != 0) {
            continue;
        }
        files.push_back(spoolFolder + "/" + name);
    }
    ::closedir(dir);
    // readdir gives names in no fixed order; sorting makes the order of sending and of the
    // messages repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

SyncReport SendSpool(const std::string& dataFolder, const std::optional<DatabaseUrl>& only,
                     const std::string& programVersion) {
    SyncReport report;
    struct Entry {
        std::string path;
        TestRecord record;
    };
    // Keyed by the URL's shown form: three files for one database and one for another mean two
    // connections, not four.
    std::map<std::string, std::pair<DatabaseUrl, std::vector<Entry>>> byDatabase;
    for (const std::string& path : SpoolFiles(SpoolFolder(dataFolder))) {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            continue;  // sent meanwhile by another nulbase
        }
        // Tested before reading, so a huge file is never loaded into memory. The limit is 67108864
        // bytes, and a file of exactly that size is still read.
        if (static_cast<std::uintmax_t>(st.st_size) > kLargestSpoolFile) {
            report.problems.push_back(path + ": too large to be a spooled run; left as it is");
            ++report.waiting;
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in && !in.eof()) {
            continue;
        }
        SpoolRead read = ReadSpoolText(text.str());
        if (!read.record) {
            // A file that cannot be read does not tell which database it was for. When only one
            // database is asked about, it is therefore left out of the report; otherwise it is
            // named and counted as waiting.
            if (!only) {
                report.problems.push_back(path + ": " + read.problem + "; left as it is");
                ++report.waiting;
            }
            continue;
        }
        if (only && !read.url->SameDatabase(*only)) {
            continue;
        }
        DatabaseUrl url = *read.url;
        // Only the default database's folder may be made. For a file anywhere else a missing
        // folder makes the open fail, and the runs stay in the spool, rather than a new database
        // appearing in a folder made on the spot.
        url.makeFolder =
            url.engine == Engine::Sqlite && url.path == DefaultDatabasePath(dataFolder);
        auto& slot = byDatabase[url.Shown()];
        slot.first = url;
        slot.second.push_back({path, std::move(*read.record)});
    }
    for (auto& [shown, slot] : byDatabase) {
        auto& [url, entries] = slot;
        std::unique_ptr<Connection> c;
        try {
            // Creates a missing SQLite file and brings the schema up to date before the first run
            // goes in.
            c = OpenDatabase(url, true, programVersion);
        } catch (const DatabaseError& e) {
            // One problem line covers the whole group, but each of its runs counts: four files for
            // an unreachable database add 4 to `waiting`. The loop goes on to the next database.
            report.problems.push_back(e.what());
            report.waiting += static_cast<int>(entries.size());
            continue;
        }
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Caught run by run, so one the database refuses stays in the spool while those after
            // it are still tried.
            try {
                const Stored s = StoreRun(*c, entries[i].record);
                // Raises whichever counter the condition picks. The file goes in both cases, since
                // the run is in the database either way; when StoreRun throws, the removal is not
                // reached.
                ++(s == Stored::New ? report.sent : report.alreadyThere);
                ::unlink(entries[i].path.c_str());
            } catch (const DatabaseError& e) {
                report.problems.push_back(entries[i].path + ": " + e.what());
                ++report.waiting;
            }
        }
    }
    return report;
}

}  // namespace TestResults
