#include "forms/LogFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <random>
#include <string>
#include <system_error>

namespace Forms {

namespace {

// The kernel's own limit on links followed in one lookup.
constexpr int kMostLinks = 40;
// A long name is cut in the temporary file's name, which must stay within the name limit.
constexpr std::size_t kTempStemBytes = 100;
constexpr int kTempAttempts = 100;

QString Reason(int error) {
    return QString::fromStdString(std::system_category().message(error));
}

LogFileResult Failed(const QString& reason) {
    return {false, reason};
}

// A reader that goes away makes a write raise SIGPIPE, which would end the program: held back
// while the log is written, and taken off again if a write raised it.
class PipeSignalHeld {
  public:
    PipeSignalHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    }
    ~PipeSignalHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    PipeSignalHeld(const PipeSignalHeld&) = delete;
    PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

    // After a write failed with EPIPE.
    void TakeRaised() const {
        if (wasPending_) {
            return;
        }
        const timespec now{};
        while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
    }

  private:
    sigset_t pipe_{};
    sigset_t before_{};
    bool wasPending_ = false;
};

// Writes everything it is given to an open descriptor, or fails with the system's reason as
// its error string. Waits for a non-blocking descriptor, at most the stall limit each time.
class DescriptorDevice final : public QIODevice {
  public:
    DescriptorDevice(int fd, const LogFileOptions& options) : fd_(fd), options_(options) {}
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

  private:
    int fd_;
    const LogFileOptions& options_;
};

qint64 DescriptorDevice::writeData(const char* data, qint64 size) {
    PipeSignalHeld held;
    qint64 done = 0;
    while (done < size) {
        const auto rest = static_cast<std::size_t>(size - done);
        const ssize_t n = options_.write ? options_.write(fd_, data + done, rest)
                                         : ::write(fd_, data + done, rest);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n == 0) {
            setErrorString(QStringLiteral("The file took no data"));
            return -1;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error == EAGAIN || error == EWOULDBLOCK) {
            // A full pipe or a busy device: wait until it takes data again, but not forever.
            pollfd ready{fd_, POLLOUT, 0};
            const auto limit = static_cast<int>(options_.stallLimit.count());
            const int r = ::poll(&ready, 1, limit);
            if (r > 0 || (r < 0 && errno == EINTR)) {
                continue;
            }
            setErrorString(r == 0 ? QStringLiteral("Nothing took the data for %1 seconds")
                                        .arg(static_cast<double>(limit) / 1000.0)
                                  : Reason(errno));
            return -1;
        }
        if (error == EPIPE) {
            held.TakeRaised();
        }
        setErrorString(Reason(error));
        return -1;
    }
    return size;
}

// The path a save really writes: symbolic links followed to the end, even to a target that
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
std::string TempName(const std::string& target, std::mt19937& random) {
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

bool WriteContent(int fd, const std::function<bool(QIODevice&)>& content,
                  const LogFileOptions& options, QString& reason) {
    DescriptorDevice device(fd, options);
    device.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const bool ok = content(device);
    if (!ok) {
        reason = device.errorString();
    }
    return ok;
}

// A regular file or a new one: all or nothing.
LogFileResult WriteAndReplace(const std::string& target, const struct stat* existing,
                              const std::function<bool(QIODevice&)>& content,
                              const LogFileOptions& options) {
    // Renaming would replace a file its owner made read-only.
    if (existing != nullptr && ::access(target.c_str(), W_OK) != 0) {
        return Failed(Reason(errno));
    }
    const mode_t mode = existing != nullptr ? (existing->st_mode & 07777) : 0666;
    std::mt19937 random(std::random_device{}());
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < kTempAttempts && fd < 0; ++attempt) {
        temp = TempName(target, random);
        // Never looser than the final mode while it is being written.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0666);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        return Failed(Reason(errno));
    }
    // The replacement keeps the permissions of the file it replaces.
    if (existing != nullptr) {
        ::fchmod(fd, mode);
    }
    QString reason;
    bool ok = WriteContent(fd, content, options, reason);
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        reason = Reason(errno);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = Reason(errno);
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        reason = Reason(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Failed(reason);
    }
    return {true, {}};
}

// A pipe, a device or a socket the operator chose: written in place, never replaced. Opened
// without waiting, so a pipe that nobody reads is refused instead of hanging the program.
LogFileResult WriteInPlace(const std::string& target, const struct stat& st,
                           const std::function<bool(QIODevice&)>& content,
                           const LogFileOptions& options) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO && S_ISFIFO(st.st_mode)) {
            return Failed(QStringLiteral("No program is reading from this pipe"));
        }
        if (error == ENXIO && S_ISSOCK(st.st_mode)) {
            return Failed(QStringLiteral("It is a socket, which cannot take a file"));
        }
        return Failed(Reason(error));
    }
    QString reason;
    bool ok = WriteContent(fd, content, options, reason);
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = Reason(errno);
    }
    return ok ? LogFileResult{true, {}} : Failed(reason);
}

}  // namespace

LogFileResult WriteLogFile(const QString& path, const std::function<bool(QIODevice&)>& content,
                           const LogFileOptions& options) {
    int error = 0;
    const std::string target = FollowLinks(QFile::encodeName(path).toStdString(), error);
    if (error != 0) {
        return Failed(Reason(error));
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) {
        // Nothing there yet (or nothing reachable, which the create then reports).
        return WriteAndReplace(target, nullptr, content, options);
    }
    if (S_ISREG(st.st_mode)) {
        return WriteAndReplace(target, &st, content, options);
    }
    return WriteInPlace(target, st, content, options);
}

}  // namespace Forms
