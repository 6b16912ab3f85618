#include "export/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace DataExport {

namespace {
// The kernel's own limit on links followed in one lookup.
constexpr int kMostLinks = 40;
// A long name is cut in the temporary file's name, which must stay within the name limit.
constexpr std::size_t kTempStemBytes = 100;
constexpr int kTempAttempts = 100;

// SIGPIPE and SIGXFSZ end the program by default. Held back around a write, the write fails
// with EPIPE or EFBIG instead; a signal the write raised is then taken off this thread, one
// that was already waiting is left as it was.
class QuietWriteSignals {
  public:
    QuietWriteSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        sigaddset(&set_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
        sigpending(&pendingBefore_);
    }
    ~QuietWriteSignals() {
        sigset_t pending;
        sigpending(&pending);
        const timespec now{0, 0};
        for (int sig : {SIGPIPE, SIGXFSZ}) {
            if (sigismember(&pending, sig) == 1 && sigismember(&pendingBefore_, sig) == 0) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, sig);
                while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
                }
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    QuietWriteSignals(const QuietWriteSignals&) = delete;
    QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;

  private:
    sigset_t set_{};
    sigset_t previous_{};
    sigset_t pendingBefore_{};
};

// The path a write really goes to: symbolic links followed to the end, even to a target that
// does not exist yet. `error` is set when the links cannot be followed.
std::string FollowLinks(std::string path, int& error) {
    error = 0;
    for (int i = 0; i < kMostLinks; ++i) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        char target[PATH_MAX];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        if (n < 0 || n == static_cast<ssize_t>(sizeof target)) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return path;
        }
        std::string next(target, static_cast<std::size_t>(n));
        const std::size_t slash = path.rfind('/');
        if (!next.starts_with('/') && slash != std::string::npos) {
            next = path.substr(0, slash + 1) + next;  // relative to the link's own folder
        }
        path = std::move(next);
    }
    error = ELOOP;
    return path;
}

constexpr std::string_view kTempMark = ".nulbase-";
constexpr std::string_view kTempSuffix = ".part";
constexpr std::size_t kTagLength = 6;
// Host names are at most 64 bytes; longer ones are cut so the name stays within its limit.
constexpr std::size_t kHostBytes = 64;

// This machine's name as it goes into a file name: letters, digits, dots and dashes only.
const std::string& HostTag() {
    static const std::string tag = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
            return std::string("localhost");
        }
        std::string t;
        for (const char* c = name; *c != '\0' && t.size() < kHostBytes; ++c) {
            const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') ||
                               (*c >= '0' && *c <= '9') || *c == '.' || *c == '-';
            t += plain ? *c : '_';
        }
        return t;
    }();
    return tag;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The temporaries this process has open, for an end that does not unwind.
std::mutex& LiveMutex() {
    static std::mutex m;
    return m;
}
std::set<std::string>& Live() {
    static std::set<std::string> live;
    return live;
}
void AddLive(const std::string& path) {
    std::lock_guard lock(LiveMutex());
    Live().insert(path);
}
void RemoveLive(const std::string& path) {
    std::lock_guard lock(LiveMutex());
    Live().erase(path);
}
bool IsLive(const std::string& path) {
    std::lock_guard lock(LiveMutex());
    return Live().count(path) != 0;
}

// A new name in the target's folder, hidden, made from the target's name and saying whose it
// is.
std::string TempName(const std::string& target) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (std::size_t i = 0; i < kTagLength; ++i) {
        tag += kDigits[random() % (sizeof kDigits - 1)];
    }
    return folder + "." + name.substr(0, kTempStemBytes) + std::string(kTempMark) +
           std::to_string(::getpid()) + "-" + HostTag() + "-" + tag + std::string(kTempSuffix);
}

void CloseLater(int fd) {
    try {
        std::thread([fd] { ::close(fd); }).detach();
    } catch (const std::system_error&) {
        ::close(fd);  // no thread to be had: the caller waits after all
    }
}

std::string Seconds(std::chrono::milliseconds limit) {
    char text[32];
    const double seconds = static_cast<double>(limit.count()) / 1000.0;
    return std::string(text, std::to_chars(text, text + sizeof text, seconds).ptr);
}
}  // namespace

std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

std::optional<TemporaryOwner> OwnerOfTemporary(const std::string& name) {
    if (!name.starts_with('.') || !name.ends_with(kTempSuffix)) {
        return std::nullopt;
    }
    const std::size_t mark = name.rfind(kTempMark);
    if (mark == std::string::npos) {
        return std::nullopt;
    }
    // <pid>-<host>-<tag>
    const std::string rest = name.substr(
        mark + kTempMark.size(), name.size() - mark - kTempMark.size() - kTempSuffix.size());
    const std::size_t firstDash = rest.find('-');
    const std::size_t lastDash = rest.rfind('-');
    if (firstDash == std::string::npos || lastDash <= firstDash ||
        rest.size() - lastDash - 1 != kTagLength || firstDash == 0) {
        return std::nullopt;
    }
    TemporaryOwner owner;
    const char* begin = rest.data();
    const auto [end, error] = std::from_chars(begin, begin + firstDash, owner.pid);
    if (error != std::errc() || end != begin + firstDash || owner.pid <= 0) {
        return std::nullopt;
    }
    owner.host = rest.substr(firstDash + 1, lastDash - firstDash - 1);
    if (owner.host.empty()) {
        return std::nullopt;
    }
    return owner;
}

