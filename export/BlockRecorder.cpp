#include "export/BlockRecorder.h"

#include <memory>

namespace DataExport {

namespace {
bool ToFile(void* context, const char* data, std::size_t size) {
    return static_cast<OutputFile*>(context)->Write(data, size);
}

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
}  // namespace

BlockRecorder::~BlockRecorder() {
    if (state_.active) {
        Stop("the program ended");
    }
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
    rate_ = 0.0;
    columnsFixed_ = false;
    message_.clear();
    if (!csv_.OpenDirect(csvPath)) {
        message_ = "Recording to " + csvPath + " did not start: " + csv_.Reason() + ".";
        csv_.Discard();
        return false;
    }
    state_.active = true;
    if (!WriteSidecar()) {
        return false;
    }
    return true;
}

bool BlockRecorder::Append(const AcquisitionDescription& d, const BlockView& block) {
    if (!state_.active) {
        return false;
    }
    const std::int64_t number = state_.blocks;
    if (!columnsFixed_) {
        description_ = d;
        const double rate = TimeColumnRate(d);
        if (!(rate > 0.0) || !(rate < 1e300)) {
            return StopWith("Recording to " + csvPath_ + " stopped at block " +
                                std::to_string(number) + ": the block has no sample rate.",
                            "the block has no sample rate");
        }
        rate_ = rate;
        if (!WriteHeader()) {
            return false;
        }
    }
    if (!SameColumns(d, description_) ||
        static_cast<std::size_t>(block.channels) != description_.entries.size()) {
        MarkLost(block.samples, "the channel list changed");
        return StopWith("Recording to " + csvPath_ + " stopped at block " + std::to_string(number) +
                            ": the channel list changed, and the file's columns cannot.",
                        "the channel list changed");
    }
    if (TimeColumnRate(d) != rate_) {
        MarkLost(block.samples, "the rate changed");
        return StopWith("Recording to " + csvPath_ + " stopped at block " + std::to_string(number) +
                            ": the rate changed, and the file's time column cannot.",
                        "the rate changed");
    }
    if (!rows_->WriteRows(block, 0, block.samples, number, nextSample_, rate_) || !rows_->Flush()) {
        const std::string reason = csv_.Reason();
        return StopWith("Recording to " + csvPath_ + " stopped at block " + std::to_string(number) +
                            ": " + reason + ".",
                        "writing failed: " + reason);
    }
    description_.blockEnded = d.blockEnded;
    description_.samplesPerChannel = d.samplesPerChannel;
    ++state_.blocks;
    ++state_.blocksRecorded;
    state_.samplesRecorded += block.samples;
    nextSample_ += block.samples;
    return true;
}

bool BlockRecorder::MarkLost(std::int32_t samplesPerChannel, const std::string& reason) {
    if (!state_.active) {
        return false;
    }
    if (state_.lost.size() < kLostListLimit) {
        state_.lost.push_back({state_.blocks, samplesPerChannel, reason});
    }
    ++state_.lostTotal;
    ++state_.blocks;
    // The board ran the block: later samples keep their times.
    nextSample_ += samplesPerChannel > 0 ? samplesPerChannel : 0;
    return WriteSidecar();
}

bool BlockRecorder::Stop(const std::string& reason) {
    if (!state_.active) {
        return true;
    }
    state_.active = false;
    state_.stopReason = reason;
    // A recording that got no block still names its columns.
    if (!columnsFixed_) {
        columnsFixed_ = true;
        csv_.Write(CsvHeader(description_.entries, true));
    }
    rows_.reset();
    const bool closed = csv_.Commit();
    std::string sidecarReason;
    const bool sidecar = WriteFileReplacing(
        sidecarPath_, SidecarText(csvPath_, description_, &state_), sidecarReason);
    if (!closed) {
        message_ = "Recording to " + csvPath_ + " could not be closed: " + csv_.Reason() + ".";
        return false;
    }
    if (!sidecar) {
        message_ = "The recording's settings could not be saved to " + sidecarPath_ + ": " +
                   sidecarReason + ".";
        return false;
    }
    return true;
}

bool BlockRecorder::WriteHeader() {
    columnsFixed_ = true;
    rows_ = std::make_unique<CsvRowWriter>(
        ToFile, &csv_, static_cast<std::int32_t>(description_.entries.size()), true);
    rows_->ShareTablesByRange(description_.entries);
    if (!csv_.Write(CsvHeader(description_.entries, true))) {
        const std::string reason = csv_.Reason();
        return StopWith("Recording to " + csvPath_ + " stopped: " + reason + ".",
                        "writing failed: " + reason);
    }
    return WriteSidecar();
}

bool BlockRecorder::StopWith(const std::string& message, const std::string& reason) {
    Stop(reason);
    message_ = message;
    return false;
}

bool BlockRecorder::WriteSidecar() {
    std::string reason;
    if (WriteFileReplacing(sidecarPath_, SidecarText(csvPath_, description_, &state_), reason)) {
        return true;
    }
    const std::string message = "Recording to " + csvPath_ + " stopped: its settings could not " +
                                "be saved to " + sidecarPath_ + ": " + reason + ".";
    state_.active = false;
    state_.stopReason = "the settings file could not be written: " + reason;
    rows_.reset();
    csv_.Commit();
    message_ = message;
    return false;
}

}  // namespace DataExport
