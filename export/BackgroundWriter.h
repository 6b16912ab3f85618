#pragma once
// Writes a file on a thread of its own while the caller formats the next piece, so formatting
// and the disk overlap. At most one piece waits beside the one being written: memory stays at
// two pieces however long the file.

#include <condition_variable>
#include <cstddef>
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

    // Takes a copy of the piece; waits while the piece before it is still waiting. False once
    // a write has failed (the file's Reason() says why, after Finish).
    bool Write(const char* data, std::size_t size);

    // Waits until everything handed over is written; false when a write failed.
    bool Finish();

  private:
    void Run();

    OutputFile& file_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<char> waiting_;
    bool hasWaiting_ = false;
    bool finishing_ = false;
    bool failed_ = false;
    std::thread thread_;
};

}  // namespace DataExport