int RemoveAbandonedTemporaries(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return 0;
    }
    const std::string prefix = folder.empty() || folder.ends_with('/') ? folder : folder + "/";
    int removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        const auto owner = OwnerOfTemporary(name);
        if (!owner || owner->host != HostTag()) {
            continue;  // another machine's, on a shared folder: its own program cleans up
        }
        const std::string path = prefix + name;
        if (owner->pid == ::getpid()) {
            // Ours only while we have it open; otherwise an earlier process had our number.
            if (IsLive(path)) {
                continue;
            }
        } else if (::kill(static_cast<pid_t>(owner->pid), 0) == 0 || errno != ESRCH) {
            continue;  // that process still runs (or is not ours to ask): its file
        }
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

void RemoveTemporariesAtExit() {
    std::lock_guard lock(LiveMutex());
    for (const std::string& path : Live()) {
        ::unlink(path.c_str());
    }
    Live().clear();
}

int SyncFolderOf(const std::string& path) {
    const std::string folder = FolderOf(path);
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    // Some file systems cannot sync a folder; there is nothing more to do on them.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        error = errno;
    }
    ::close(fd);
    return error;
}

OutputFile::OutputFile(OutputOptions options) : options_(std::move(options)) {}

int OutputFile::Fault(OutputStep step) const {
    return options_.fault ? options_.fault(step) : 0;
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Fail(int error) {
    error_ = error;
    reason_ = SystemReason(error);
    return false;
}

bool OutputFile::FailWith(const std::string& reason) {
    error_ = 0;
    reason_ = reason;
    return false;
}

void OutputFile::Reset() {
    Discard();
    targetType_ = 0;
    written_ = 0;
    writebackStart_ = 0;
    synced_ = false;
    uncached_ = false;
}

// The links followed to the target, then a new temporary beside it, or the target itself when it
// is not a regular file. `exists`: there was a regular file to replace.
bool OutputFile::OpenBesideTarget(const std::string& path, bool& exists) {
    Reset();
    int error = 0;
    target_ = FollowLinks(path, error);
    if (error != 0) {
        return Fail(error);
    }
    struct stat st {};
    exists = ::stat(target_.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) {
        return Fail(errno);
    }
    if (exists) {
        targetType_ = st.st_mode & S_IFMT;
        if (!S_ISREG(st.st_mode)) {
            return OpenInPlace(target_);
        }
        // Renaming would replace a file its owner made read-only.
        if (::access(target_.c_str(), W_OK) != 0) {
            return Fail(errno);
        }
    }
    return OpenTemporary(exists ? (st.st_mode & 07777) : 0666, exists);
}

bool OutputFile::OpenReplacing(const std::string& path) {
    bool exists = false;
    if (!OpenBesideTarget(path, exists)) {
        return false;
    }
    if (options_.uncached && !temporary_.empty()) {
        // A file system without uncached writes refuses the flag: then through the cache.
        const int flags = ::fcntl(fd_, F_GETFL);
        uncached_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
    }
    return true;
}

// A recording rewrites its sidecar every second: a folder is looked through for abandoned
// temporaries at most once in this long.
namespace {
constexpr auto kRescanAfter = std::chrono::seconds(10);

bool ScanDue(const std::string& folder) {
    static std::map<std::string, std::chrono::steady_clock::time_point> scanned;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(LiveMutex());
    const auto it = scanned.find(folder);
    if (it != scanned.end() && now - it->second < kRescanAfter) {
        return false;
    }
    if (scanned.size() > 1000) {
        scanned.clear();
    }
    scanned[folder] = now;
    return true;
}
}  // namespace

bool OutputFile::OpenTemporary(mode_t mode, bool keepMode) {
    if (const std::string folder = FolderOf(target_); ScanDue(folder)) {
        RemoveAbandonedTemporaries(folder);
    }
    if (const int error = Fault(OutputStep::Open); error != 0) {
        return Fail(error);
    }
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string candidate = TempName(target_);
        // Never looser than the final mode while it is being written.
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(candidate);
            AddLive(temporary_);
            // The replacement keeps the permissions of the file it replaces.
            if (keepMode) {
                ::fchmod(fd_, mode);
            }
            return true;
        }
        if (errno != EEXIST) {
            return Fail(errno);
        }
    }
    return Fail(EEXIST);
}

bool OutputFile::OpenGrowing(const std::string& path) {
    bool exists = false;
    if (!OpenBesideTarget(path, exists)) {
        return false;
    }
    // Nothing to keep: the name shows the file from the start.
    if (!temporary_.empty() && !exists && !Publish()) {
        // Renamed, but its folder not synced: the new, empty file goes again.
        if (temporary_.empty()) {
            ::unlink(target_.c_str());
        }
        Discard();
        return false;
    }
    return true;
}

