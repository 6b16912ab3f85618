#include "export/BackgroundWriter.h"

#include <zlib.h>

#include <utility>

namespace DataExport {

namespace {
// Each flush costs a wait for the disk's own cache, so not after every piece.
constexpr std::size_t kFlushBytes = std::size_t{8} << 20;
// Enough for the pieces a caller formats while one flush waits for the disk.
constexpr std::size_t kMostWaiting = 8;
}  // namespace

BackgroundWriter::BackgroundWriter(OutputFile& file, bool checksum, std::uint32_t crc)
    : file_(file), checksum_(checksum), crc_(crc), thread_([this] { Run(); }) {}

BackgroundWriter::~BackgroundWriter() {
    Finish();
}

bool BackgroundWriter::Write(const char* data, std::size_t size) {
    std::vector<char> piece;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting || failed_; });
        if (failed_) {
            return false;
        }
        if (!spare_.empty()) {
            piece = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    // Copied outside the lock, so the thread can take the next piece meanwhile.
    piece.assign(data, data + size);
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(piece));
    }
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
    std::size_t unflushed = 0;
    for (;;) {
        std::vector<char> piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !waiting_.empty() || finishing_; });
            if (waiting_.empty()) {
                return;
            }
            piece = std::move(waiting_.front());
            waiting_.pop_front();
        }
        changed_.notify_all();
        // The file is only ever written here while this thread runs.
        bool ok = file_.Write(piece.data(), piece.size());
        if (ok && checksum_) {
            crc_ = static_cast<std::uint32_t>(
                crc32_z(crc_, reinterpret_cast<const Bytef*>(piece.data()), piece.size()));
        }
        unflushed += piece.size();
        if (ok) {
            file_.StartWriteback();
        }
        if (ok && unflushed >= kFlushBytes) {
            ok = file_.FlushToDisk();
            unflushed = 0;
        }
        std::lock_guard lock(mutex_);
        if (!ok) {
            failed_ = true;
            waiting_.clear();
            changed_.notify_all();
            return;
        }
        piece.clear();
        spare_.push_back(std::move(piece));
    }
}

}  // namespace DataExport
