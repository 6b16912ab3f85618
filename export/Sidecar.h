#pragma once
// The JSON file beside a CSV that says how its block was acquired, so the CSV itself holds
// nothing but a header row and numbers.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/AcquisitionDescription.h"

namespace DataExport {

// "run.csv" -> "run.json"; a name without ".csv" gets ".json" added.
std::string SidecarPath(const std::string& csvPath);

struct LostBlock {
    std::int64_t block = 0;
    std::int32_t samplesPerChannel = 0;  // 0 when unknown
    std::string reason;
};

// Which clock timed a block's first sample: the board's own, or the host's (the event pump's)
// when the board gives none.
enum class BlockClock { Board, Host };

struct BlockStart {
    std::int64_t block = 0;
    double startSeconds = 0.0;  // from the recording's first sample
    BlockClock clock = BlockClock::Host;
};

struct RecordingState {
    bool active = false;
    std::chrono::system_clock::time_point started{};
    std::int64_t blocks = 0;  // delivered or not recorded, in the order the board ran them
    std::int64_t blocksRecorded = 0;
    std::int64_t samplesRecorded = 0;  // per channel
    std::vector<LostBlock> lost;       // the first ones, a bounded list
    std::int64_t lostTotal = 0;
    std::string stopReason;
    // What a reader can trust: the blocks wholly in the CSV and where the last of them ends.
    std::int64_t wholeBlocks = 0;
    std::uint64_t wholeCsvBytes = 0;
    std::vector<BlockStart> blockStarts;  // one per block recorded, in order
    // Blocks that arrived whole but were not recorded (their list or rate differs): not lost.
    std::vector<LostBlock> notRecorded;

    // The text of the block starts listed so far: the list only grows, and a long recording's
    // sidecar is written every second, so each start is made into text once.
    mutable std::string blockStartsText;
    mutable std::size_t blockStartsInText = 0;
};

// What names the CSV an exported sidecar belongs to: its length and zlib's crc32 of its bytes.
struct CsvIdentity {
    std::uint64_t bytes = 0;
    std::uint32_t crc32 = 0;
};

// "0000abcd": eight lowercase hexadecimal digits.
std::string Crc32Text(std::uint32_t crc);

// The sidecar's text; `recording` is null for an exported block, `csv` names the exported CSV.
std::string SidecarText(const std::string& csvPath, const AcquisitionDescription& d,
                        const RecordingState* recording,
                        const std::optional<CsvIdentity>& csv = std::nullopt);

// The note beside an actual rate that is not known.
inline constexpr const char* ExternalClockRateNote =
    "the external pacer clock paces the board, so its rate is not known here; time_s counts at "
    "the rate the request holds";

}  // namespace DataExport
