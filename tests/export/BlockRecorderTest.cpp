// Recording: blocks appended in order with the block and time columns running on, lost blocks
// in the sidecar, and failing writes that stop the recording and leave the process running.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <bit>
#include <csignal>

#include "export/BlockRecorder.h"
#include "tests/export/CsvReader.h"
#include "tests/export/ExportFixture.h"

namespace {

using namespace ExportTest;
using DataExport::BlockRecorder;
using ::testing::HasSubstr;

// A fixed start time, so that no result depends on when the tests run.
const auto kStart = std::chrono::system_clock::time_point{} + std::chrono::hours(500000);

// Sample s of block b reads b * 1000 + s in counts and a tenth of it in volts.
Block NumberedBlock(std::int32_t channels, std::int32_t samples, std::int32_t b) {
    Block block(channels, samples);
    for (std::int32_t s = 0; s < samples; ++s) {
        for (std::int32_t c = 0; c < channels; ++c) {
            // Channels lie 100 counts apart: block 2, sample 1, channel index 1 holds 2101 counts
            // and 210.1 V. In small blocks a swapped row, column or block therefore shows as a
            // wrong number.
            block.C(c, s) = b * 1000 + s + c * 100;
            block.V(c, s) = block.C(c, s) / 10.0;
        }
    }
    return block;
}

TEST(BlockRecorder, AppendsEveryBlockInOrderWithTimeRunningOn) {
    TempFolder dir;
    const std::string path = dir / "run.csv";
    // 400 tics: 25000 samples per second; block sizes vary from run to run.
    const auto d = Description({4, 9}, 400, 3);
    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(path, d, kStart)) << recorder.Message();
    // Unequal sizes rule out a time worked out as block number times block size: block 2 starts at
    // sample 3 + 1 = 4, which is 0.00016 s.
    const std::vector<std::int32_t> sizes = {3, 1, 4};
    for (std::int32_t b = 0; b < 3; ++b) {
        const Block block = NumberedBlock(2, sizes[static_cast<std::size_t>(b)], b);
        ASSERT_TRUE(recorder.Append(d, block.View())) << recorder.Message();
        // Each block is in the file before the next one arrives.
        const auto table = ReadCsv(ReadAll(path));
        ASSERT_TRUE(table);
        // The last row must already carry this block's number, so Append may not hold rows back
        // until Stop.
        EXPECT_EQ((*table).back()[0], std::to_string(b));
    }
    // The text given to Stop ends up word for word as the sidecar's stop_reason.
    ASSERT_TRUE(recorder.Stop("stopped by the operator"));

    const auto table = ReadCsv(ReadAll(path));
    ASSERT_TRUE(table);
    // One header row and eight sample rows; a header repeated for each block would make the table
    // longer.
    ASSERT_EQ(table->size(), 1u + 3 + 1 + 4);
    EXPECT_THAT((*table)[0], ::testing::ElementsAre("block", "time_s", "ch4_V", "ch4_counts",
                                                    "ch9_V", "ch9_counts"));
    std::size_t row = 1;
    // Runs on over all blocks and is never reset, just as the time column must.
    std::int64_t sampleNumber = 0;
    for (std::int32_t b = 0; b < 3; ++b) {
        for (std::int32_t s = 0; s < sizes[static_cast<std::size_t>(b)]; ++s, ++row) {
            const auto& r = (*table)[row];
            EXPECT_EQ(r[0], std::to_string(b));
            // Compared as exact doubles: the text must read back without loss, and the time must
            // come from one division. A time summed up in steps of 4e-05 could differ in the last
            // bit.
            EXPECT_EQ(std::strtod(r[1].c_str(), nullptr),
                      static_cast<double>(sampleNumber++) / 25000.0)
                << r[1];
            EXPECT_EQ(r[3], std::to_string(b * 1000 + s));
            // Channel 9 is the second entry of the list, so its offset is 1 * 100; the data follow
            // the position in the list, while the column name follows the channel number.
            EXPECT_EQ(r[5], std::to_string(b * 1000 + s + 100));
            EXPECT_EQ(std::strtod(r[4].c_str(), nullptr), (b * 1000 + s + 100) / 10.0);
        }
    }
    EXPECT_EQ(recorder.State().blocksRecorded, 3);
    EXPECT_EQ(recorder.State().samplesRecorded, 8);
    EXPECT_FALSE(recorder.Recording());
    const std::string sidecar = ReadAll(dir / "run.json");
    EXPECT_THAT(sidecar, HasSubstr("\"kind\": \"recording\""));
    EXPECT_THAT(sidecar, HasSubstr("\"blocks_recorded\": 3"));
    EXPECT_THAT(sidecar, HasSubstr("\"state\": \"stopped\""));
    EXPECT_THAT(sidecar, HasSubstr("\"stop_reason\": \"stopped by the operator\""));
}

