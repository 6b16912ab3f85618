// One station of the concurrency test: stores `runs` runs of its own and the `shared` runs
// every station stores, each through a connection of its own as `nulbase test` does.
// Exit status 0 when every run went into the database (none spooled, none lost).
#include <cstdlib>
#include <iostream>
#include <string>

#include "results/StoreOrSpool.h"
#include "tests/results/ResultsFixture.h"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: store_worker URL STATION RUNS SHARED DATAFOLDER\n";
        return 2;
    }
    const auto url = ResultsTest::Parsed(argv[1]);
    const std::string station = argv[2];
    const int runs = std::atoi(argv[3]);
    const int shared = std::atoi(argv[4]);
    const std::string dataFolder = argv[5];
    int failed = 0;
    auto store = [&](const std::string& id) {
        TestPlans::TestRecord r = ResultsTest::SampleRecord(id, "SN-" + id);
        r.hostName = "station-" + station;
        const auto report = TestResults::StoreOrSpool(r, url, dataFolder, "0.1");
        if (report.result != TestResults::StoreReport::Result::Stored &&
            report.result != TestResults::StoreReport::Result::AlreadyThere) {
            ++failed;
            for (const std::string& w : report.warnings) {
                std::cerr << "station " << station << ": " << w << "\n";
            }
        }
    };
    for (int i = 0; i < runs; ++i) {
        store("s" + station + "-" + std::to_string(i));
        if (i < shared) {
            store("shared-" + std::to_string(i));
        }
    }
    return failed == 0 ? 0 : 1;
}
