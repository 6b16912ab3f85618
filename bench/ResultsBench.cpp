// The results database: runs stored per second for a record of the self-test's size, on SQLite
// and on PostgreSQL, each as `nulbase test` stores it (open, check the schema, one
// transaction) and on a connection already open; a unit's runs (--serial) and the summary
// (--summary) on a database of 100,000 runs.
//
// PostgreSQL: NULBASE_BENCH_PG_URL names a server's database (bench/results-bench.sh starts a
// throwaway one and runs this); the benchmarks work in a schema of their own there and drop
// it after. Without it the PostgreSQL benchmarks report that they did not run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "plans/TestRecord.h"
#include "results/Queries.h"
#include "results/RunStore.h"
#include "results/Schema.h"

namespace {

using namespace TestResults;
using TestPlans::Outcome;

constexpr int kQueryRuns = 100000;
constexpr int kQueryUnits = 20000;  // five runs each

// The shipped self-test's record has 231 steps (outputs, waits, acquisitions, port writes and
// reads) and 154 measurements; `measurements` go one to a step from the first.
constexpr int kSelfTestSteps = 231;
constexpr int kSelfTestMeasurements = 154;

TestPlans::TestRecord Record(const std::string& id, const std::string& serial, int steps,
                             int measurements, std::mt19937_64& random) {
    std::normal_distribution<double> noise(0.0, 0.01);
    TestPlans::TestRecord r;
    r.runId = id;
    r.planName = "self-test";
    r.planFile = "/usr/share/nulbase/plans/self-test.toml";
    r.planSha256 = std::string(64, 'c');
    r.serial = serial;
    r.board = "sim";
    r.boardModel = "TRX-5520";
    r.hostName = "station-1";
    r.programVersion = "0.1";
    r.start = std::chrono::system_clock::now();
    r.end = r.start + std::chrono::seconds(2);
    r.outcome = random() % 10 == 0 ? Outcome::Fail : Outcome::Pass;
    for (int s = 0; s < steps; ++s) {
        TestPlans::StepRecord step;
        step.name = "step " + std::to_string(s);
        step.kind = "acquire";
        step.outcome = Outcome::Pass;
        step.start = r.start;
        step.end = r.end;
        for (int m = s; m < measurements; m += steps) {
            step.measurements.push_back(
                {"m" + std::to_string(m), 1.0 + noise(random), "V", 0.9, 1.1, Outcome::Pass, ""});
        }
        r.steps.push_back(std::move(step));
    }
    return r;
}

std::string RandomTag() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 10; ++i) {
        tag += kDigits[random() % 36];
    }
    return tag;
}

// One database per engine and purpose, made on first use and removed at exit.
class BenchDatabase {
  public:
    static BenchDatabase* For(Engine engine, const char* purpose, benchmark::State& state) {
        const char* pg = std::getenv("NULBASE_BENCH_PG_URL");
        if (engine == Engine::Postgres && pg == nullptr) {
            state.SkipWithError("NULBASE_BENCH_PG_URL is not set (bench/results-bench.sh sets it)");
            return nullptr;
        }
        static std::map<std::string, std::unique_ptr<BenchDatabase>> made;
        auto& slot = made[std::string(engine == Engine::Sqlite ? "sqlite-" : "pg-") + purpose];
        if (!slot) {
            slot.reset(new BenchDatabase(engine, pg));
        }
        return slot.get();
    }
    ~BenchDatabase() {
        if (url_.engine == Engine::Sqlite) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        } else {
            try {
                OpenPostgres(server_, "bench")->Execute("DROP SCHEMA " + schema_ + " CASCADE");
            } catch (const DatabaseError&) {
            }
        }
    }
    const DatabaseUrl& Url() const { return url_; }

  private:
    BenchDatabase(Engine engine, const char* pg) {
        if (engine == Engine::Sqlite) {
            folder_ = (std::filesystem::temp_directory_path() / ("nulbase-bench-" + RandomTag()));
            std::filesystem::create_directories(folder_);
            url_.engine = Engine::Sqlite;
            url_.path = folder_ + "/results.sqlite";
            return;
        }
        server_ = pg;
        schema_ = "bench_" + RandomTag();
        OpenPostgres(server_, "bench")->Execute("CREATE SCHEMA " + schema_);
        url_.engine = Engine::Postgres;
        url_.uri = server_ + (server_.find('?') == std::string::npos ? "?" : "&") +
                   "options=-csearch_path%3D" + schema_;
    }
    std::string folder_, server_, schema_;
    DatabaseUrl url_;
};

