/*
 * Records blocks into one growing CSV and keeps a sidecar that says which blocks it holds and up
 * to which byte they are whole. Start opens the file, Append writes a block and updates the
 * counts, MarkLost notes a block that never came, and Stop closes both files. The first block
 * fixes the columns and the rate; a later block that differs ends the recording. The CSV is synced
 * before the sidecar is replaced, so the sidecar does not count rows that are not yet on the disk.
 * Failures end the recording and leave their text in message_.
 */
#include "export/BlockRecorder.h"

#include <algorithm>
#include <memory>

#include "component/MessageText.h"

namespace DataExport {

namespace {
// The plain function CsvRowWriter is given as its output; WriteHeader passes &csv_ as the context.
bool ToFile(void* context, const char* data, std::size_t size) {
    return static_cast<OutputFile*>(context)->Write(data, size);
}

// Order counts, since entries map to columns by position. The gain code is not compared, so a
// change in it alone does not end a recording.
bool SameColumns(const AcquisitionDescription& a, const AcquisitionDescription& b) {
    if (a.entries.size() != b.entries.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const ListEntry& x = a.entries[i];
        const ListEntry& y = b.entries[i];
        if (x.channel != y.channel || x.inputMode != y.inputMode || x.gain != y.gain) {
            return false;
        }
    }
    return true;
}

std::string Quoted(const std::string& path) {
    return VnsrLib::QuotedPathForMessage(path);
}
}  // namespace

// csv_ reads options_, not the moved-from parameter, so options_ must be declared before csv_.
BlockRecorder::BlockRecorder(RecorderOptions options)
    : options_(std::move(options)), csv_(options_.output) {}

BlockRecorder::~BlockRecorder() {
    if (state_.active) {
        Stop("the program ended");
    }
}

std::chrono::nanoseconds BlockRecorder::Now() const {
    if (options_.now) {
        return options_.now();
    }
    // Only differences between two readings are used, so a steady clock fits: setting the wall
    // clock does not disturb when saves are due.
    return std::chrono::steady_clock::now().time_since_epoch();
}

bool BlockRecorder::Start(const std::string& csvPath, const AcquisitionDescription& d,
                          std::chrono::system_clock::time_point now) {
    if (state_.active) {
        Stop("a new recording started");
    }
    csvPath_ = csvPath;
    sidecarPath_ = SidecarPath(csvPath);
    description_ = d;
    state_ = RecordingState{};
    state_.started = now;
    nextSample_ = 0;
    firstStart_.reset();
    lastWholeBlock_.reset();
    rate_ = 0.0;
    columnsFixed_ = false;
    stateBehind_ = false;
    message_.clear();
    if (!csv_.OpenGrowing(csvPath)) {
        message_ = "Recording to " + Quoted(csvPath) + " did not start: " + csv_.Reason() + ".";
        csv_.Discard();
        return false;
    }
    // Set before WriteSidecar, which clears it again when it fails.
    state_.active = true;
    // An older recording of this name keeps its sidecar until the new one has a block.
    if (csv_.Published() && !WriteSidecar()) {
        return false;
    }
    return true;
}

// Names the last recorded block by its number, not by a count: with blocks 0 and 1 recorded, 2
// lost and 3 recorded, the file ends with block 3. Append therefore updates lastWholeBlock_ before
// it asks.
std::string BlockRecorder::WhereTheFileEnds() const {
    if (!csv_.Published()) {
        return "Nothing was written; " + Quoted(csvPath_) + " is as it was.";
    }
    if (!lastWholeBlock_) {
        return "The file holds no block.";
    }
    return "The file ends with block " + std::to_string(*lastWholeBlock_) + ".";
}

bool BlockRecorder::Append(const AcquisitionDescription& d, const BlockView& block,
                           std::optional<BlockTime> start) {
    if (!state_.active) {
        return false;
    }
    // Lost and refused blocks use up numbers too, so a gap in the CSV's block numbers shows where
    // one is absent.
    const std::int64_t number = state_.blocks;
    const std::string stopped =
        "Recording to " + Quoted(csvPath_) + " stopped at block " + std::to_string(number) + ": ";
    if (!columnsFixed_) {
        description_ = d;
        const double rate = TimeColumnRate(d);
        // Written as negations so that NaN is refused along with 0, negative and infinite rates;
        // the times below divide by this rate.
        if (!(rate > 0.0) || !(rate < 1e300)) {
            return StopWith(stopped + "the block has no sample rate.",
                            "the block has no sample rate");
        }
        rate_ = rate;
    }
    // Checked before the header is written, so a first block whose channel count does not match
    // its own entries leaves no header behind.
    if (!SameColumns(d, description_) ||
        static_cast<std::size_t>(block.channels) != description_.entries.size()) {
        NotRecorded(block.samples, "the channel list changed");
        return StopWith(stopped +
                            "the channel list changed, and the file's columns cannot. The block "
                            "was not recorded. " +
                            WhereTheFileEnds(),
                        "the channel list changed");
    }
    // Exact comparison is enough, as both sides come from the same calculation: equal tics, or
    // equal requested rates without tics, give equal doubles.
    if (TimeColumnRate(d) != rate_) {
        NotRecorded(block.samples, "the rate changed");
        return StopWith(stopped +
                            "the rate changed, and the file's time column cannot. The block was "
                            "not recorded. " +
                            WhereTheFileEnds(),
                        "the rate changed");
    }
    if (!columnsFixed_ && !WriteHeader(stopped)) {
        return false;
    }
    // Untimed blocks are placed by the samples before them: after two blocks of 1000 samples at
    // 500 per second, the third starts at 2000 / 500 = 4 s.
    double startSeconds = static_cast<double>(nextSample_) / rate_;
    BlockClock clock = BlockClock::Host;
    if (start) {
        if (!firstStart_) {
            firstStart_ = start->seconds;
        }
        // Times count from the first timed block: starts of 12.5 s and 14 s become 0 and 1.5.
        startSeconds = start->seconds - *firstStart_;
        clock = start->clock;
    } else if (firstStart_) {
        // A block without a time after timed ones runs on from the one before.
        startSeconds = state_.blockStarts.empty()
                           ? 0.0
                           : state_.blockStarts.back().startSeconds +
                                 static_cast<double>(description_.samplesPerChannel) / rate_;
    }
    const bool written =
        start ? rows_->WriteRows(block, 0, block.samples, number, 0, rate_, startSeconds)
              : rows_->WriteRows(block, 0, block.samples, number, nextSample_, rate_);
    // A block counts only once its buffered rows have been flushed to csv_; otherwise the file is
    // cut back to the last whole block.
    if (!written || !rows_->Flush()) {
        const std::string reason = csv_.Reason();
        const std::string ends = CutBackToWholeBlocks();
        return StopWith(stopped + reason + ". " + ends, "writing failed: " + reason);
    }
    // Taken before Publish, which changes the answer; it is needed again for the save at the end.
    const bool first = !csv_.Published();
    // The first block replaces an older file of this name, never anything earlier.
    std::string unsynced;
    if (first && !csv_.Publish()) {
        const std::string reason = csv_.Reason();
        if (!csv_.Published()) {
            csv_.Discard();
            state_.active = false;
            message_ =
                stopped + reason + ". Nothing was written; " + Quoted(csvPath_) + " is as it was.";
            return false;
        }
        // In place, but its folder could not be synced: the file is kept and the recording ends.
        unsynced = reason;
    }
    // From here the rows are in the file, so the block is counted. wholeCsvBytes becomes the point
    // a later failed block is cut back to.
    description_.blockEnded = d.blockEnded;
    description_.samplesPerChannel = d.samplesPerChannel;
    state_.blockStarts.push_back({number, startSeconds, clock});
    ++state_.blocks;
    ++state_.blocksRecorded;
    state_.samplesRecorded += block.samples;
    state_.wholeBlocks = state_.blocksRecorded;
    state_.wholeCsvBytes = csv_.Written();
    lastWholeBlock_ = number;
    nextSample_ += block.samples;
    stateBehind_ = true;
    // Only after the counting above, so the sidecar that Stop writes and the message both include
    // this block.
    if (!unsynced.empty()) {
        return StopWith(
            stopped + "its folder could not be synced: " + unsynced + ". " + WhereTheFileEnds(),
            "syncing the folder failed: " + unsynced);
    }
    // The first recorded block is saved at once, so a sidecar soon exists; later ones wait until a
    // save is due, with stateBehind_ left true meanwhile.
    if (first || state_.blocksRecorded == 1 || StateDueIn().count() <= 0) {
        return SaveState();
    }
    return true;
}

std::string BlockRecorder::CutBackToWholeBlocks() {
    if (!csv_.Published()) {
        return WhereTheFileEnds();
    }
    // Nothing to cut when the failed block left no bytes, so Truncate is not tried on an output
    // that may not allow it.
    if (csv_.Written() == state_.wholeCsvBytes || csv_.Truncate(state_.wholeCsvBytes)) {
        return WhereTheFileEnds();
    }
    // A pipe, or a file that cannot be cut: the sidecar says where the whole blocks end.
    return "Its last block is cut off: the first " + std::to_string(state_.wholeBlocks) +
           " blocks are whole, up to byte " + std::to_string(state_.wholeCsvBytes) +
           " (whole_csv_bytes in " + Quoted(sidecarPath_) + ").";
}

bool BlockRecorder::MarkLost(std::int32_t samplesPerChannel, const std::string& reason) {
    if (!state_.active) {
        return false;
    }
    // The list stops growing at kLostListLimit while lostTotal goes on counting, so a long run of
    // losses does not swell the sidecar.
    if (state_.lost.size() < kLostListLimit) {
        state_.lost.push_back({state_.blocks, samplesPerChannel, reason});
    }
    ++state_.lostTotal;
    ++state_.blocks;
    // The board ran the block: later untimed samples keep their times.
    nextSample_ += samplesPerChannel > 0 ? samplesPerChannel : 0;
    stateBehind_ = true;
    return SaveState();
}

// Must come before StopWith, whose Stop writes the sidecar from state_. nextSample_ stays put
// because both callers end the recording next.
void BlockRecorder::NotRecorded(std::int32_t samplesPerChannel, const std::string& reason) {
    state_.notRecorded.push_back({state_.blocks, samplesPerChannel, reason});
    ++state_.blocks;
    stateBehind_ = true;
}

// Zero or less means a save is due. The wait grows with the time the last save took, sync
// included, so a slow disk is not kept busy with sidecars.
std::chrono::nanoseconds BlockRecorder::StateDueIn() const {
    const std::chrono::nanoseconds interval =
        std::max<std::chrono::nanoseconds>(kStateInterval, kStateShare * lastSaveTook_);
    return lastSaved_ + interval - Now();
}

// Saves without asking whether a save is due; the caller decides that with StateDueIn.
bool BlockRecorder::SaveState() {
    if (!state_.active) {
        return true;
    }
    if (!csv_.Published()) {
        stateBehind_ = false;
        return true;  // the older pair stays until a block is written
    }
    return WriteSidecar();
}

bool BlockRecorder::Stop(const std::string& reason) {
    if (!state_.active) {
        return true;
    }
    // Set first, so the sidecar text below is made from the ended state and its reason.
    state_.active = false;
    state_.stopReason = reason;
    if (!csv_.Published()) {
        // No block came: an older file of this name stays as it was.
        csv_.Discard();
        message_ =
            "Recording to " + Quoted(csvPath_) + " stopped before any block: " + WhereTheFileEnds();
        return true;
    }
    // A recording that got no block still names its columns.
    if (!columnsFixed_) {
        columnsFixed_ = true;
        if (csv_.Write(CsvHeader(description_.entries, true))) {
            state_.wholeCsvBytes = csv_.Written();
        }
    }
    rows_.reset();
    // On the disk before the sidecar that counts it.
    const bool synced = csv_.Sync();
    // Copied before Commit, which works on the same csv_ and may leave another reason.
    const std::string syncReason = csv_.Reason();
    // Commit stands first so that the file is closed even when the sync failed.
    const bool closed = csv_.Commit() && synced;
    std::string sidecarReason;
    // Tried even when closing failed, so the message can report both problems.
    const bool sidecar = WriteFileReplacing(
        sidecarPath_, SidecarText(csvPath_, description_, &state_), sidecarReason, options_.output);
    if (!closed) {
        message_ = "Recording to " + Quoted(csvPath_) +
                   " could not be closed: " + (synced ? csv_.Reason() : syncReason) + ".";
        if (!sidecar) {
            message_ += " Its settings could not be saved to " + Quoted(sidecarPath_) +
                        " either: " + sidecarReason + ".";
        }
        return false;
    }
    if (!sidecar) {
        message_ = "The recording's settings could not be saved to " + Quoted(sidecarPath_) + ": " +
                   sidecarReason + ". " + Quoted(csvPath_) + " holds " +
                   std::to_string(state_.wholeBlocks) + " whole blocks.";
        return false;
    }
    return true;
}

bool BlockRecorder::WriteHeader(const std::string& stopped) {
    // Set before the write, so that after a failure Stop does not write a second header.
    columnsFixed_ = true;
    rows_ = std::make_unique<CsvRowWriter>(
        ToFile, &csv_, static_cast<std::int32_t>(description_.entries.size()), true);
    rows_->ShareTablesByRange(description_.entries);
    if (!csv_.Write(CsvHeader(description_.entries, true))) {
        const std::string reason = csv_.Reason();
        const std::string ends = CutBackToWholeBlocks();
        return StopWith(stopped + reason + ". " + ends, "writing failed: " + reason);
    }
    // The header alone is the first whole state: if block 0 then fails, a cut back keeps the
    // column names.
    state_.wholeCsvBytes = csv_.Written();
    return true;
}

// Ends the recording for Append and returns false for it to pass on. message_ is set after Stop,
// which may have put its own text there.
bool BlockRecorder::StopWith(const std::string& problem, const std::string& reason) {
    const bool saved = Stop(reason);
    message_ = problem;
    if (!saved && !sidecarProblem_.empty()) {
        message_ += " " + sidecarProblem_;
    }
    return false;
}

bool BlockRecorder::WriteSidecar() {
    // The CSV's blocks are on the disk before the sidecar that counts them.
    std::string reason;
    const auto before = Now();
    if (csv_.Sync() &&
        WriteFileReplacing(sidecarPath_, SidecarText(csvPath_, description_, &state_), reason,
                           options_.output)) {
        lastSaved_ = Now();
        lastSaveTook_ = lastSaved_ - before;
        stateBehind_ = false;
        sidecarProblem_.clear();
        return true;
    }
    // An empty reason means Sync failed and the sidecar was not attempted, so the cause is the
    // CSV's.
    if (reason.empty()) {
        reason = csv_.Reason();
    }
    const std::string message = "Recording to " + Quoted(csvPath_) + " stopped: its settings " +
                                "could not be saved to " + Quoted(sidecarPath_) + ": " + reason +
                                ". " + WhereTheFileEnds();
    // Ended here and not through Stop, which would try to write the sidecar again. Commit still
    // closes the CSV with the blocks it holds.
    state_.active = false;
    state_.stopReason = "the settings file could not be written: " + reason;
    rows_.reset();
    csv_.Commit();
    message_ = message;
    sidecarProblem_ = "Its settings could not be saved to " + Quoted(sidecarPath_) + ": " + reason +
                      "; they may not count the last blocks.";
    return false;
}

}  // namespace DataExport
