#include "export/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <random>
#include <string>
#include <system_error>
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

// A new name in the target's folder, hidden, made from the target's name.
std::string TempName(const std::string& target) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag;
    for (int i = 0; i < 6; ++i) {
        tag += kDigits[random() % (sizeof kDigits - 1)];
    }
    return folder + "." + name.substr(0, kTempStemBytes) + "." + tag + ".part";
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

OutputFile::OutputFile(OutputOptions options) : options_(std::move(options)) {}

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

bool OutputFile::OpenReplacing(const std::string& path) {
    Discard();
    targetType_ = 0;
    written_ = 0;
    writebackStart_ = 0;
    int error = 0;
    target_ = FollowLinks(path, error);
    if (error != 0) {
        return Fail(error);
    }
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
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
    const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        std::string candidate = TempName(target_);
        // Never looser than the final mode while it is being written.
        const int fd =
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(candidate);
            // The replacement keeps the permissions of the file it replaces.
            if (exists) {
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

bool OutputFile::OpenDirect(const std::string& path) {
    Discard();
    targetType_ = 0;
    written_ = 0;
    writebackStart_ = 0;
    target_ = path;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        targetType_ = st.st_mode & S_IFMT;
        if (!S_ISREG(st.st_mode)) {
            return OpenInPlace(path);
        }
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return Fail(errno);
    }
    fd_ = fd;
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
    QuietWriteSignals quiet;
    written_ += size;
    while (size > 0) {
        const ssize_t n =
            options_.write ? options_.write(fd_, data, size) : ::write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            return FailWith("The file took no data");
        }
        const int error = errno;
        if (error == EINTR) {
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
    if (!temporary_.empty() && ::fdatasync(fd_) != 0) {
        return Fail(errno);
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (!temporary_.empty() && ::fsync(fd_) != 0) {
        const int error = errno;
        Discard();
        return Fail(error);
    }
    const int closed = ::close(fd_);
    const int closeError = errno;
    fd_ = -1;
    // On Linux the descriptor is gone even when close is interrupted.
    if (closed != 0 && closeError != EINTR) {
        Discard();
        return Fail(closeError);
    }
    if (!temporary_.empty()) {
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
            const int error = errno;
            Discard();
            return Fail(error);
        }
        temporary_.clear();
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
        temporary_.clear();
    }
}

bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& reason) {
    OutputFile file;
    const bool ok = file.OpenReplacing(path) && file.Write(text) && file.Commit();
    if (!ok) {
        reason = file.Reason();
    }
    return ok;
}

}  // namespace DataExport
