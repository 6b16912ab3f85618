// The PostgreSQL server goes away in the middle of a run: the run is spooled, the exit is the
// test's own, and once the server is back the spool is sent and every run is there once. This
// test starts a server of its own, since it stops it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "results/RunStore.h"
#include "results/Spool.h"
#include "results/StoreOrSpool.h"
#include "tests/results/ResultsFixture.h"

namespace ResultsTest {
namespace {

using namespace TestResults;
using ::testing::HasSubstr;
using Result = StoreReport::Result;

class OwnServer {
  public:
    OwnServer() : state_(folder_.Path() + "/server.state") { Run("start"); }
    ~OwnServer() { std::system(Command("stop").c_str()); }
    void Halt() { Run("halt"); }
    void Restart() { Run("restart"); }
    std::string Url() const {
        std::ifstream in(state_);
        std::string dir, url;
        std::getline(in, dir);
        std::getline(in, url);
        return url;
    }

  private:
    std::string Command(const char* what) const {
        return std::string("bash '") + NULBASE_PG_CLUSTER_SCRIPT + "' " + what + " '" + state_ +
               "'";
    }
    void Run(const char* what) {
        if (std::system(Command(what).c_str()) != 0) {
            throw std::runtime_error(std::string("the test's own PostgreSQL server did not ") +
                                     what + " (see the script's message above)");
        }
    }
    TempFolder folder_;
    std::string state_;
};

TEST(PgOutageTest, AServerStoppedMidRunSpoolsTheRunAndItIsStoredOnceWhenBack) {
    OwnServer server;
    TempFolder data;
    const DatabaseUrl url = Parsed(server.Url());
    ASSERT_EQ(StoreOrSpool(SampleRecord("run-1", "SN1"), url, data.Path(), "0.1").result,
              Result::Stored);

    // A station connected at the start of its run; the server stops before the run ends.
    auto connection = OpenDatabase(url, true, "0.1");
    server.Halt();
    EXPECT_THROW(StoreRun(*connection, SampleRecord("run-2", "SN1")), DatabaseError);
    const StoreReport spooled = StoreOrSpool(SampleRecord("run-2", "SN1"), url, data.Path(), "0.1");
    EXPECT_EQ(spooled.result, Result::Spooled);
    ASSERT_EQ(spooled.warnings.size(), 1u);
    EXPECT_THAT(spooled.warnings[0], HasSubstr(url.Shown()));

    server.Restart();
    const StoreReport back = StoreOrSpool(SampleRecord("run-3", "SN1"), url, data.Path(), "0.1");
    EXPECT_EQ(back.result, Result::Stored);
    EXPECT_EQ(back.sentFromSpool, 1);
    EXPECT_TRUE(SpoolFiles(SpoolFolder(data.Path())).empty());

    // The same run spooled and sent again is not doubled.
    std::string reason;
    ASSERT_TRUE(SpoolRun(SpoolFolder(data.Path()), url, SampleRecord("run-2", "SN1"), reason));
    EXPECT_EQ(SendSpool(data.Path(), std::nullopt, "0.1").alreadyThere, 1);

    const auto c = OpenDatabase(url, false, "0.1");
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM runs"), 3);
    EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM measurements"), 18);
}

TEST(PgOutageTest, AServerThatIsNotThereSpoolsAtOnceWithLibpqsReason) {
    TempFolder data;
    const DatabaseUrl url =
        Parsed("postgresql://nobody@/nulbase?host=" + data.Path() + "/no-server-here");
    const StoreReport report = StoreOrSpool(SampleRecord("run-1", "SN1"), url, data.Path(), "0.1");
    EXPECT_EQ(report.result, Result::Spooled);
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_THAT(report.warnings[0], HasSubstr("No such file or directory"));
}

}  // namespace
}  // namespace ResultsTest
