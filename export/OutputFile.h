#pragma once
// A file the writers fill: either replaced atomically (a temporary file beside the target,
// renamed over it once complete) or written directly. A target that exists and is not a
// regular file (a FIFO, a device) is always written directly and never replaced; a symbolic
// link is followed. Writes never raise SIGPIPE or SIGXFSZ: a closed reader or a file-size
// limit comes back as a failure with the system's reason.

#include <cstddef>
#include <string>

namespace DataExport {

class OutputFile {
  public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // For a file that appears whole or not at all (Commit or Discard).
    bool OpenReplacing(const std::string& path);
    // For a file that grows while it is read (a recording): a regular file is truncated.
    bool OpenDirect(const std::string& path);

    bool Write(const char* data, std::size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }

    // Completes the file: flushed to the disk and renamed over the target when replacing.
    bool Commit();
    // Gives the file up: a temporary file is removed, the target stays as it was.
    void Discard();

    bool IsOpen() const { return fd_ >= 0; }
    // The system's reason for the last failure ("File too large").
    const std::string& Reason() const { return reason_; }

  private:
    bool Fail(int error);

    int fd_ = -1;
    std::string target_;
    std::string temporary_;  // empty when writing the target directly
    std::string reason_;
};

// The system's text for an error number.
std::string SystemReason(int error);

// Writes a whole small file atomically; false with the reason when it fails.
bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& reason);

}  // namespace DataExport
