// An export broken on purpose: each step of putting the pair on disk made to fail, the process
// killed at each step, a full device and a file-size limit. The old pair stays as it was, or
// the new pair is whole, or a reader can tell that the files do not belong together; no
// temporary file outlives the next save into the folder.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csignal>
#include <nlohmann/json.hpp>

#include "export/BlockRecorder.h"
#include "export/CsvExport.h"
#include "export/CsvFormat.h"
#include "export/OutputFile.h"
#include "tests/export/ExportFixture.h"

namespace {

using namespace ExportTest;
using DataExport::ExportBlockCsv;
using DataExport::ExportOutcome;
using DataExport::OutputStep;
using ::testing::HasSubstr;

const std::string kOldCsv = "time_s,ch0_V,ch0_counts\n0,1,2\n";
const std::string kOldJson = "{\"csv_file\": \"pair.csv\", \"old\": true}\n";

Block SmallBlock() {
    Block block(2, 500);
    for (std::int32_t s = 0; s < 500; ++s) {
        block.C(0, s) = s;
        block.C(1, s) = -s;
        block.V(0, s) = s / 3276.8;
        block.V(1, s) = -s / 3276.8;
    }
    return block;
}

std::string Crc32Of(const std::string& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%08lx",
                  crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
    return text;
}

// Whether the sidecar's csv_bytes and csv_crc32 name this CSV.
bool BelongTogether(const std::string& csv, const std::string& json) {
    const auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.contains("csv_bytes") || !j.contains("csv_crc32")) {
        return false;
    }
    return j["csv_bytes"].get<std::uint64_t>() == csv.size() &&
           j["csv_crc32"].get<std::string>() == Crc32Of(csv);
}

TEST(ExportPair, SidecarNamesItsCsvBySizeAndCrc32) {
    TempFolder dir;
    const Block block = SmallBlock();
    ASSERT_EQ(ExportBlockCsv(dir / "pair.csv", Description({0, 1}, 100, 500), block.View()).outcome,
              ExportOutcome::Written);
    const std::string csv = ReadAll(dir / "pair.csv");
    const auto j = nlohmann::json::parse(ReadAll(dir / "pair.json"));
    EXPECT_EQ(j["csv_bytes"].get<std::uint64_t>(), csv.size());
    EXPECT_EQ(j["csv_crc32"].get<std::string>(), Crc32Of(csv));
    // A known crc32: zlib's of "123456789" is cbf43926.
    EXPECT_EQ(Crc32Of("123456789"), "cbf43926");
    // One byte more and the pair no longer matches.
    EXPECT_FALSE(BelongTogether(csv + "\n", ReadAll(dir / "pair.json")));
}

// Each step that can fail, by its place in the export: the CSV's open, header, rows and sync,
// then the sidecar's, then the two renames and the folder syncs after them.
TEST(ExportPair, AFailureAtEachStepLeavesTheOldPairOrATellableMismatch) {
    const Block block = SmallBlock();
    for (int failAt = 0;; ++failAt) {
        TempFolder dir;
        WriteAll(dir / "pair.csv", kOldCsv);
        WriteAll(dir / "pair.json", kOldJson);
        int step = 0;
        std::vector<OutputStep> steps;
        DataExport::ExportOptions options;
        options.output.fault = [&](OutputStep s) {
            steps.push_back(s);
            return step++ == failAt ? EIO : 0;
        };
        const auto result = ExportBlockCsv(dir / "pair.csv", Description({0, 1}, 100, 500),
                                           block.View(), {}, options);
        if (step <= failAt) {
            // Every step ran and none failed: the last case was the last step.
            EXPECT_EQ(result.outcome, ExportOutcome::Written);
            EXPECT_GE(failAt, 8) << "fewer steps than the pair needs";
            break;
        }
        SCOPED_TRACE("failing step " + std::to_string(failAt));
        EXPECT_EQ(result.outcome, ExportOutcome::Failed);
        EXPECT_THAT(result.message, HasSubstr("Input/output error"));
        const std::string csv = ReadAll(dir / "pair.csv");
        const std::string json = ReadAll(dir / "pair.json");
        if (csv == kOldCsv) {
            EXPECT_EQ(json, kOldJson);
        } else if (json == kOldJson) {
            // Between the renames: the old sidecar does not name the new CSV.
            EXPECT_FALSE(BelongTogether(csv, json));
        } else {
            // Both renamed, a folder sync failed: a whole new pair.
            EXPECT_TRUE(BelongTogether(csv, json));
        }
        EXPECT_THAT(dir.Names(), ::testing::ElementsAre("pair.csv", "pair.json"));
    }
}

