#pragma once
// Reading back a CSV that Export or Record to CSV wrote, with the JSON beside it, without
// holding the file in memory: one pass indexes the blocks (where each starts, how many rows,
// its first time) and checks the file against its JSON; a block is read when it is shown.
// Memory is the index, one read buffer and the block shown, whatever the file's length.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer/ViewerBlock.h"

namespace TraceViewer {

// Called after every read of the file with the bytes read so far; false cancels.
using ReadProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// What became of the JSON beside the CSV.
enum class SidecarUse {
    Read,        // its entries and rate are used
    Missing,     // there is none: the CSV's own columns and time column are used
    Unreadable,  // not JSON, or not the fields a sidecar has: as if missing
    Disagrees,   // it describes another file: as if missing
};

struct FileBlock {
    std::int64_t number = 0;   // the block column's value; 0 for an exported block
    std::uint64_t offset = 0;  // of the block's first row
    std::uint64_t end = 0;     // past its last whole row
    std::int64_t rows = 0;
    std::uint64_t firstLine = 0;  // counted from 1, the header being line 1
    double firstTime = 0.0;       // the time column of its first and last rows
    double lastTime = 0.0;
    std::optional<double> startSeconds;  // from the JSON's block starts
    bool boardClock = true;              // the start was counted on the board's time base
    bool cutShort = false;               // holds fewer rows than were recorded
};

struct LostBlockNote {
    std::int64_t block = 0;
    std::string reason;  // empty when the JSON gives none
};

struct FileIndex {
    std::string csvPath;
    std::string sidecarPath;
    bool recording = false;
    std::vector<ViewerEntry> entries;
    double rate = 0.0;                   // what the time column counts at
    bool rateKnown = false;              // false: estimated from the time column, or only as typed
    std::int32_t samplesPerChannel = 0;  // from the JSON; 0 when not known
    std::vector<FileBlock> blocks;
    std::vector<LostBlockNote> lost;  // blocks the recording ran that the file does not hold
    std::uint64_t bytes = 0;
    std::uint32_t crc32 = 0;
    SidecarUse sidecar = SidecarUse::Missing;
    // What was read with what can be known, and why; one sentence each.
    std::vector<std::string> notes;
};

enum class ReadOutcome { Read, Refused, Cancelled };

struct OpenResult {
    ReadOutcome outcome = ReadOutcome::Refused;
    std::string message;  // why it was refused
};

struct BlockRead {
    ReadOutcome outcome = ReadOutcome::Refused;
    std::string message;  // why it was refused, or what part of the block was left out
    ViewerBlock block;
};

class TraceFile {
  public:
    TraceFile() = default;
    TraceFile(const TraceFile&) = delete;
    TraceFile& operator=(const TraceFile&) = delete;
    ~TraceFile();

    // Indexes the CSV and reads its JSON. Refused: not such a CSV, or not readable.
    OpenResult Open(const std::string& csvPath, const ReadProgress& progress = {});
    const FileIndex& Index() const { return index_; }

    // Block `position` of Index().blocks, read whole, with its statistics. A row that does not
    // read ends the block there (and the message says so).
    BlockRead ReadBlock(std::size_t position, const ReadProgress& progress = {});

    // Where block number `number` is in Index().blocks; nothing when the file does not hold it.
    std::optional<std::size_t> PositionOf(std::int64_t number) const;

    // The longest line read; longer is not a line this program writes.
    static constexpr std::size_t kLineLimit = std::size_t{1} << 20;
    // How much of the file is read at a time.
    static constexpr std::size_t kChunk = std::size_t{4} << 20;
    // A JSON beside a CSV larger than this is not read.
    static constexpr std::uint64_t kSidecarLimit = std::uint64_t{64} << 20;

  private:
    void Close();

    int fd_ = -1;
    FileIndex index_;
};

}  // namespace TraceViewer
