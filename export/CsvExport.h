#pragma once
// Export of one block: the CSV and its sidecar, each replaced atomically; a failure or a cancel
// before the end leaves both targets as they were.

#include <cstdint>
#include <functional>
#include <string>

#include "export/AcquisitionDescription.h"

namespace DataExport {

enum class ExportOutcome { Written, Cancelled, Failed };

struct ExportResult {
    ExportOutcome outcome = ExportOutcome::Failed;
    std::string message;  // why it failed, naming the file and the system's reason
    std::string sidecarPath;
};

// Called now and then with the rows written so far; false cancels the export.
using ExportProgress = std::function<bool(std::int64_t rowsDone, std::int64_t rowsTotal)>;

ExportResult ExportBlockCsv(const std::string& csvPath, const AcquisitionDescription& d,
                            const BlockView& block, const ExportProgress& progress = {});

}  // namespace DataExport