// The process killed at each step, as a power cut or SIGKILL would: what is left is the old
// pair, a mismatch a reader can tell, or the new pair; the next export into the folder removes
// the temporaries the dead process left.
TEST(ExportPair, KilledAtEachStepLeavesNothingMisleadingAndTheNextSaveCleansUp) {
    const Block block = SmallBlock();
    for (int killAt = 0; killAt < 12; ++killAt) {
        SCOPED_TRACE("killed at step " + std::to_string(killAt));
        TempFolder dir;
        WriteAll(dir / "pair.csv", kOldCsv);
        WriteAll(dir / "pair.json", kOldJson);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int step = 0;
            DataExport::ExportOptions options;
            options.output.fault = [&](OutputStep) {
                if (step++ == killAt) {
                    raise(SIGKILL);
                }
                return 0;
            };
            const auto result = ExportBlockCsv(dir / "pair.csv", Description({0, 1}, 100, 500),
                                               block.View(), {}, options);
            _exit(result.outcome == ExportOutcome::Written ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        const std::string csv = ReadAll(dir / "pair.csv");
        const std::string json = ReadAll(dir / "pair.json");
        if (csv == kOldCsv) {
            EXPECT_EQ(json, kOldJson);
        } else {
            EXPECT_EQ(BelongTogether(csv, json), json != kOldJson);
        }
        if (!killed) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_TRUE(BelongTogether(csv, json));
            break;
        }
        // The next save here removes what the dead process left, and only that.
        ASSERT_EQ(
            ExportBlockCsv(dir / "other.csv", Description({0, 1}, 100, 500), block.View()).outcome,
            ExportOutcome::Written);
        EXPECT_THAT(dir.Names(),
                    ::testing::ElementsAre("other.csv", "other.json", "pair.csv", "pair.json"));
    }
}

TEST(ExportPair, AFullDeviceFailsWithItsReason) {
    const Block block = SmallBlock();
    const auto result = ExportBlockCsv("/dev/full", Description({0, 1}, 100, 500), block.View());
    EXPECT_EQ(result.outcome, ExportOutcome::Failed);
    EXPECT_THAT(result.message, HasSubstr("\"/dev/full\""));
    EXPECT_THAT(result.message, HasSubstr("No space left on device"));
}

// A file-size limit in a child, so this process keeps its own: the export fails with the
// system's reason, the old pair stays, and no temporary file is left.
TEST(ExportPair, AFileSizeLimitFailsAndKeepsTheOldPair) {
    TempFolder dir;
    WriteAll(dir / "pair.csv", kOldCsv);
    WriteAll(dir / "pair.json", kOldJson);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{16 * 1024, 16 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        Block big(4, 20000);
        const auto result =
            ExportBlockCsv(dir / "pair.csv", Description({0, 1, 2, 3}, 100, 20000), big.View());
        const bool ok = result.outcome == ExportOutcome::Failed &&
                        result.message.find("File too large") != std::string::npos;
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(dir / "pair.csv"), kOldCsv);
    EXPECT_EQ(ReadAll(dir / "pair.json"), kOldJson);
    EXPECT_THAT(dir.Names(), ::testing::ElementsAre("pair.csv", "pair.json"));
}

