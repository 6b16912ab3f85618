// A recording broken on purpose and timed block by block: an older file kept until the first
// block, each block timed from its own start, the sidecar current while blocks arrive, a full
// disk or a failing step cutting the CSV back to whole blocks, and a killed process whose
// sidecar still says which blocks are whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <nlohmann/json.hpp>

#include "export/BlockRecorder.h"
#include "tests/export/CsvReader.h"
#include "tests/export/ExportFixture.h"

namespace {

using namespace ExportTest;
using DataExport::BlockClock;
using DataExport::BlockRecorder;
using DataExport::BlockTime;
using DataExport::OutputStep;
using DataExport::RecorderOptions;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

const auto kStart = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);

Block Numbered(std::int32_t channels, std::int32_t samples, std::int32_t b) {
    Block block(channels, samples);
    for (std::int32_t s = 0; s < samples; ++s) {
        for (std::int32_t c = 0; c < channels; ++c) {
            block.C(c, s) = b * 1000 + s;
            block.V(c, s) = block.C(c, s) / 8.0;
        }
    }
    return block;
}

// Whether a descriptor is the recording's CSV (or its temporary), not its sidecar.
bool WritesTheCsv(int fd) {
    char target[4096];
    const ssize_t n =
        readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
    return n > 0 &&
           std::string(target, static_cast<std::size_t>(n)).find(".csv") != std::string::npos;
}

nlohmann::json Json(const std::string& path) {
    return nlohmann::json::parse(ReadAll(path));
}

// The rows of the CSV up to the sidecar's whole_csv_bytes: complete, and exactly its blocks.
void ExpectWholeBlocksAsTheSidecarSays(const std::string& csvPath, const std::string& jsonPath,
                                       std::int32_t rowsPerBlock) {
    const auto j = Json(jsonPath);
    const std::string csv = ReadAll(csvPath);
    const auto wholeBytes = j["recording"]["whole_csv_bytes"].get<std::size_t>();
    const auto wholeBlocks = j["recording"]["whole_blocks"].get<std::int64_t>();
    ASSERT_LE(wholeBytes, csv.size());
    const std::string whole = csv.substr(0, wholeBytes);
    ASSERT_TRUE(whole.empty() || whole.back() == '\n');
    const auto table = ReadCsv(whole);
    ASSERT_TRUE(table);
    // Before the first block the header may not be written yet.
    const std::size_t header = whole.empty() && wholeBlocks == 0 ? 0 : 1;
    ASSERT_EQ(table->size(), header + static_cast<std::size_t>(wholeBlocks * rowsPerBlock));
    for (std::size_t r = 1; r < table->size(); ++r) {
        EXPECT_EQ((*table)[r].size(), (*table)[0].size());
    }
    EXPECT_EQ(j["recording"]["block_starts"].size(), static_cast<std::size_t>(wholeBlocks));
}

TEST(RecordingFiles, AnOlderFileIsReplacedOnlyByTheFirstBlock) {
    TempFolder dir;
    WriteAll(dir / "run.csv", "old recording\n");
    WriteAll(dir / "run.json", "{\"old\": true}\n");
    const auto d = Description({0}, 100, 2);
    {
        BlockRecorder recorder;
        ASSERT_TRUE(recorder.Start(dir / "run.csv", d, kStart)) << recorder.Message();
        // Started, no block yet: the older pair is whole.
        EXPECT_EQ(ReadAll(dir / "run.csv"), "old recording\n");
        EXPECT_EQ(ReadAll(dir / "run.json"), "{\"old\": true}\n");
        ASSERT_TRUE(recorder.Stop("stopped by the operator"));
        EXPECT_THAT(recorder.Message(), HasSubstr("is as it was"));
    }
    EXPECT_EQ(ReadAll(dir / "run.csv"), "old recording\n");
    EXPECT_EQ(ReadAll(dir / "run.json"), "{\"old\": true}\n");
    EXPECT_THAT(dir.Names(), ::testing::ElementsAre("run.csv", "run.json"));

    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(dir / "run.csv", d, kStart));
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 2, 0).View()));
    EXPECT_EQ(ReadAll(dir / "run.csv"),
              "block,time_s,ch0_V,ch0_counts\n0,0,0,0\n0,1e-05,0.125,1\n");
    EXPECT_EQ(Json(dir / "run.json")["recording"]["whole_blocks"], 1);
    ASSERT_TRUE(recorder.Stop("done"));
    EXPECT_THAT(dir.Names(), ::testing::ElementsAre("run.csv", "run.json"));
}

