#pragma once
// Recording of continuous runs: every block appended to one CSV as it arrives, with a block
// column first and the time column running on from block to block as the board acquired them.
// Each block reaches the file before Append returns; memory stays bounded however long the
// run. A lost block is counted in the time and block columns and listed in the sidecar.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "export/AcquisitionDescription.h"
#include "export/CsvFormat.h"
#include "export/OutputFile.h"
#include "export/Sidecar.h"

namespace DataExport {

class BlockRecorder {
  public:
    BlockRecorder() = default;
    BlockRecorder(const BlockRecorder&) = delete;
    BlockRecorder& operator=(const BlockRecorder&) = delete;
    ~BlockRecorder();

    // Opens the CSV (replacing a regular file) and writes the sidecar. `d` describes the
    // recording until the first block arrives: that block's list and rate fix the columns.
    // False with Message() when the files cannot be written.
    bool Start(const std::string& csvPath, const AcquisitionDescription& d,
               std::chrono::system_clock::time_point now);

    // Appends one block. A write failure, or a block whose list or rate differs from the
    // recording's columns, stops the recording: false, and Message() says why.
    bool Append(const AcquisitionDescription& d, const BlockView& block);

    // A block the board ran but whose data never arrived (overrun, list change).
    bool MarkLost(std::int32_t samplesPerChannel, const std::string& reason);

    // Ends the recording and writes the final sidecar; false when that write fails.
    bool Stop(const std::string& reason);

    bool Recording() const { return state_.active; }
    const std::string& Message() const { return message_; }
    const std::string& CsvPath() const { return csvPath_; }
    const std::string& SidecarFile() const { return sidecarPath_; }
    const RecordingState& State() const { return state_; }

    // The sidecar lists at most this many lost blocks; lost_blocks_total counts them all.
    static constexpr std::size_t kLostListLimit = 1000;

  private:
    bool StopWith(const std::string& message, const std::string& reason);
    bool WriteHeader();
    bool WriteSidecar();

    OutputFile csv_;
    std::unique_ptr<CsvRowWriter> rows_;
    AcquisitionDescription description_;
    RecordingState state_;
    std::string csvPath_;
    std::string sidecarPath_;
    std::string message_;
    std::int64_t nextSample_ = 0;  // per channel, of all blocks run so far
    double rate_ = 0.0;
    bool columnsFixed_ = false;
};

}  // namespace DataExport
