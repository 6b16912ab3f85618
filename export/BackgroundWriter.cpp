#include "export/BackgroundWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace DataExport {

namespace {
// A multiple of DirectAlignment, about what the formatter hands over at a time.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// Each flush costs a wait for the disk's own cache, so not after every piece.
constexpr std::size_t kFlushBytes = std::size_t{8} << 20;
// Enough for the pieces a caller formats while one flush waits for the disk.
constexpr std::size_t kMostWaiting = 8;
}  // namespace

BackgroundWriter::BackgroundWriter(OutputFile& file, bool checksum, std::uint32_t crc)
    : file_(file), openAt_(file.Written()), checksum_(checksum), crc_(crc), thread_([this] {
          Run();
      }) {}

BackgroundWriter::~BackgroundWriter() {
    Finish();
}

bool BackgroundWriter::Write(const char* data, std::size_t size) {
    while (size > 0) {
        if (!open_.memory) {
            // Only the first piece: after that, each hand-over leaves the next one here.
            open_.memory.reset(
                static_cast<char*>(std::aligned_alloc(DirectAlignment, kPieceBytes)));
            if (!open_.memory) {
                throw std::bad_alloc();
            }
        }
        const std::size_t n = std::min(size, kPieceBytes - open_.size);
        std::memcpy(open_.memory.get() + open_.size, data, n);
        open_.size += n;
        data += n;
        size -= n;
        if (open_.size == kPieceBytes && !HandOver(false)) {
            return false;
        }
    }
    return true;
}

// Queues the open piece, up to where the file is aligned unless it is the last; the rest starts
// the next piece.
bool BackgroundWriter::HandOver(bool last) {
    Piece next;
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting || failed_; });
        if (failed_) {
            return false;
        }
        if (!spare_.empty()) {
            next = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!last) {
        if (!next.memory) {
            next.memory.reset(static_cast<char*>(std::aligned_alloc(DirectAlignment, kPieceBytes)));
            if (!next.memory) {
                throw std::bad_alloc();
            }
        }
        const std::size_t keep = (openAt_ + open_.size) % DirectAlignment;
        open_.size -= keep;
        std::memcpy(next.memory.get(), open_.memory.get() + open_.size, keep);
        next.size = keep;
    }
    openAt_ += open_.size;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(std::move(open_));
    }
    changed_.notify_all();
    open_ = std::move(next);
    return true;
}

bool BackgroundWriter::Finish() {
    bool handed = true;
    if (open_.size > 0) {
        handed = HandOver(true);
        open_ = {};
    }
    {
        std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    return handed && !failed_;
}

void BackgroundWriter::Run() {
    std::size_t unflushed = 0;
    for (;;) {
        Piece piece;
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
        bool ok = file_.Write(piece.memory.get(), piece.size);
        if (ok && checksum_) {
            crc_ = libdeflate_crc32(crc_, piece.memory.get(), piece.size);
        }
        unflushed += piece.size;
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
        piece.size = 0;
        spare_.push_back(std::move(piece));
    }
}

}  // namespace DataExport
