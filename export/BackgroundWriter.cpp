#include "export/BackgroundWriter.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace DataExport {

namespace {
// A multiple of DirectAlignment. The larger, the longer the disk's pieces, but its memory is
// new on each export.
constexpr std::size_t kRingBytes = std::size_t{4} << 20;
// Less than this waits for more text, so the disk is not given a page at a time.
constexpr std::uint64_t kLeastWrite = std::uint64_t{1} << 20;
// Each flush costs a wait for the disk's own cache, so not after every piece.
constexpr std::uint64_t kFlushBytes = std::uint64_t{8} << 20;
}  // namespace

BackgroundWriter::BackgroundWriter(OutputFile& file, bool checksum, std::uint32_t crc)
    : file_(file),
      ring_(static_cast<char*>(std::aligned_alloc(DirectAlignment, kRingBytes))),
      filled_(file.Written()),
      written_(file.Written()),
      checksum_(checksum),
      crc_(crc) {
    if (!ring_) {
        throw std::bad_alloc();
    }
    thread_ = std::thread([this] { Run(); });
}

BackgroundWriter::~BackgroundWriter() {
    Finish();
}

bool BackgroundWriter::Write(const char* data, std::size_t size) {
    if (checksum_) {
        crc_ = libdeflate_crc32(crc_, data, size);
    }
    while (size > 0) {
        std::uint64_t at = 0;
        std::size_t room = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return filled_ - written_ < kRingBytes || failed_; });
            if (failed_) {
                return false;
            }
            at = filled_;
            room = kRingBytes - static_cast<std::size_t>(filled_ - written_);
        }
        // Outside the lock: the thread writes only what lies before filled_.
        const std::size_t offset = at % kRingBytes;
        const std::size_t n = std::min({size, room, kRingBytes - offset});
        std::memcpy(ring_.get() + offset, data, n);
        {
            std::lock_guard lock(mutex_);
            filled_ += n;
        }
        changed_.notify_all();
        // Where the two share a core, the thread, woken for new text or by the disk when its
        // last write is done, would otherwise wait for this one's time to run out, and the disk
        // with it; it only starts the next write, then waits for the disk without the core.
        // Where it has a core of its own, or nothing to do, this costs a call.
        std::this_thread::yield();
        data += n;
        size -= n;
    }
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

std::uint64_t BackgroundWriter::WriteEnd() const {
    const std::uint64_t ringEnd = written_ - written_ % kRingBytes + kRingBytes;
    const std::uint64_t end = std::min(filled_ - filled_ % DirectAlignment, ringEnd);
    if (finishing_) {
        // The aligned part first, uncached where the file is; then the rest.
        return end > written_ ? end : std::min(filled_, ringEnd);
    }
    return end >= written_ + kLeastWrite || (end == ringEnd && end > written_) ? end : written_;
}

void BackgroundWriter::Run() {
    std::uint64_t unflushed = 0;
    for (;;) {
        std::uint64_t from = 0;
        std::uint64_t to = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return (to = WriteEnd()) > written_ || finishing_; });
            if (to == written_) {
                return;  // finishing, and everything written
            }
            from = written_;
        }
        // The file is only ever written here while this thread runs.
        const auto size = static_cast<std::size_t>(to - from);
        bool ok = file_.Write(ring_.get() + from % kRingBytes, size);
        if (ok && !file_.Uncached()) {
            file_.StartWriteback();
            unflushed += size;
            if (unflushed >= kFlushBytes) {
                ok = file_.FlushToDisk();
                unflushed = 0;
            }
        }
        {
            std::lock_guard lock(mutex_);
            if (ok) {
                written_ = to;
            } else {
                failed_ = true;
            }
        }
        changed_.notify_all();
        if (!ok) {
            return;
        }
    }
}

}  // namespace DataExport
