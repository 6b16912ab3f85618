/*
 * Turns one in-memory block into a CSV and a sidecar describing it. The block is checked before a
 * file is opened; then rows are formatted in chunks by CsvRowWriter, which passes its full buffers
 * through ToWriter to a BackgroundWriter over the output file. Progress is asked between chunks
 * and once after the last, and a false answer discards the CSV. Once the writer exists, each way
 * out calls its Finish before the file is discarded, synced or asked for its reason.
 */
#include "export/CsvExport.h"

#include <algorithm>

#include "component/MessageText.h"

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
            "The block could not be exported to " + VnsrLib::QuotedPathForMessage(path) + ": " +
                reason + ".",
            {}};
}

std::string BlockProblem(const AcquisitionDescription& d, const BlockView& block) {
    if (block.channels < 0 || block.samples < 0) {
        return "the block has no valid size";
    }
    // The header's columns come from d.entries but the row values are indexed by block.channels,
    // so unequal counts would put values under the wrong columns.
    if (static_cast<std::size_t>(block.channels) != d.entries.size()) {
        return "the block's channels do not match the channel list";
    }
    if (block.channels > 0 && block.samples > 0 &&
        (block.volts == nullptr || block.counts == nullptr)) {
        return "the block holds no data";
    }
    const double rate = TimeColumnRate(d);
    // Written as negated comparisons so that a NaN rate fails too; infinity fails the second one.
    if (!(rate > 0.0) || !(rate < 1e300)) {
        return "the block has no sample rate";
    }
    return {};
}
}  // namespace

ExportResult ExportBlockCsv(const std::string& csvPath, const AcquisitionDescription& d,
                            const BlockView& block, const ExportProgress& progress,
                            const ExportOptions& options) {
    if (const std::string problem = BlockProblem(d, block); !problem.empty()) {
        return Failed(csvPath, problem);
    }
    const std::string sidecarPath = SidecarPath(csvPath);
    // The CSV is written once and is far larger than its sidecar: from memory to the disk.
    OutputOptions csvOutput = options.output;
    csvOutput.uncached = true;
    OutputFile csv(csvOutput);
    if (!csv.OpenReplacing(csvPath)) {
        return Failed(csvPath, csv.Reason());
    }
    BackgroundWriter writer(csv, options.checksum);
    CsvRowWriter rows(ToWriter, &writer, block.channels, false);
    const std::string header = CsvHeader(d.entries, false);
    if (!writer.Write(header.data(), header.size())) {
        writer.Finish();
        return Failed(csvPath, csv.Reason());
    }
    // Must come before the first WriteRows, which looks the tables up: sixteen entries of equal
    // gain then fill one 4 MiB table instead of sixteen.
    rows.ShareTablesByRange(d.entries);
    const double rate = TimeColumnRate(d);
    // One time plus volts and counts per channel: 8 channels make 17 values, so a chunk is 262144
    // / 17 = 15420 rows. The minimum of 1 keeps the loop advancing for very wide rows.
    const std::int64_t valuesPerRow = 1 + 2 * std::int64_t{block.channels};
    const auto chunk =
        static_cast<std::int32_t>(std::max<std::int64_t>(1, kValuesPerProgress / valuesPerRow));
    for (std::int32_t row = 0; row < block.samples;) {
        if (progress && !progress(row, block.samples)) {
            writer.Finish();
            csv.Discard();
            return {ExportOutcome::Cancelled, {}, {}};
        }
        // Compares what is left rather than row + chunk, which could overflow an int32 near the
        // end of a very long block.
        const std::int32_t end = block.samples - row > chunk ? row + chunk : block.samples;
        if (!rows.WriteRows(block, row, end, 0, 0, rate)) {
            writer.Finish();
            return Failed(csvPath, csv.Reason());
        }
        row = end;
    }
    // The last partial buffer has to reach the writer before Finish. The result is kept so that
    // Finish runs even when the flush failed.
    const bool flushed = rows.Flush();
    if (!writer.Finish() || !flushed) {
        return Failed(csvPath, csv.Reason());
    }
    if (progress && !progress(block.samples, block.samples)) {
        csv.Discard();
        return {ExportOutcome::Cancelled, {}, {}};
    }

    // Both files are complete and on the disk before either replaces anything, so a failure of
    // either leaves both targets as they were, and a power cut between the renames leaves a new
    // CSV that its old sidecar's size and checksum disown.
    CsvIdentity identity{csv.Written(), writer.Crc32()};
    if (!csv.Sync()) {
        return Failed(csvPath, csv.Reason());
    }
    OutputFile sidecar(options.output);
    std::optional<CsvIdentity> named;
    // Without a checksum the sidecar gets no identity at all, neither length nor crc32.
    if (options.checksum) {
        named = identity;
    }
    if (!sidecar.OpenReplacing(sidecarPath) ||
        !sidecar.Write(SidecarText(csvPath, d, nullptr, named)) || !sidecar.Sync()) {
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
