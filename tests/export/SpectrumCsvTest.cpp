// The spectrum's CSV: a row per bin, frequency and level, and a file that is whole or not there.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/SpectrumCsv.h"
#include "tests/export/ExportFixture.h"

using namespace DataExport;
using ExportTest::ReadAll;
using ExportTest::TempFolder;
using ExportTest::WriteAll;

// Checks the spectrum's text directly, then the file written from it, against each other.
// Frequencies are the bin number times the bin width, and levels are rounded to four decimals. A
// write that fails partway must report its reason, keep the target's earlier content and leave no
// other file in the folder.
TEST(SpectrumCsv, EachBinIsItsFrequencyAndItsLevel) {
    // The last two levels test rounding: 0.00004 becomes 0.0000 and -99.99996 carries over to
    // -100.0000.
    const std::vector<double> dbfs{-120.5, -6.0206, -370.0, 0.00004, -99.99996};
    EXPECT_EQ(SpectrumCsvText(12.20703125, dbfs),
              "frequency_Hz,level_dBFS\n"
              "0,-120.5000\n"
              "12.20703125,-6.0206\n"
              "24.4140625,-370.0000\n"
              "36.62109375,0.0000\n"
              "48.828125,-100.0000\n");
    EXPECT_EQ(SpectrumCsvText(20.0, {}), "frequency_Hz,level_dBFS\n");
}

TEST(SpectrumCsv, AFailedWriteLeavesTheTargetAsItWas) {
    TempFolder folder;
    const std::string path = folder / "spectrum.csv";
    // Many bins, so the file is written in several pieces and the second one fails.
    const std::vector<double> dbfs(200000, -120.0);
    std::string reason;
    ASSERT_TRUE(WriteSpectrumCsv(path, 0.5, dbfs, reason)) << reason;
    EXPECT_EQ(ReadAll(path), SpectrumCsvText(0.5, dbfs));

    WriteAll(path, "before\n");
    int writes = 0;
    OutputOptions failing;
    // The first piece goes out for real, so the failure meets a file already begun. errno is set
    // because the reported reason is taken from it.
    failing.write = [&writes](int fd, const void* data, std::size_t size) -> ssize_t {
        if (++writes == 2) {
            errno = ENOSPC;
            return -1;
        }
        return ::write(fd, data, size);
    };
    EXPECT_FALSE(WriteSpectrumCsv(path, 0.5, dbfs, reason, failing));
    EXPECT_NE(reason.find("No space left on device"), std::string::npos) << reason;
    EXPECT_EQ(ReadAll(path), "before\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"spectrum.csv"});

    EXPECT_FALSE(WriteSpectrumCsv(folder / "missing/spectrum.csv", 0.5, dbfs, reason));
    EXPECT_FALSE(reason.empty());
}