// Each block's rows are timed from its own first sample: a block taken 2 s after the one
// before starts 2 s later in the file, and the sidecar lists every start with its clock.
TEST(RecordingTime, EachBlockStartsWhenItsFirstSampleWasTaken) {
    TempFolder dir;
    const auto d = Description({0}, 100, 2);  // 100000 samples per second
    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(dir / "t.csv", d, kStart));
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 2, 0).View(), BlockTime{50.25, BlockClock::Host}));
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 2, 1).View(), BlockTime{52.25, BlockClock::Host}));
    ASSERT_TRUE(recorder.MarkLost(2, "data overrun"));
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 2, 3).View(), BlockTime{53.5, BlockClock::Board}));
    ASSERT_TRUE(recorder.Stop("done"));
    EXPECT_EQ(ReadAll(dir / "t.csv"),
              "block,time_s,ch0_V,ch0_counts\n"
              "0,0,0,0\n"
              "0,1e-05,0.125,1\n"
              "1,2,125,1000\n"
              "1,2.00001,125.125,1001\n"
              "3,3.25,375,3000\n"
              "3,3.25001,375.125,3001\n");
    const auto starts = Json(dir / "t.json")["recording"]["block_starts"];
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_EQ(starts[0], nlohmann::json({{"block", 0}, {"start_s", 0}, {"clock", "host"}}));
    EXPECT_EQ(starts[1], nlohmann::json({{"block", 1}, {"start_s", 2}, {"clock", "host"}}));
    EXPECT_EQ(starts[2], nlohmann::json({{"block", 3}, {"start_s", 3.25}, {"clock", "board"}}));
}

// While blocks arrive the sidecar is at most a second behind the CSV; SaveState and Stop bring
// it up to date.
TEST(RecordingState, TheSidecarIsCurrentAtLeastOnceASecond) {
    TempFolder dir;
    std::chrono::nanoseconds now{0};
    RecorderOptions options;
    options.now = [&] { return now; };
    const auto d = Description({0}, 100, 1);
    BlockRecorder recorder(options);
    ASSERT_TRUE(recorder.Start(dir / "s.csv", d, kStart));
    const auto blocks = [&] { return Json(dir / "s.json")["recording"]["blocks"].get<int>(); };
    EXPECT_EQ(blocks(), 0);
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 0).View()));
    EXPECT_EQ(blocks(), 1);  // the first block at once
    now += 400ms;
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 1).View()));
    now += 400ms;
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 2).View()));
    EXPECT_EQ(blocks(), 1);
    EXPECT_TRUE(recorder.StateBehind());
    now += 200ms;  // a second after the last write
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 3).View()));
    EXPECT_EQ(blocks(), 4);
    EXPECT_FALSE(recorder.StateBehind());
    now += 100ms;
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 4).View()));
    EXPECT_EQ(blocks(), 4);
    ASSERT_TRUE(recorder.SaveState());
    EXPECT_EQ(blocks(), 5);
    EXPECT_EQ(Json(dir / "s.json")["recording"]["state"], "recording");
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 5).View()));
    ASSERT_TRUE(recorder.Stop("done"));
    EXPECT_EQ(blocks(), 6);
    EXPECT_EQ(Json(dir / "s.json")["recording"]["state"], "stopped");
    // No block, no block time: never 1970.
    EXPECT_FALSE(Json(dir / "s.json")["block_ended_utc"].is_string() &&
                 Json(dir / "s.json")["block_ended_utc"].get<std::string>().starts_with("1970"));
}