bool OutputFile::Publish() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (temporary_.empty()) {
        return true;
    }
    return RenameIntoPlace();
}

bool OutputFile::RenameIntoPlace() {
    if (const int error = Fault(OutputStep::Rename); error != 0) {
        return Fail(error);
    }
    // Held over the rename, so that giving the replaced file's blocks back (tens of ms for a
    // few hundred MB) happens when this is closed, off the caller's thread: nobody waits for it.
    const int replaced = ::open(target_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        if (replaced >= 0) {
            ::close(replaced);
        }
        return Fail(error);
    }
    if (replaced >= 0) {
        CloseLater(replaced);
    }
    RemoveLive(temporary_);
    temporary_.clear();
    int error = Fault(OutputStep::SyncFolder);
    if (error == 0) {
        error = SyncFolderOf(target_);
    }
    return error == 0 || Fail(error);
}

bool OutputFile::Truncate(std::uint64_t size) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (targetType_ != 0 && targetType_ != S_IFREG) {
        return Fail(EINVAL);
    }
    if (const int error = Fault(OutputStep::Truncate); error != 0) {
        return Fail(error);
    }
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        return Fail(errno);
    }
    // Later writes go on where the file now ends.
    if (::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
        return Fail(errno);
    }
    written_ = size;
    writebackStart_ = std::min(writebackStart_, size);
    synced_ = false;
    return true;
}

bool OutputFile::Sync() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (synced_ || (targetType_ != 0 && targetType_ != S_IFREG)) {
        return true;  // a pipe or device has nothing to sync
    }
    if (const int error = Fault(OutputStep::Sync); error != 0) {
        return Fail(error);
    }
    if (::fsync(fd_) != 0) {
        return Fail(errno);
    }
    synced_ = true;
    return true;
}

// A pipe, a device or a socket: written in place, never replaced. Opened without waiting, so a
// FIFO that nobody reads is refused instead of hanging the program.
bool OutputFile::OpenInPlace(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return Fail(errno);
    }
    fd_ = fd;
    return true;
}

bool OutputFile::Write(const char* data, std::size_t size) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (const int error = Fault(OutputStep::Write); error != 0) {
        return Fail(error);
    }
    if (uncached_ && !Aligned(data, size)) {
        StopUncached();
    }
    QuietWriteSignals quiet;
    synced_ = false;
    while (size > 0) {
        const ssize_t n =
            options_.write ? options_.write(fd_, data, size) : ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            written_ += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) {
            return FailWith("The file took no data");
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EINVAL && uncached_) {
            // The file system wants another alignment for uncached pieces; nothing was written.
            StopUncached();
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // A full pipe or a busy device: wait until it takes data again, but not forever.
            pollfd ready{fd_, POLLOUT, 0};
            const int r = ::poll(&ready, 1, static_cast<int>(options_.stallLimit.count()));
            if (r > 0 || (r < 0 && errno == EINTR)) {
                continue;
            }
            if (r == 0) {
                return FailWith("Nothing took the data for " + Seconds(options_.stallLimit) +
                                " seconds");
            }
            return Fail(errno);
        }
        return Fail(error);
    }
    return true;
}

bool OutputFile::Aligned(const char* data, std::size_t size) const {
    return (reinterpret_cast<std::uintptr_t>(data) | size | written_) % DirectAlignment == 0;
}

// For the rest of the file: what follows an unaligned piece is rarely aligned again.
void OutputFile::StopUncached() {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
    }
    uncached_ = false;
}

void OutputFile::StartWriteback() {
    if (fd_ < 0 || temporary_.empty() || written_ == writebackStart_) {
        return;
    }
    // Only a head start: whatever fails here fails again at the flush, which reports it.
    ::sync_file_range(fd_, static_cast<off_t>(writebackStart_),
                      static_cast<off_t>(written_ - writebackStart_), SYNC_FILE_RANGE_WRITE);
    writebackStart_ = written_;
}

bool OutputFile::FlushToDisk() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (!temporary_.empty()) {
        if (const int error = Fault(OutputStep::Sync); error != 0) {
            return Fail(error);
        }
        if (::fdatasync(fd_) != 0) {
            return Fail(errno);
        }
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    // Discard keeps the failure's reason.
    if (!temporary_.empty() && !Sync()) {
        Discard();
        return false;
    }
    const int closed = ::close(fd_);
    const int closeError = errno;
    fd_ = -1;
    // On Linux the descriptor is gone even when close is interrupted.
    if (closed != 0 && closeError != EINTR) {
        Discard();
        return Fail(closeError);
    }
    if (!temporary_.empty() && !RenameIntoPlace()) {
        Discard();
        return false;
    }
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        RemoveLive(temporary_);
        temporary_.clear();
    }
}

bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& reason,
                        const OutputOptions& options) {
    OutputFile file(options);
    const bool ok = file.OpenReplacing(path) && file.Write(text) && file.Commit();
    if (!ok) {
        reason = file.Reason();
    }
    return ok;
}

}  // namespace DataExport