TEST(BlockRecorder, LostBlockIsListedAndLeavesAGapInBlockAndTime) {
    TempFolder dir;
    const std::string path = dir / "gap.csv";
    const auto d = Description({0}, 100, 2);  // 100000 samples per second
    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(path, d, kStart));
    // A view points into its block, and this temporary block lives only to the end of the
    // statement. Append must be done with the data when it returns.
    ASSERT_TRUE(recorder.Append(d, NumberedBlock(1, 2, 0).View()));
    // The caller gives only the size; the recorder numbers the block itself. The lost block takes
    // number 1 and two samples, so the next one is block 2 and starts at sample 2 + 2 = 4, or
    // 4e-05 s.
    ASSERT_TRUE(recorder.MarkLost(2, "the request was changed while it ran"));
    // Listed at once, not only when the recording ends.
    EXPECT_THAT(ReadAll(dir / "gap.json"),
                HasSubstr("{\"block\": 1, \"samples_per_channel\": 2, \"reason\": \"the request "
                          "was changed while it ran\"}"));
    // The last argument 2 only shapes the data, so that 2000 counts stand beside block number 2.
    // Append is given no number and has to count the lost block on its own.
    ASSERT_TRUE(recorder.Append(d, NumberedBlock(1, 2, 2).View()));
    ASSERT_TRUE(recorder.Stop("done"));
    EXPECT_EQ(ReadAll(path),
              "block,time_s,ch0_V,ch0_counts\n"
              "0,0,0,0\n"
              "0,1e-05,0.1,1\n"
              "2,4e-05,200,2000\n"
              "2,5e-05,200.1,2001\n");
    EXPECT_THAT(ReadAll(dir / "gap.json"), HasSubstr("\"lost_blocks_total\": 1"));
}

TEST(BlockRecorder, LostListStaysBoundedAndCountsEveryBlock) {
    TempFolder dir;
    const auto d = Description({0}, 100, 1);
    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(dir / "many.csv", d, kStart));
    // Five more than the list holds, so that the length of the list and the total must differ.
    const std::size_t lost = BlockRecorder::kLostListLimit + 5;
    for (std::size_t i = 0; i < lost; ++i) {
        // A full list is no failure: the call goes on returning true and the block still counts.
        ASSERT_TRUE(recorder.MarkLost(1, "overrun"));
    }
    EXPECT_EQ(recorder.State().lost.size(), BlockRecorder::kLostListLimit);
    EXPECT_EQ(recorder.State().lostTotal, static_cast<std::int64_t>(lost));
    ASSERT_TRUE(recorder.Stop("done"));
    EXPECT_THAT(ReadAll(dir / "many.json"),
                HasSubstr("\"lost_blocks_total\": " + std::to_string(lost)));
}

TEST(BlockRecorder, AChangedListOrRateStopsTheRecording) {
    struct Case {
        DataExport::AcquisitionDescription next;
        // Channels in the block handed over with next. It matches the entries of next, so the
        // block agrees with its own description and only the difference from the running recording
        // can stop it.
        std::int32_t channels;
        std::string why;
    };
    const auto d = Description({0, 1}, 100, 1);
    auto otherGain = d;
    // Channels, order and rate stay the same, so this case shows that the gain is part of the
    // comparison too.
    otherGain.entries[1].gain = -2.0f;
    const std::vector<Case> cases = {
        {Description({0}, 100, 1), 1, "the channel list changed"},
        {Description({1, 0}, 100, 1), 2, "the channel list changed"},
        {otherGain, 2, "the channel list changed"},
        {Description({0, 1}, 101, 1), 2, "the rate changed"},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        BlockRecorder recorder;
        ASSERT_TRUE(recorder.Start(dir / "r.csv", d, kStart));
        // The first block settles the list and the rate that later blocks are compared with, so a
        // change can only be noticed from the second block on.
        ASSERT_TRUE(recorder.Append(d, NumberedBlock(2, 1, 0).View()));
        EXPECT_FALSE(recorder.Append(c.next, NumberedBlock(c.channels, 1, 1).View()));
        EXPECT_FALSE(recorder.Recording());
        EXPECT_THAT(recorder.Message(), HasSubstr(dir / "r.csv"));
        EXPECT_THAT(recorder.Message(), HasSubstr(c.why));
        EXPECT_THAT(recorder.Message(), HasSubstr("block 1"));
        // The block is not dropped silently, and is not called lost: it arrived whole.
        const std::string sidecar = ReadAll(dir / "r.json");
        EXPECT_THAT(sidecar, HasSubstr("\"block\": 1"));
        // The closing bracket is part of the expected text, so the refused block must be the only
        // entry in the list.
        EXPECT_THAT(sidecar, HasSubstr("\"blocks_not_recorded\": [\n      {\"block\": 1, "
                                       "\"samples_per_channel\": 1, \"reason\": \"" +
                                       c.why + "\"}\n    ]"));
        EXPECT_THAT(sidecar, HasSubstr("\"lost_blocks_total\": 0"));
        EXPECT_THAT(recorder.Message(), HasSubstr("The block was not recorded."));
        // The message names the block the file really ends with, not the one that stopped it.
        EXPECT_THAT(recorder.Message(), HasSubstr("The file ends with block 0."));
        EXPECT_THAT(sidecar, HasSubstr("\"state\": \"stopped\""));
        // The header and the one row of block 0: the refused block left no part of a row behind.
        EXPECT_EQ(ReadCsv(ReadAll(dir / "r.csv"))->size(), 2u);
    }
}