// A sidecar so long that writing it takes a tenth of a second is written every two seconds,
// so that it never takes more than a twentieth of the time.
TEST(RecordingState, ASidecarThatTakesLongToWriteIsWrittenLessOften) {
    TempFolder dir;
    std::chrono::nanoseconds now{0};
    RecorderOptions options;
    options.now = [&] { return now; };
    options.output.fault = [&](OutputStep step) {
        if (step == OutputStep::Rename) {
            now += 100ms;
        }
        return 0;
    };
    const auto d = Description({0}, 100, 1);
    BlockRecorder recorder(options);
    ASSERT_TRUE(recorder.Start(dir / "slow.csv", d, kStart));
    const auto blocks = [&] { return Json(dir / "slow.json")["recording"]["blocks"].get<int>(); };
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 0).View()));
    EXPECT_EQ(blocks(), 1);
    now += 1500ms;
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 1).View()));
    EXPECT_EQ(blocks(), 1);
    EXPECT_GT(recorder.StateDueIn().count(), 0);
    now += 600ms;
    ASSERT_TRUE(recorder.Append(d, Numbered(1, 1, 2).View()));
    EXPECT_EQ(blocks(), 3);
    ASSERT_TRUE(recorder.Stop("done"));
}

// A full file system: the write takes part of a block, then fails with ENOSPC. The CSV is cut
// back to its last whole block; the sidecar and the message say where it ends.
TEST(RecordingFaults, AFullDiskCutsTheCsvBackToItsLastWholeBlock) {
    for (const std::size_t room : {std::size_t{40}, std::size_t{300}, std::size_t{2000}}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
        TempFolder dir;
        std::size_t taken = 0;
        RecorderOptions options;
        options.output.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
            // The CSV fills the disk; its sidecar's writes still fit (the cut-back frees room).
            if (!WritesTheCsv(fd)) {
                return ::write(fd, data, size);
            }
            if (taken >= room) {
                errno = ENOSPC;
                return -1;
            }
            const std::size_t n = std::min(size, room - taken);
            taken += n;
            return ::write(fd, data, n);
        };
        const auto d = Description({0, 1}, 100, 10);
        BlockRecorder recorder(options);
        ASSERT_TRUE(recorder.Start(dir / "full.csv", d, kStart));
        int appended = 0;
        while (appended < 50 && recorder.Append(d, Numbered(2, 10, appended).View())) {
            ++appended;
        }
        EXPECT_FALSE(recorder.Recording());
        EXPECT_THAT(recorder.Message(), HasSubstr("No space left on device"));
        EXPECT_THAT(recorder.Message(), HasSubstr("stopped at block " + std::to_string(appended)));
        if (appended > 0) {
            EXPECT_THAT(recorder.Message(),
                        HasSubstr("The file ends with block " + std::to_string(appended - 1)));
        }
        const std::string csv = ReadAll(dir / "full.csv");
        EXPECT_TRUE(csv.empty() || csv.back() == '\n');
        const auto j = Json(dir / "full.json");
        EXPECT_EQ(j["recording"]["whole_csv_bytes"].get<std::size_t>(), csv.size());
        EXPECT_EQ(j["recording"]["whole_blocks"], appended);
        EXPECT_EQ(j["recording"]["state"], "stopped");
        ExpectWholeBlocksAsTheSidecarSays(dir / "full.csv", dir / "full.json", 10);
    }
}

