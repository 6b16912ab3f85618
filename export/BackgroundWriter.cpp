#include "export/BackgroundWriter.h"

namespace DataExport {

BackgroundWriter::BackgroundWriter(OutputFile& file) : file_(file), thread_([this] { Run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    Finish();
}

bool BackgroundWriter::Write(const char* data, std::size_t size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !hasWaiting_ || failed_; });
    if (failed_) {
        return false;
    }
    waiting_.assign(data, data + size);
    hasWaiting_ = true;
    changed_.notify_all();
    return true;
}

bool BackgroundWriter::Finish() {
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    return !failed_;
}

void BackgroundWriter::Run() {
    std::vector<char> piece;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return hasWaiting_ || finishing_; });
            if (!hasWaiting_) {
                return;
            }
            piece.swap(waiting_);
            hasWaiting_ = false;
        }
        changed_.notify_all();
        // The file is only ever written here while this thread runs.
        const bool ok = file_.Write(piece.data(), piece.size());
        if (!ok) {
            std::lock_guard lock(mutex_);
            failed_ = true;
            hasWaiting_ = false;
            changed_.notify_all();
            return;
        }
    }
}

}  // namespace DataExport
