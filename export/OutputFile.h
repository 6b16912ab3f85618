#pragma once
// The one way this program puts a file on disk (the data log, the CSV, the sidecars). A
// regular file, or a new one, is either replaced atomically (a temporary file beside the
// target, flushed to the disk and renamed over it once complete) or written directly. A
// symbolic link is followed, even to a target that does not exist yet, and its target written.
// A target that exists and is not a regular file (a FIFO, a device, a socket) is written in
// place and never replaced; it is opened without waiting, so a FIFO nobody reads fails at once,
// and a reader that takes nothing for the stall limit ends the write. Writes never raise
// SIGPIPE or SIGXFSZ: a closed reader or a file-size limit comes back as a failure with the
// system's reason.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace DataExport {

// The system's write(2); tests put a failing one in its place.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

struct OutputOptions {
    WriteCall write;  // empty: the system's
    // How long a pipe or device may take no data before the write gives up on it.
    std::chrono::milliseconds stallLimit{5000};
};

class OutputFile {
  public:
    explicit OutputFile(OutputOptions options = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // For a file that appears whole or not at all (Commit or Discard).
    bool OpenReplacing(const std::string& path);
    // For a file that grows while it is read (a recording): a regular file is truncated.
    bool OpenDirect(const std::string& path);

    bool Write(const char* data, std::size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }

    // For a writer with time to spare, when replacing, so that Commit has only the rest of the
    // file to wait for; nothing to do for a file written directly. StartWriteback sends what is
    // written so far on its way to the disk without waiting; FlushToDisk waits until it is
    // there, through the disk's own cache.
    void StartWriteback();
    bool FlushToDisk();

    // Completes the file: flushed to the disk and renamed over the target when replacing.
    bool Commit();
    // Gives the file up: a temporary file is removed, the target stays as it was.
    void Discard();

    bool IsOpen() const { return fd_ >= 0; }
    // The reason for the last failure, the system's own where it gave one ("File too large").
    const std::string& Reason() const { return reason_; }
    // The error number of the last failure; 0 when the system gave none (a stalled reader).
    int Error() const { return error_; }
    // What the target was when it was opened, as stat's S_IFMT bits; 0 when it did not exist.
    mode_t TargetType() const { return targetType_; }

  private:
    bool Fail(int error);
    bool FailWith(const std::string& reason);
    bool OpenInPlace(const std::string& path);

    OutputOptions options_;
    int fd_ = -1;
    std::string target_;
    std::string temporary_;  // empty when writing the target directly
    mode_t targetType_ = 0;
    std::uint64_t written_ = 0;         // bytes written since the open
    std::uint64_t writebackStart_ = 0;  // what StartWriteback has not sent yet begins here
    int error_ = 0;
    std::string reason_;
};

// The system's text for an error number.
std::string SystemReason(int error);

// Writes a whole small file atomically; false with the reason when it fails.
bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& reason);

}  // namespace DataExport