// Each step of the recording's files made to fail in turn: whatever fails, the CSV holds whole
// blocks only (or the sidecar says where they end), and the message says what failed,
// including a sidecar that could not be written.
TEST(RecordingFaults, AFailureAtEachStepLeavesWholeBlocksAndSaysSo) {
    const auto d = Description({0}, 100, 4);
    for (int caseNumber = 0; caseNumber < 120; ++caseNumber) {
        // Into a new name, then over an older recording of that name.
        const bool older = caseNumber >= 60;
        const int failAt = caseNumber % 60;
        SCOPED_TRACE("failing step " + std::to_string(failAt) +
                     (older ? " over an older file" : ""));
        TempFolder dir;
        if (older) {
            WriteAll(dir / "f.csv", "older\n");
            WriteAll(dir / "f.json", "{}\n");
        }
        int step = 0;
        RecorderOptions options;
        options.output.fault = [&](OutputStep) { return step++ == failAt ? EIO : 0; };
        BlockRecorder recorder(options);
        if (!recorder.Start(dir / "f.csv", d, kStart)) {
            EXPECT_THAT(recorder.Message(), HasSubstr("Input/output error"));
            continue;
        }
        int appended = 0;
        while (appended < 6 && recorder.Append(d, Numbered(1, 4, appended).View())) {
            ++appended;
        }
        const bool stopped = recorder.Stop("done");
        if (step <= failAt) {
            caseNumber = older ? 120 : 59;  // every step ran: the next kind of case
            continue;
        }
        // Nothing was recorded: the older pair is whole.
        if (older && ReadAll(dir / "f.csv") == "older\n") {
            EXPECT_EQ(ReadAll(dir / "f.json"), "{}\n");
            EXPECT_THAT(dir.Names(), ::testing::ElementsAre("f.csv", "f.json"));
            continue;
        }
        if (appended < 6 || !stopped) {
            EXPECT_THAT(recorder.Message(), HasSubstr("Input/output error"));
        }
        if (!std::filesystem::exists(dir / "f.json")) {
            EXPECT_THAT(recorder.Message(), HasSubstr("could not be saved"));
            continue;
        }
        if (ReadAll(dir / "f.json") == "{}\n") {
            // The older sidecar beside the new CSV: the one write that failed was the new
            // sidecar's, and the message says so.
            EXPECT_THAT(recorder.Message(), HasSubstr("could not be saved")) << recorder.Message();
            continue;
        }
        ExpectWholeBlocksAsTheSidecarSays(dir / "f.csv", dir / "f.json", 4);
        const std::string csv = ReadAll(dir / "f.csv");
        EXPECT_TRUE(csv.empty() || csv.back() == '\n');
    }
}

// Killed with SIGKILL in the middle of a block's rows: the sidecar left behind names the whole
// blocks, and the CSV cut at its whole_csv_bytes holds exactly those.
TEST(RecordingFaults, AfterAKillTheSidecarSaysWhichBlocksAreWhole) {
    for (const int killAtWrite : {3, 9, 20}) {
        SCOPED_TRACE("killed at write " + std::to_string(killAtWrite));
        TempFolder dir;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            int writes = 0;
            std::chrono::nanoseconds now{0};
            RecorderOptions options;
            options.now = [&] { return now; };
            options.output.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
                if (++writes == killAtWrite) {
                    // Half of this piece reaches the file, then the process is gone.
                    [[maybe_unused]] const ssize_t n = ::write(fd, data, size / 2);
                    raise(SIGKILL);
                }
                return ::write(fd, data, size);
            };
            const auto d = Description({0, 1, 2}, 100, 3000);
            BlockRecorder recorder(options);
            recorder.Start(dir / "k.csv", d, kStart);
            for (int b = 0; b < 40; ++b) {
                now += 600ms;
                recorder.Append(d, Numbered(3, 3000, b).View());
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        const auto j = Json(dir / "k.json");
        EXPECT_EQ(j["recording"]["state"], "recording");
        ExpectWholeBlocksAsTheSidecarSays(dir / "k.csv", dir / "k.json", 3000);
    }
}

}  // namespace