// The CSV goes to the disk uncached where the folder's file system allows it: every piece but
// the last skips the page cache, and the file holds the same bytes as the formatter's text. A
// file system that refuses the uncached pieces when they are written (one that wants another
// alignment) gets the same bytes through the cache, and the export succeeds.
TEST(ExportPair, TheCsvIsTheSameUncachedOrWithUncachedPiecesRefused) {
    // More than a few pieces, and a length that is no whole number of pages.
    constexpr std::int32_t kSamples = 60001;
    Block block(3, kSamples);
    for (std::int32_t s = 0; s < kSamples; ++s) {
        for (std::int32_t c = 0; c < 3; ++c) {
            block.C(c, s) = (s * 7919 + c * 104729) % 65536 - 32768;
            block.V(c, s) = block.C(c, s) * (10.0 / 32768.0);
        }
    }
    const auto d = Description({0, 1, 2}, 3, kSamples);
    std::string want = DataExport::CsvHeader(d.entries, false);
    DataExport::CsvRowWriter rows(
        [](void* context, const char* data, std::size_t size) {
            static_cast<std::string*>(context)->append(data, size);
            return true;
        },
        &want, 3, false);
    ASSERT_TRUE(rows.WriteRows(block.View(), 0, kSamples, 0, 0, DataExport::TimeColumnRate(d)));
    ASSERT_TRUE(rows.Flush());

    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "uncached pieces refused" : "uncached where allowed");
        TempFolder dir;
        // Whether this file system takes uncached writes at all.
        const int probe = ::open((dir / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(probe, 0);
        const bool allowed = ::fcntl(probe, F_SETFL, ::fcntl(probe, F_GETFL) | O_DIRECT) == 0;
        ::close(probe);
        ::unlink((dir / "probe").c_str());

        int csvFd = -1;
        std::vector<bool> uncached;  // each write of the CSV, refused ones left out
        int refused = 0;
        DataExport::ExportOptions options;
        options.output.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
            if (csvFd < 0) {
                csvFd = fd;  // the CSV is written first, and is still open for the sidecar
            }
            const bool direct = (::fcntl(fd, F_GETFL) & O_DIRECT) != 0;
            if (fd == csvFd && direct && refuse) {
                ++refused;
                errno = EINVAL;
                return -1;
            }
            if (fd == csvFd) {
                uncached.push_back(direct);
            }
            return ::write(fd, data, size);
        };
        const auto result = ExportBlockCsv(dir / "pair.csv", d, block.View(), {}, options);
        ASSERT_EQ(result.outcome, ExportOutcome::Written) << result.message;
        const std::string csv = ReadAll(dir / "pair.csv");
        EXPECT_EQ(csv.size(), want.size());
        EXPECT_TRUE(csv == want) << "the CSV differs from the formatter's text";
        EXPECT_TRUE(BelongTogether(csv, ReadAll(dir / "pair.json")));
        ASSERT_GT(uncached.size(), 2u);
        if (refuse) {
            EXPECT_EQ(refused, allowed ? 1 : 0) << "a refused piece is not offered again";
            EXPECT_THAT(uncached, ::testing::Each(false));
        } else if (allowed) {
            EXPECT_THAT(std::vector<bool>(uncached.begin(), uncached.end() - 1),
                        ::testing::Each(true));
            EXPECT_FALSE(uncached.back()) << "the last piece ends within a page";
        }
        EXPECT_THAT(dir.Names(), ::testing::ElementsAre("pair.csv", "pair.json"));
    }
}

// A file name is outside text: the message shows it on one line, escaped, as every message does.
TEST(ExportPair, MessagesShowControlCharactersInFileNamesEscaped) {
    TempFolder dir;
    const Block block = SmallBlock();
    const std::string path = dir / "no\nsuch\x1b[2J\xff/x.csv";
    const auto export_ = ExportBlockCsv(path, Description({0, 1}, 100, 500), block.View());
    EXPECT_EQ(export_.outcome, ExportOutcome::Failed);
    EXPECT_EQ(export_.message, "The block could not be exported to \"" + (dir / "") +
                                   "no\\nsuch\\x1b[2J\\xff/x.csv\": No such file or directory.");
    DataExport::BlockRecorder recorder;
    EXPECT_FALSE(recorder.Start(path, Description({0, 1}, 100, 500), {}));
    EXPECT_EQ(recorder.Message(), "Recording to \"" + (dir / "") +
                                      "no\\nsuch\\x1b[2J\\xff/x.csv\" did not start: No such "
                                      "file or directory.");
}

