#pragma once
// Writes a file on a thread of its own while the caller formats the next pieces, so formatting
// and the disk overlap. The thread also sends each piece on to the disk and flushes every few
// MiB: left to Commit, the flush of the whole file would come after all the formatting, since a
// large page cache holds everything until then. A few pieces may wait while it flushes, so the
// caller goes on formatting meanwhile; memory stays at that many pieces however long the file.
//
// The pieces are page-aligned in memory and, but for the last, end where the file reaches a
// multiple of DirectAlignment, so a file opened uncached takes every one of them without a copy.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "export/OutputFile.h"

namespace DataExport {

class BackgroundWriter {
  public:
    // With `checksum`, the thread also keeps the crc32 of what it wrote (zlib's, from libdeflate,
    // which is three times as fast), from `crc` on (the crc32 of what the file already holds).
    explicit BackgroundWriter(OutputFile& file, bool checksum = false, std::uint32_t crc = 0);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Takes a copy of the text; waits while the most pieces are waiting already. False once a
    // write has failed (the file's Reason() says why, after Finish).
    bool Write(const char* data, std::size_t size);

    // Writes what is left and waits until everything handed over is written; false when a
    // write failed.
    bool Finish();

    // After Finish: the crc32 of the file's bytes, when asked for.
    std::uint32_t Crc32() const { return crc_; }

  private:
    struct FreeMemory {
        void operator()(char* memory) const { std::free(memory); }
    };
    struct Piece {
        std::unique_ptr<char, FreeMemory> memory;
        std::size_t size = 0;
    };
    bool HandOver(bool last);
    void Run();

    OutputFile& file_;
    Piece open_;            // the caller's, being filled
    std::uint64_t openAt_;  // where in the file open_ begins
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Piece> waiting_;  // oldest first
    std::vector<Piece> spare_;   // written pieces, kept for their memory
    bool finishing_ = false;
    bool failed_ = false;
    const bool checksum_;
    std::uint32_t crc_;  // only the thread changes it while it runs
    std::thread thread_;
};

}  // namespace DataExport
