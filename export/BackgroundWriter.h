#pragma once
// Writes a file on a thread of its own while the caller formats what comes next, so formatting
// and the disk overlap. The text waits in a ring of memory between the two, and the thread
// writes all that has come at once, so the disk gets large pieces back to back; the caller
// waits only while the ring is full, so memory stays at the ring however long the file.
//
// The ring's bytes lie at their file offsets modulo its size, page-aligned, and the thread
// writes up to where the file reaches a multiple of DirectAlignment but for the last piece: a
// file opened uncached takes every other piece without a copy. A file written through the
// cache is also sent on to the disk after each piece and flushed every few MiB: left to
// Commit, the flush of the whole file would come after all the formatting, since a large page
// cache holds everything until then.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "export/OutputFile.h"

namespace DataExport {

class BackgroundWriter {
  public:
    // With `checksum`, also keeps the crc32 of what it is given (zlib's, from libdeflate,
    // which is three times as fast), from `crc` on (the crc32 of what the file already holds).
    explicit BackgroundWriter(OutputFile& file, bool checksum = false, std::uint32_t crc = 0);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Takes a copy of the text; waits while the ring is full. False once a write has failed
    // (the file's Reason() says why, after Finish).
    bool Write(const char* data, std::size_t size);

    // Waits until everything handed over is written; false when a write failed.
    bool Finish();

    // After Finish: the crc32 of the file's bytes, when asked for.
    std::uint32_t Crc32() const { return crc_; }

  private:
    struct FreeMemory {
        void operator()(char* memory) const { std::free(memory); }
    };
    // Where the next write ends, or written_ when there is nothing to write yet.
    std::uint64_t WriteEnd() const;
    void Run();

    OutputFile& file_;
    std::unique_ptr<char, FreeMemory> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // File offsets: the caller has copied up to filled_, the thread written up to written_.
    std::uint64_t filled_;
    std::uint64_t written_;
    bool finishing_ = false;
    bool failed_ = false;
    const bool checksum_;
    std::uint32_t crc_;  // the caller's, kept as the text comes
    std::thread thread_;
};

}  // namespace DataExport