TEST(BlockRecorder, StartFailsWithTheFileAndTheReason) {
    TempFolder dir;
    const std::string fifo = dir / "nobody.csv";
    // Opening a FIFO for writing normally waits for a reader. Start has to open it without waiting
    // and report the system's error; otherwise this test would hang here.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reasons are the system's own error texts. The last name has 300 + 4 = 304 bytes, above
    // the usual limit of 255 for one name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir / "missing/r.csv", "No such file or directory"},
        {fifo, "No such device or address"},  // a FIFO without a reader
        {dir / (std::string(300, 'r') + ".csv"), "File name too long"},
    };
    for (const auto& [path, reason] : cases) {
        BlockRecorder recorder;
        EXPECT_FALSE(recorder.Start(path, Description({0}, 100, 1), kStart));
        EXPECT_FALSE(recorder.Recording());
        EXPECT_THAT(recorder.Message(), HasSubstr(path));
        EXPECT_THAT(recorder.Message(), HasSubstr(reason));
    }
}

TEST(BlockRecorder, ReaderThatGoesAwayStopsTheRecordingWithoutASignal) {
    TempFolder dir;
    const std::string fifo = dir / "live.csv";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader must exist before Start, which fails on a FIFO without one. O_NONBLOCK lets this
    // open return although no writer is there yet.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const auto d = Description({0}, 100, 2);
    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(fifo, d, kStart)) << recorder.Message();
    // Nobody reads the FIFO, but these few bytes fit into its buffer, so the write succeeds.
    ASSERT_TRUE(recorder.Append(d, NumberedBlock(1, 2, 0).View()));
    // This was the only reader; from here on a write to the FIFO raises EPIPE.
    close(reader);
    // SIGPIPE would end this test program; the write fails with EPIPE instead.
    EXPECT_FALSE(recorder.Append(d, NumberedBlock(1, 2, 1).View()));
    EXPECT_FALSE(recorder.Recording());
    EXPECT_THAT(recorder.Message(), HasSubstr(fifo));
    EXPECT_THAT(recorder.Message(), HasSubstr("Broken pipe"));
    sigset_t pending;
    // A SIGPIPE that was blocked during the write would stay pending and strike as soon as the
    // signal is unblocked. The recorder must not leave one behind.
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// A file-size limit, set in a child so the test program keeps its own: the recording stops
// with "File too large" where SIGXFSZ would have ended the process.
TEST(BlockRecorder, FileSizeLimitStopsTheRecordingWithTheReason) {
    TempFolder dir;
    const std::string path = dir / "limited.csv";
    // Carries the child's result to the parent: report[0] is read, report[1] is written.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        // Soft and hard limit are both 65536 bytes. The rows of block 0 take about 50 bytes each,
        // so its 1000 rows fit; those of block 1 pass the limit.
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto d = Description({0, 1, 2, 3}, 100, 1000);
        BlockRecorder recorder;
        // Has no bar in it, so the parent can tell a failed Start from a recording that ran.
        std::string outcome = "did not start";
        if (recorder.Start(path, d, kStart)) {
            int blocks = 0;
            // The bound of 100 ends the loop even if the limit has no effect, instead of filling
            // the disk.
            while (blocks < 100 && recorder.Append(d, NumberedBlock(4, 1000, blocks).View())) {
                ++blocks;
            }
            // The count of appended blocks, a bar, then the message, such as "1|..."; the parent
            // splits at the first bar.
            outcome = std::to_string(blocks) + "|" + recorder.Message();
        }
        const ssize_t written = write(report[1], outcome.data(), outcome.size());
        // _exit runs no destructors and flushes no copied output buffers, so the child leaves the
        // folder to the parent and prints no test output twice. Code 3 means the report did not
        // get through whole.
        _exit(written == static_cast<ssize_t>(outcome.size()) ? 0 : 3);
    }
    // The parent has to close its own copy of the write end, or the read loop below would never
    // see the end of the data.
    close(report[1]);
    std::string outcome;
    char buffer[512];
    // One read may return only a part of the text. Zero comes once the child has ended and its
    // write end is closed.
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
        outcome.append(buffer, static_cast<std::size_t>(n));
    }
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by SIGXFSZ has not exited normally, so this is where a signal that got
    // through is caught.
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const auto bar = outcome.find('|');
    ASSERT_NE(bar, std::string::npos) << outcome;
    // Some blocks fit the limit, then a write fails.
    EXPECT_GT(std::stoi(outcome.substr(0, bar)), 0);
    EXPECT_LT(std::stoi(outcome.substr(0, bar)), 100);
    EXPECT_THAT(outcome, HasSubstr(path));
    EXPECT_THAT(outcome, HasSubstr("File too large"));
    // The file ends at the limit; what reached it reads as whole blocks and rows up to there.
    EXPECT_LE(std::filesystem::file_size(path), 64u * 1024u);
    // Cut back to its last whole block: no cut-off row, every block complete, and the sidecar
    // counts exactly what is there.
    const std::string csv = ReadAll(path);
    // back() on an empty string is undefined, so this has to stop the test first.
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n');
    const auto table = ReadCsv(csv);
    ASSERT_TRUE(table);
    const int blocks = std::stoi(outcome.substr(0, bar));
    // The header plus 1000 rows for each block that Append accepted; rows of the failed block must
    // be gone.
    EXPECT_EQ(table->size(), 1u + static_cast<std::size_t>(blocks) * 1000u);
    const std::string sidecar = ReadAll(dir / "limited.json");
    // The comma belongs to the search text: without it a count of 1 would also match 10 or 100.
    EXPECT_THAT(sidecar, HasSubstr("\"whole_blocks\": " + std::to_string(blocks) + ","));
    EXPECT_THAT(sidecar, HasSubstr("\"whole_csv_bytes\": " + std::to_string(csv.size()) + ","));
    // Blocks are numbered from 0, so after one whole block the last is block 0.
    EXPECT_THAT(outcome, HasSubstr("The file ends with block " + std::to_string(blocks - 1) + "."));
}

}  // namespace

