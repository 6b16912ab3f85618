#include "export/CsvExport.h"

#include <algorithm>

#include "export/BackgroundWriter.h"
#include "export/CsvFormat.h"
#include "export/OutputFile.h"
#include "export/Sidecar.h"

namespace DataExport {

namespace {
// Progress is asked about once per this many values, so a cancel is felt at once.
constexpr std::int64_t kValuesPerProgress = 1 << 18;

bool ToWriter(void* context, const char* data, std::size_t size) {
    return static_cast<BackgroundWriter*>(context)->Write(data, size);
}

ExportResult Failed(const std::string& path, const std::string& reason) {
    return {ExportOutcome::Failed,
            "The block could not be exported to " + path + ": " + reason + ".",
            {}};
}

std::string BlockProblem(const AcquisitionDescription& d, const BlockView& block) {
    if (block.channels < 0 || block.samples < 0) {
        return "the block has no valid size";
    }
    if (static_cast<std::size_t>(block.channels) != d.entries.size()) {
        return "the block's channels do not match the channel list";
    }
    if (block.channels > 0 && block.samples > 0 &&
        (block.volts == nullptr || block.counts == nullptr)) {
        return "the block holds no data";
    }
    const double rate = TimeColumnRate(d);
    if (!(rate > 0.0) || !(rate < 1e300)) {
        return "the block has no sample rate";
    }
    return {};
}
}  // namespace

ExportResult ExportBlockCsv(const std::string& csvPath, const AcquisitionDescription& d,
                            const BlockView& block, const ExportProgress& progress) {
    if (const std::string problem = BlockProblem(d, block); !problem.empty()) {
        return Failed(csvPath, problem);
    }
    const std::string sidecarPath = SidecarPath(csvPath);
    OutputFile csv;
    if (!csv.OpenReplacing(csvPath) || !csv.Write(CsvHeader(d.entries, false))) {
        return Failed(csvPath, csv.Reason());
    }
    BackgroundWriter writer(csv);
    CsvRowWriter rows(ToWriter, &writer, block.channels, false);
    rows.ShareTablesByRange(d.entries);
    const double rate = TimeColumnRate(d);
    const std::int64_t valuesPerRow = 1 + 2 * std::int64_t{block.channels};
    const auto chunk =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, kValuesPerProgress / valuesPerRow));
    for (std::int32_t row = 0; row < block.samples;) {
        if (progress && !progress(row, block.samples)) {
            writer.Finish();
            csv.Discard();
            return {ExportOutcome::Cancelled, {}, {}};
        }
        const std::int32_t end = block.samples - row > chunk ? row + chunk : block.samples;
        if (!rows.WriteRows(block, row, end, 0, 0, rate)) {
            writer.Finish();
            return Failed(csvPath, csv.Reason());
        }
        row = end;
    }
    const bool flushed = rows.Flush();
    if (!writer.Finish() || !flushed) {
        return Failed(csvPath, csv.Reason());
    }
    if (progress && !progress(block.samples, block.samples)) {
        csv.Discard();
        return {ExportOutcome::Cancelled, {}, {}};
    }

    // The sidecar is complete before either file replaces anything, so a failure of either
    // leaves both targets as they were.
    OutputFile sidecar;
    if (!sidecar.OpenReplacing(sidecarPath) || !sidecar.Write(SidecarText(csvPath, d, nullptr))) {
        return Failed(sidecarPath, sidecar.Reason());
    }
    if (!csv.Commit()) {
        return Failed(csvPath, csv.Reason());
    }
    if (!sidecar.Commit()) {
        return Failed(sidecarPath, sidecar.Reason());
    }
    return {ExportOutcome::Written, {}, sidecarPath};
}

}  // namespace DataExport
