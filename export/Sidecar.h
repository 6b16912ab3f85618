#pragma once
// The JSON file beside a CSV that says how its block was acquired, so the CSV itself holds
// nothing but a header row and numbers.

#include <chrono>
#include <cstdint>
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

struct RecordingState {
    bool active = false;
    std::chrono::system_clock::time_point started{};
    std::int64_t blocks = 0;  // delivered or lost, in the order the board ran them
    std::int64_t blocksRecorded = 0;
    std::int64_t samplesRecorded = 0;  // per channel
    std::vector<LostBlock> lost;       // the first ones, a bounded list
    std::int64_t lostTotal = 0;
    std::string stopReason;
};

// The sidecar's text; `recording` is null for an exported block.
std::string SidecarText(const std::string& csvPath, const AcquisitionDescription& d,
                        const RecordingState* recording);

}  // namespace DataExport
