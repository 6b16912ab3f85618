#pragma once
// Recording of continuous runs: every block appended to one CSV as it arrives, with a block
// column first and each block's rows timed from that block's own first sample, so the time
// column shows the gaps between blocks. Each block reaches the file before Append returns;
// no block is kept in memory: what grows with the run is one start per block for the sidecar.
//
// Whatever stops it, the recording stays readable: the sidecar says how many blocks are wholly
// in the CSV and where the last of them ends, and is kept current (at least once a second while
// blocks arrive, and at every stop); a failed write cuts the CSV back to its last whole block.
// An older file of the same name is replaced only when the first block is written.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "export/AcquisitionDescription.h"
#include "export/CsvFormat.h"
#include "export/OutputFile.h"
#include "export/Sidecar.h"

namespace DataExport {

// When a block's first sample was taken, in seconds on a monotonic clock, and whose clock.
struct BlockTime {
    double seconds = 0.0;
    BlockClock clock = BlockClock::Host;
};

struct RecorderOptions {
    OutputOptions output;  // the CSV's and the sidecar's; tests make their steps fail
    // The clock that spaces the sidecar's updates; steady_clock's unless set.
    std::function<std::chrono::nanoseconds()> now;
};

class BlockRecorder {
  public:
    explicit BlockRecorder(RecorderOptions options = {});
    BlockRecorder(const BlockRecorder&) = delete;
    BlockRecorder& operator=(const BlockRecorder&) = delete;
    ~BlockRecorder();

    // Opens the CSV and, where no file of that name exists yet, writes the sidecar. `d`
    // describes the recording until the first block arrives: that block's list and rate fix
    // the columns. False with Message() when the files cannot be written.
    bool Start(const std::string& csvPath, const AcquisitionDescription& d,
               std::chrono::system_clock::time_point now);

    // Appends one block. `start` is when its first sample was taken; without it the block is
    // taken to follow the one before without a gap. A write failure, or a block whose list or
    // rate differs from the recording's columns, stops the recording: false, and Message() says
    // why and where the file ends.
    bool Append(const AcquisitionDescription& d, const BlockView& block,
                std::optional<BlockTime> start = std::nullopt);

    // A block the board ran but whose data never arrived (overrun, list change).
    bool MarkLost(std::int32_t samplesPerChannel, const std::string& reason);

    // Whether the sidecar is behind what the CSV holds; SaveState writes it now.
    bool StateBehind() const { return state_.active && stateBehind_; }
    bool SaveState();
    // How long the sidecar may stay behind while blocks arrive: kStateInterval, or longer for a
    // sidecar so long (hundreds of thousands of blocks) that writing it takes more than
    // 1 / kStateShare of that, so that it never takes more than that share of the time.
    static constexpr std::chrono::seconds kStateInterval{1};
    static constexpr int kStateShare = 20;
    // How long until the sidecar is due again (zero or less: now).
    std::chrono::nanoseconds StateDueIn() const;

    // Ends the recording and writes the final sidecar; false when that write fails.
    bool Stop(const std::string& reason);

    bool Recording() const { return state_.active; }
    const std::string& Message() const { return message_; }
    const std::string& CsvPath() const { return csvPath_; }
    const std::string& SidecarFile() const { return sidecarPath_; }
    const RecordingState& State() const { return state_; }
    // The number of the last block wholly in the file; nothing before the first.
    std::optional<std::int64_t> LastWholeBlock() const { return lastWholeBlock_; }

    // The sidecar lists at most this many lost blocks; lost_blocks_total counts them all.
    static constexpr std::size_t kLostListLimit = 1000;

  private:
    bool StopWith(const std::string& problem, const std::string& reason);
    // A block that arrived whole and is left out of the file (its columns differ).
    void NotRecorded(std::int32_t samplesPerChannel, const std::string& reason);
    bool WriteHeader(const std::string& stopped);
    bool WriteSidecar();
    // Cuts the CSV back after a failed write; the words for where the file now ends.
    std::string CutBackToWholeBlocks();
    std::string WhereTheFileEnds() const;
    std::chrono::nanoseconds Now() const;

    RecorderOptions options_;
    OutputFile csv_;
    std::unique_ptr<CsvRowWriter> rows_;
    AcquisitionDescription description_;
    RecordingState state_;
    std::string csvPath_;
    std::string sidecarPath_;
    std::string message_;
    std::string sidecarProblem_;   // why the last sidecar write failed
    std::int64_t nextSample_ = 0;  // per channel, of all blocks run so far, for untimed blocks
    std::optional<double> firstStart_;
    std::optional<std::int64_t> lastWholeBlock_;
    std::chrono::nanoseconds lastSaved_{0};
    std::chrono::nanoseconds lastSaveTook_{0};
    double rate_ = 0.0;
    bool columnsFixed_ = false;
    bool stateBehind_ = false;
};

}  // namespace DataExport
