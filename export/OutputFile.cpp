#include "export/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <system_error>

namespace DataExport {

namespace {
// A reader that takes nothing for this long counts as gone; the program must not hang on it.
constexpr int kReaderWaitMs = 5000;

// SIGPIPE and SIGXFSZ end the program by default. Held back around a write, the write fails
// with EPIPE or EFBIG instead; the held-back signal is then taken off this thread.
class QuietWriteSignals {
  public:
    QuietWriteSignals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGPIPE);
        sigaddset(&set_, SIGXFSZ);
        pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    }
    ~QuietWriteSignals() {
        sigset_t pending;
        sigpending(&pending);
        const timespec now{0, 0};
        for (int sig : {SIGPIPE, SIGXFSZ}) {
            if (sigismember(&pending, sig) == 1 && sigismember(&previous_, sig) == 0) {
                sigset_t one;
                sigemptyset(&one);
                sigaddset(&one, sig);
                sigtimedwait(&one, nullptr, &now);
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    QuietWriteSignals(const QuietWriteSignals&) = delete;
    QuietWriteSignals& operator=(const QuietWriteSignals&) = delete;

  private:
    sigset_t set_;
    sigset_t previous_;
};

// The file a path names, through any symbolic links; the path itself when it names nothing.
std::string Resolved(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) {
        return resolved;
    }
    return path;
}

std::string Folder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsExistingNonRegular(const std::string& path, struct stat& st) {
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}
}  // namespace

std::string SystemReason(int error) {
    return std::generic_category().message(error);
}

OutputFile::~OutputFile() {
    Discard();
}

bool OutputFile::Fail(int error) {
    reason_ = SystemReason(error);
    return false;
}

bool OutputFile::OpenReplacing(const std::string& path) {
    Discard();
    target_ = Resolved(path);
    struct stat st {};
    if (IsExistingNonRegular(target_, st)) {
        return OpenDirect(target_);
    }
    const bool exists = stat(target_.c_str(), &st) == 0;
    static std::mt19937_64 names{std::random_device{}()};
    const std::string stem = Folder(target_) + "/." + BaseName(target_) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = stem + std::to_string(names() % 1000000000u) + ".tmp";
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = fd;
            temporary_ = std::move(candidate);
            // A replaced file keeps its permissions.
            if (exists) {
                fchmod(fd_, st.st_mode & 07777);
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
    target_ = path;
    struct stat st {};
    int flags = O_WRONLY | O_CLOEXEC;
    if (IsExistingNonRegular(path, st)) {
        // Never waits for a reader to appear: a FIFO nobody reads fails at once.
        flags |= O_NONBLOCK;
    } else {
        flags |= O_CREAT | O_TRUNC;
    }
    const int fd = open(path.c_str(), flags, 0666);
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
    while (size > 0) {
        const ssize_t n = write(fd_, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd_, POLLOUT, 0};
            const int ready = poll(&p, 1, kReaderWaitMs);
            if (ready > 0) {
                continue;
            }
            if (ready == 0) {
                reason_ =
                    "the reader took no data for " + std::to_string(kReaderWaitMs / 1000) + " s";
                return false;
            }
            return Fail(errno);
        }
        return Fail(n < 0 ? errno : EIO);
    }
    return true;
}

bool OutputFile::Commit() {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    if (!temporary_.empty() && fsync(fd_) != 0) {
        const int error = errno;
        Discard();
        return Fail(error);
    }
    const int closed = close(fd_);
    const int closeError = errno;
    fd_ = -1;
    if (closed != 0 && closeError != EINTR) {
        Discard();
        return Fail(closeError);
    }
    if (!temporary_.empty()) {
        if (rename(temporary_.c_str(), target_.c_str()) != 0) {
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
        close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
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
