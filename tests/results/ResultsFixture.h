#pragma once
// The results tests' fixture: a temporary folder of the test's own, a record shaped like the
// runner's, and a fresh database on the engine under test (an SQLite file in the folder, or a
// database of its own on the test PostgreSQL server that ctest starts).

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "plans/TestRecord.h"
#include "results/Connection.h"
#include "results/DatabaseUrl.h"
#include "results/Schema.h"

namespace ResultsTest {

using namespace std::chrono_literals;
using TestPlans::Outcome;
using TestPlans::TestRecord;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "nulbase-results.XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

inline std::chrono::system_clock::time_point At(int day, int hour, int minute = 0) {
    using namespace std::chrono;
    return system_clock::time_point(sys_days{year{2026} / December / day} + hours{hour} +
                                    minutes{minute});
}

// A run of `steps` steps of `perStep` measurements each; values i + 0.25 * k.
inline TestRecord SampleRecord(const std::string& runId, const std::string& serial,
                               Outcome outcome = Outcome::Pass, int steps = 2, int perStep = 3) {
    TestRecord r;
    r.runId = runId;
    r.planName = "self-test";
    r.planFile = "/usr/share/nulbase/plans/self-test.toml";
    r.planSha256 = std::string(64, 'a');
    r.serial = serial;
    r.board = "sim";
    r.device = 0;
    r.boardModel = "TRX-5520";
    r.hostName = "station-1";
    r.programVersion = "0.1";
    r.start = At(24, 9);
    r.end = r.start + 3s;
    r.outcome = outcome;
    for (int i = 0; i < steps; ++i) {
        TestPlans::StepRecord s;
        s.name = "step " + std::to_string(i);
        s.kind = "acquire";
        s.outcome = Outcome::Pass;
        s.start = r.start + std::chrono::seconds(i);
        s.end = s.start + 500ms;
        for (int k = 0; k < perStep; ++k) {
            TestPlans::MeasurementRecord m;
            m.name = "m" + std::to_string(k);
            m.value = i + 0.25 * k;
            m.unit = "V";
            m.lowerLimit = -1.0;
            m.upperLimit = 10.0;
            m.outcome = Outcome::Pass;
            s.measurements.push_back(m);
        }
        r.steps.push_back(s);
    }
    return r;
}

inline std::string RandomName(const char* prefix) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = prefix;
    for (int i = 0; i < 12; ++i) {
        name += kDigits[random() % 36];
    }
    return name;
}

// The test server's URL (for its "nulbase" database), from the file the ctest fixture wrote.
// A test on PostgreSQL without a server fails saying why; it never skips.
inline std::string ServerUrl() {
    const char* state = std::getenv("NULBASE_TEST_PG_STATE");
    if (state == nullptr) {
        throw std::runtime_error(
            "NULBASE_TEST_PG_STATE is not set: run these tests through ctest, whose fixture "
            "starts the server (scripts/pg-test-cluster.sh start STATEFILE)");
    }
    std::ifstream in(state);
    std::string folder, url;
    std::getline(in, folder);
    std::getline(in, url);
    if (url.empty()) {
        throw std::runtime_error(std::string("no test PostgreSQL server: ") + state +
                                 " is missing or empty (did the fixture fail to start it?)");
    }
    return url;
}

// A URL naming another database of the same server.
inline std::string WithDatabase(const std::string& url, const std::string& name) {
    const std::size_t slash = url.find("/nulbase");
    return url.substr(0, slash + 1) + name + url.substr(slash + 8);
}

inline TestResults::DatabaseUrl Parsed(const std::string& text) {
    const auto parse = TestResults::ParseDatabaseUrl(text);
    if (!parse.url) {
        throw std::runtime_error(parse.problem);
    }
    return *parse.url;
}

// A fresh, empty database of its own on the engine under test.
class FreshDatabase {
  public:
    explicit FreshDatabase(TestResults::Engine engine) : engine_(engine) {
        if (engine == TestResults::Engine::Sqlite) {
            url_ = Parsed("sqlite:" + folder_.Path() + "/results.sqlite");
            return;
        }
        const std::string server = ServerUrl();
        name_ = RandomName("t_");
        // Our own name, made of [a-z0-9_]: CREATE DATABASE takes no parameters.
        auto admin = TestResults::OpenPostgres(server, "test server");
        admin->Execute("CREATE DATABASE " + name_);
        url_ = Parsed(WithDatabase(server, name_));
    }
    ~FreshDatabase() {
        if (!name_.empty()) {
            try {
                auto admin = TestResults::OpenPostgres(ServerUrl(), "test server");
                admin->Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
            } catch (...) {
            }
        }
    }
    const TestResults::DatabaseUrl& Url() const { return url_; }
    const std::string& Folder() const { return folder_.Path(); }
    std::unique_ptr<TestResults::Connection> Open(bool create = true) const {
        return TestResults::OpenDatabase(url_, create, "0.1");
    }
    TestResults::Engine Kind() const { return engine_; }

  private:
    TestResults::Engine engine_;
    TempFolder folder_;
    TestResults::DatabaseUrl url_;
    std::string name_;
};

#if defined(NULBASE_TEST_ON_POSTGRES)
inline constexpr TestResults::Engine kEngine = TestResults::Engine::Postgres;
#else
inline constexpr TestResults::Engine kEngine = TestResults::Engine::Sqlite;
#endif

inline std::int64_t Count(TestResults::Connection& c, const std::string& sql) {
    std::int64_t n = -1;
    c.Query(sql, {}, [&](const TestResults::Row& row) { n = row.IntAt(0); });
    return n;
}

}  // namespace ResultsTest
