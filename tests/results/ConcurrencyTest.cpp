// Eight stations storing at once into one database: every run there once, none spooled.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

#include "results/Queries.h"
#include "tests/results/ResultsFixture.h"

// POSIX leaves the declaration of environ to the program. It is passed to the spawned stations so
// that they inherit this test's environment.
extern char** environ;

namespace ResultsTest {
namespace {

TEST(ConcurrencyTest, EightStationsStoringAtOnceLoseAndDoubleNothing) {
    FreshDatabase db(kEngine);
    constexpr int kStations = 8;
    constexpr int kRuns = 25;
    // Runs that every station stores, where kRuns are its own. They must end up in the database
    // once, whichever station comes first.
    constexpr int kShared = 5;
    // The database is fresh: the stations also race to make its schema.
    std::vector<pid_t> pids;
    // Keeps each folder until the end of the test; destroying one earlier would delete it under a
    // running station.
    std::vector<std::unique_ptr<TempFolder>> folders;
    const std::string url = db.Url().Shown();
    for (int i = 0; i < kStations; ++i) {
        folders.push_back(std::make_unique<TempFolder>());
        // Named variables, because args holds pointers into these strings and they must live until
        // posix_spawn returns.
        const std::string station = std::to_string(i), runs = std::to_string(kRuns),
                          shared = std::to_string(kShared);
        const char* args[] = {NULBASE_STORE_WORKER,
                              url.c_str(),
                              station.c_str(),
                              runs.c_str(),
                              shared.c_str(),
                              folders.back()->Path().c_str(),
                              nullptr};
        pid_t pid = 0;
        // posix_spawn returns the error number itself, so 0 is success. The stations are separate
        // processes, so they meet only in the database and share no memory or locks.
        ASSERT_EQ(posix_spawn(&pid, NULBASE_STORE_WORKER, nullptr, nullptr,
                              const_cast<char* const*>(args), environ),
                  0);
        pids.push_back(pid);
    }
    // All stations are waited for before anything is counted, so the totals below are final.
    for (const pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station lost runs";
    }
    const auto c = db.Open();
    // 8 * 25 + 5 = 205 runs. A lost run makes the count smaller and a doubled one makes it larger,
    // while the distinct count below shows that the ids differ.
    const std::int64_t expected = kStations * kRuns + kShared;
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs"), expected);
    EXPECT_EQ(Count(*c, "SELECT COUNT(DISTINCT run_id) FROM runs"), expected);
    // Six measurements a run, 1230 in all, so a run stored without all its measurements shows
    // here.
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM measurements"), expected * 6);
    // One row for each migration, so the race to make the schema must not have recorded any of
    // them twice.
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM schema_version"),
              static_cast<std::int64_t>(TestResults::Migrations().size()));
    for (int i = 0; i < kStations; ++i) {
        TestResults::RunFilter f;
        f.station = "station-" + std::to_string(i);
        // Its own runs, and the shared ones it happened to store first.
        EXPECT_GE(TestResults::ListRuns(*c, f).size(), static_cast<std::size_t>(kRuns));
    }
}

}  // namespace
}  // namespace ResultsTest