// A temporary file says whose it is; only the ones of a process on this machine that has
// ended are removed, never another running instance's or another machine's.
TEST(TemporaryFiles, OnlyAbandonedOnesOfThisMachineAreRemoved) {
    TempFolder dir;
    DataExport::OutputFile probe;
    ASSERT_TRUE(probe.OpenReplacing(dir / "probe.csv"));
    const std::string ours = probe.TemporaryPath();
    const std::string ourName = ours.substr(ours.rfind('/') + 1);
    const auto owner = DataExport::OwnerOfTemporary(ourName);
    ASSERT_TRUE(owner);
    EXPECT_EQ(owner->pid, static_cast<long>(getpid()));

    // A process that has ended: a child that is waited for.
    const pid_t gone = fork();
    if (gone == 0) {
        _exit(0);
    }
    waitpid(gone, nullptr, 0);
    const std::string host = owner->host;
    const auto name = [&](long pid, const std::string& h) {
        return ".run.csv.nulbase-" + std::to_string(pid) + "-" + h + "-abc123.part";
    };
    const std::string dead = name(gone, host);
    const std::string running = name(getppid(), host);
    const std::string elsewhere = name(gone, "other-machine.example");
    const std::string sameNumberEarlier = name(getpid(), host);  // not open here: abandoned
    const std::string notOurs = ".run.csv.x1y2z3.part";
    for (const std::string& n : {dead, running, elsewhere, sameNumberEarlier, notOurs}) {
        WriteAll(dir / n, "partial");
    }
    EXPECT_EQ(DataExport::RemoveAbandonedTemporaries(dir.Path().string()), 2);
    const auto names = dir.Names();
    EXPECT_THAT(names, ::testing::Contains(ourName));
    EXPECT_THAT(names, ::testing::Contains(running));
    EXPECT_THAT(names, ::testing::Contains(elsewhere));
    EXPECT_THAT(names, ::testing::Contains(notOurs));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(dead)));
    EXPECT_THAT(names, ::testing::Not(::testing::Contains(sameNumberEarlier)));

    // An end that does not unwind removes the temporaries still open.
    DataExport::RemoveTemporariesAtExit();
    EXPECT_THAT(dir.Names(), ::testing::Not(::testing::Contains(ourName)));
}

TEST(TemporaryFiles, NamesThatAreNotOursAreNotTaken) {
    const std::vector<std::string> names = {
        "",
        ".part",
        "run.csv.nulbase-12-host-abc123.part",  // not hidden
        ".run.csv.nulbase--host-abc123.part",
        ".run.csv.nulbase-12-host-abc12.part",
        ".run.csv.nulbase-12--abc123.part",
        ".run.csv.nulbase-x2-host-abc123.part",
        ".run.csv.nulbase-99999999999999999999999-host-abc123.part",
        ".run.csv.nulbase-0-host-abc123.part",
        ".run.csv.nulbase-12-host-abc123.partial",
        "." + std::string(10000, 'n') + ".part",
    };
    for (const std::string& n : names) {
        EXPECT_FALSE(DataExport::OwnerOfTemporary(n)) << n.substr(0, 60);
    }
    const auto dashed = DataExport::OwnerOfTemporary(".a.nulbase-b.nulbase-7-my-host-zzzzzz.part");
    ASSERT_TRUE(dashed);
    EXPECT_EQ(dashed->pid, 7);
    EXPECT_EQ(dashed->host, "my-host");
}

}  // namespace