void StoreAsTheTestDoes(benchmark::State& state, Engine engine) {
    BenchDatabase* db = BenchDatabase::For(engine, "store", state);
    if (db == nullptr) {
        return;
    }
    std::mt19937_64 random(1);
    const std::string tag = RandomTag();
    std::int64_t n = 0;
    for (auto _ : state) {
        ++n;
        const auto record = Record(tag + std::to_string(n), "SN" + std::to_string(n),
                                   kSelfTestSteps, kSelfTestMeasurements, random);
        const auto c = OpenDatabase(db->Url(), true, "0.1");
        benchmark::DoNotOptimize(StoreRun(*c, record));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void StoreOnAnOpenConnection(benchmark::State& state, Engine engine) {
    BenchDatabase* db = BenchDatabase::For(engine, "store", state);
    if (db == nullptr) {
        return;
    }
    const auto c = OpenDatabase(db->Url(), true, "0.1");
    std::mt19937_64 random(2);
    const std::string tag = RandomTag();
    std::int64_t n = 0;
    for (auto _ : state) {
        ++n;
        const auto record = Record(tag + std::to_string(n), "SN" + std::to_string(n),
                                   kSelfTestSteps, kSelfTestMeasurements, random);
        benchmark::DoNotOptimize(StoreRun(*c, record));
    }
    state.counters["runs_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// 100,000 runs of 2 steps and 6 measurements over 20,000 units, stored as stations store them
// (a self-test's 154 measurements each would make 15 million rows to fill first).
BenchDatabase* Filled(Engine engine, benchmark::State& state) {
    BenchDatabase* db = BenchDatabase::For(engine, "query", state);
    if (db == nullptr) {
        return nullptr;
    }
    const auto c = OpenDatabase(db->Url(), true, "0.1");
    std::int64_t have = 0;
    c->Query("SELECT COUNT(*) FROM runs", {}, [&](const Row& r) { have = r.IntAt(0); });
    if (have >= kQueryRuns) {
        return db;
    }
    // Filling is not what is measured: the disk need not see each run.
    if (engine == Engine::Sqlite) {
        c->Execute("PRAGMA synchronous = OFF");
    } else {
        c->Execute("SET synchronous_commit = off");
    }
    std::mt19937_64 random(3);
    auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
    for (int i = 0; i < kQueryRuns; ++i) {
        auto r = Record("fill-" + std::to_string(i), "SN" + std::to_string(i % kQueryUnits), 2, 6,
                        random);
        r.start = start + std::chrono::minutes(5 * i);
        StoreRun(*c, r);
    }
    return db;
}

void SerialQuery(benchmark::State& state, Engine engine) {
    BenchDatabase* db = Filled(engine, state);
    if (db == nullptr) {
        return;
    }
    const auto c = OpenDatabase(db->Url(), false, "0.1");
    std::int64_t unit = 0;
    std::size_t found = 0;
    for (auto _ : state) {
        RunFilter f;
        f.serial = "SN" + std::to_string(unit++ * 7919 % kQueryUnits);
        found += ListRuns(*c, f).size();
    }
    state.counters["runs_found_per_query"] =
        static_cast<double>(found) / static_cast<double>(state.iterations());
}

void SummaryQuery(benchmark::State& state, Engine engine) {
    BenchDatabase* db = Filled(engine, state);
    if (db == nullptr) {
        return;
    }
    const auto c = OpenDatabase(db->Url(), false, "0.1");
    for (auto _ : state) {
        const Summary s = Summarise(*c, {});
        benchmark::DoNotOptimize(s.plans.size());
    }
}

BENCHMARK_CAPTURE(StoreAsTheTestDoes, sqlite, Engine::Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(StoreAsTheTestDoes, postgres, Engine::Postgres)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(StoreOnAnOpenConnection, sqlite, Engine::Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(StoreOnAnOpenConnection, postgres, Engine::Postgres)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SerialQuery, sqlite, Engine::Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SerialQuery, postgres, Engine::Postgres)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SummaryQuery, sqlite, Engine::Sqlite)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(SummaryQuery, postgres, Engine::Postgres)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
