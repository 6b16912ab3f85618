#pragma once
// Writes a file on a thread of its own while the caller formats the next pieces, so formatting
// and the disk overlap. The thread also sends each piece on to the disk and flushes every few
// MiB: left to Commit, the flush of the whole file would come after all the formatting, since a
// large page cache holds everything until then. A few pieces may wait while it flushes, so the
// caller goes on formatting meanwhile; memory stays at that many pieces however long the file.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "export/OutputFile.h"

namespace DataExport {

class BackgroundWriter {
  public:
    explicit BackgroundWriter(OutputFile& file);
    ~BackgroundWriter();
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Takes a copy of the piece; waits while the most pieces are waiting already. False once a
    // write has failed (the file's Reason() says why, after Finish).
    bool Write(const char* data, std::size_t size);

    // Waits until everything handed over is written; false when a write failed.
    bool Finish();

  private:
    void Run();

    OutputFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> waiting_;  // oldest first
    std::vector<std::vector<char>> spare_;   // written pieces, kept for their memory
    bool finishing_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace DataExport
