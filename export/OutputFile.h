#pragma once
// The one way this program puts a file on disk (the data log, the CSV, the sidecars). A
// regular file, or a new one, is either replaced atomically (a temporary file beside the
// target, flushed to the disk and renamed over it once complete) or written directly. A
// symbolic link is followed, even to a target that does not exist yet, and its target written.
// A target that exists and is not a regular file (a FIFO, a device, a socket) is written in
// place and never replaced; it is opened without waiting, so a FIFO nobody reads fails at once,
// and a reader that takes nothing for the stall limit ends the write. Writes never raise
// SIGPIPE or SIGXFSZ: a closed reader or a file-size limit comes back as a failure with the
// system's reason. After every rename that makes a file appear, its folder is synced too, so
// the new name survives a power cut.
//
// A temporary file's name says which program made it: ".<name>.nulbase-<pid>-<host>-<tag>.part".
// Opening a file in a folder removes the temporaries there that a nulbase on this machine left
// when it was killed (their process no longer runs); another running instance's stay.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace DataExport {

// The system's write(2); tests put a failing one in its place.
using WriteCall = std::function<ssize_t(int fd, const void* data, std::size_t size)>;

// The steps of putting a file on disk, for tests that make one of them fail.
enum class OutputStep { Open, Write, Sync, Truncate, Rename, SyncFolder };
// Called before each step; an error number makes the step fail with it, 0 lets it run.
using StepFault = std::function<int(OutputStep step)>;

struct OutputOptions {
    WriteCall write;  // empty: the system's
    StepFault fault;  // empty: no step fails on purpose
    // How long a pipe or device may take no data before the write gives up on it.
    std::chrono::milliseconds stallLimit{5000};
    // For a large file written once when replacing: pieces whose memory, size and place in the
    // file are whole multiples of DirectAlignment go from memory to the disk without a copy in
    // the page cache (O_DIRECT), so writing costs the processor next to nothing and the disk
    // works while the caller goes on. Any other piece, and everything after it, is written
    // through the cache, as is every piece where the file system refuses. The flush before
    // the rename is the same either way.
    bool uncached = false;
};

// What an uncached piece is aligned to: a page, which disks' blocks divide; a disk that wants
// more refuses the piece, and the file goes on through the cache.
inline constexpr std::size_t DirectAlignment = 4096;

class OutputFile {
  public:
    explicit OutputFile(OutputOptions options = {});
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // For a file that appears whole or not at all (Commit or Discard).
    bool OpenReplacing(const std::string& path);
    // For a file that grows while it is read and must not replace an older file of its name
    // until it holds something (a recording): written into a temporary file until Publish,
    // which renames it over the target and goes on writing there. A target that does not exist
    // yet is published at once; a pipe or device is written in place.
    bool OpenGrowing(const std::string& path);
    // Renames the temporary over the target (and syncs the folder); the file stays open.
    bool Publish();
    // Whether the target's name shows this file yet.
    bool Published() const { return fd_ >= 0 && temporary_.empty(); }
    // Cuts a regular file back to `size` bytes; false for a pipe or a device.
    bool Truncate(std::uint64_t size);
    // Bytes written since the open (after a Truncate: up to its size).
    std::uint64_t Written() const { return written_; }

    bool Write(const char* data, std::size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }

    // For a writer with time to spare, when replacing, so that Commit has only the rest of the
    // file to wait for; nothing to do for a file written directly. StartWriteback sends what is
    // written so far on its way to the disk without waiting; FlushToDisk waits until it is
    // there, through the disk's own cache. Sync does that for a regular file written directly
    // too, with the file's size and times, so a later Commit has nothing left to wait for.
    void StartWriteback();
    bool FlushToDisk();
    bool Sync();

    // Completes the file: flushed to the disk and renamed over the target when replacing (the
    // folder synced after), closed.
    bool Commit();
    // Gives the file up: a temporary file is removed, the target stays as it was.
    void Discard();

    bool IsOpen() const { return fd_ >= 0; }
    // Whether the next aligned piece goes to the disk without the page cache.
    bool Uncached() const { return uncached_; }
    // The reason for the last failure, the system's own where it gave one ("File too large").
    const std::string& Reason() const { return reason_; }
    // The error number of the last failure; 0 when the system gave none (a stalled reader).
    int Error() const { return error_; }
    // What the target was when it was opened, as stat's S_IFMT bits; 0 when it did not exist.
    mode_t TargetType() const { return targetType_; }

    // The temporary file while one is written; empty otherwise.
    const std::string& TemporaryPath() const { return temporary_; }

  private:
    bool Fail(int error);
    bool FailWith(const std::string& reason);
    void Reset();
    bool OpenBesideTarget(const std::string& path, bool& exists);
    bool OpenInPlace(const std::string& path);
    bool Aligned(const char* data, std::size_t size) const;
    void StopUncached();
    bool OpenTemporary(mode_t mode, bool keepMode);
    int Fault(OutputStep step) const;
    bool RenameIntoPlace();

    OutputOptions options_;
    int fd_ = -1;
    std::string target_;
    std::string temporary_;  // empty when writing the target directly
    mode_t targetType_ = 0;
    std::uint64_t written_ = 0;         // bytes written since the open
    std::uint64_t writebackStart_ = 0;  // what StartWriteback has not sent yet begins here
    bool synced_ = false;               // nothing written since the last Sync
    bool uncached_ = false;             // the descriptor has O_DIRECT
    int error_ = 0;
    std::string reason_;
};

// The system's text for an error number.
std::string SystemReason(int error);

// Writes a whole small file atomically; false with the reason when it fails.
bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& reason,
                        const OutputOptions& options = {});

// Syncs the folder that holds `path`, so a rename into it is on the disk; the error number, or
// 0 (also where the file system cannot sync a folder).
int SyncFolderOf(const std::string& path);

// Removes every temporary file this process still has open, for an end of the program that
// does not unwind (a signal, a fatal error). Safe to call from any thread, more than once.
void RemoveTemporariesAtExit();

// Removes, in `folder`, the temporary files of a nulbase on this machine whose process has
// ended (killed before it could clean up); returns how many. Opening a file does this itself.
int RemoveAbandonedTemporaries(const std::string& folder);

// What a temporary file's name says about the program that made it.
struct TemporaryOwner {
    long pid = 0;
    std::string host;
};
// Nothing for a name that is not one of this program's temporaries.
std::optional<TemporaryOwner> OwnerOfTemporary(const std::string& name);

}  // namespace DataExport