namespace {

TEST(BlockRecorder, FirstBlockFixesTheColumnsAndTheRate) {
    TempFolder dir;
    const std::string path = dir / "first.csv";
    // Started before any Acquire: no rate yet and another list.
    auto provisional = Description({7}, 0, 1);
    // A period of 0 tics is not enough to leave the rate open, since the requested rate could
    // stand in for it; both are cleared.
    provisional.requestedRate = 0.0f;
    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(path, provisional, kStart)) << recorder.Message();
    const auto d = Description({2, 3}, 200, 1);  // 50000 samples per second
    // Differs from the description given to Start in list and rate, and is accepted all the same
    // because no block has been written yet. From the next block on, such a change would stop the
    // recording.
    ASSERT_TRUE(recorder.Append(d, NumberedBlock(2, 1, 0).View())) << recorder.Message();
    ASSERT_TRUE(recorder.Append(d, NumberedBlock(2, 1, 1).View())) << recorder.Message();
    ASSERT_TRUE(recorder.Stop("done"));
    // No trace of channel 7 remains, so the header must follow the first block and not Start. The
    // second row's time is 1 / 50000 = 2e-05 s.
    EXPECT_EQ(ReadAll(path),
              "block,time_s,ch2_V,ch2_counts,ch3_V,ch3_counts\n"
              "0,0,0,0,10,100\n"
              "1,2e-05,100,1000,110,1100\n");
}

TEST(BlockRecorder, RecordingWithoutABlockStillNamesItsColumns) {
    TempFolder dir;
    BlockRecorder recorder;
    ASSERT_TRUE(recorder.Start(dir / "none.csv", Description({1}, 100, 1), kStart));
    EXPECT_TRUE(recorder.Recording());
    // The sidecar is there from the start.
    EXPECT_THAT(ReadAll(dir / "none.json"), HasSubstr("\"state\": \"recording\""));
    // With no block to settle the columns, the header has to come from the description given to
    // Start.
    ASSERT_TRUE(recorder.Stop("stopped by the operator"));
    EXPECT_EQ(ReadAll(dir / "none.csv"), "block,time_s,ch1_V,ch1_counts\n");
}

TEST(BlockRecorder, ABlockWithoutARateStopsTheRecording) {
    TempFolder dir;
    auto d = Description({0}, 0, 1);
    d.requestedRate = 0.0f;
    BlockRecorder recorder;
    // Start accepts a missing rate because the first block may still bring one.
    ASSERT_TRUE(recorder.Start(dir / "norate.csv", d, kStart));
    // This block brings none either, so no time could be worked out for its row and the recording
    // ends.
    EXPECT_FALSE(recorder.Append(d, NumberedBlock(1, 1, 0).View()));
    EXPECT_THAT(recorder.Message(), HasSubstr("no sample rate"));
    EXPECT_FALSE(recorder.Recording());
}

}  // namespace
