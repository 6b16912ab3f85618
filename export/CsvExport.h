#pragma once
// Export of one block: the CSV and its sidecar, each replaced atomically; a failure or a cancel
// before the end leaves both targets as they were. Both files are on the disk before the first
// of them replaces anything, and the sidecar names its CSV by length and crc32, so a reader can
// tell a pair that does not belong together (an end between the two renames).

#include <cstdint>
#include <functional>
#include <string>

#include "export/AcquisitionDescription.h"
#include "export/OutputFile.h"

namespace DataExport {

enum class ExportOutcome { Written, Cancelled, Failed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    std::string message;  // why it failed, naming the file and the system's reason
    std::string sidecarPath;
};

// Called now and then with the rows written so far; false cancels the export.
using ExportProgress = std::function<bool(std::int64_t rowsDone, std::int64_t rowsTotal)>;

struct ExportOptions {
    bool checksum = true;  // csv_crc32 in the sidecar; off only to measure what it costs
    OutputOptions output;  // both files'; tests make their steps fail
};

ExportResult ExportBlockCsv(const std::string& csvPath, const AcquisitionDescription& d,
                            const BlockView& block, const ExportProgress& progress = {},
                            const ExportOptions& options = {});

}  // namespace DataExport
