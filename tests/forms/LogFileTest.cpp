// Putting the log on disk: all or nothing on regular files, in place on pipes and devices,
// links followed, and the system's own reason when it fails. Only paths in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "qtcore/LogFile.h"
#include "tests/forms/ChildProcess.h"

namespace {

using Forms::LogFileOptions;
using Forms::LogFileResult;
using Forms::WriteLogFile;

// Checks WriteLogFile on regular files, links, FIFOs, a socket and a folder. A test hands it a
// path, a callback from Writes that produces the bytes and, where the system has to misbehave, a
// LogFileOptions whose write function stands in for the system call. Afterwards it compares such
// things as the saved flag, the reason, the bytes, the type of the path and the folder's listing,
// so that a stray temporary file shows too. Tests that change a process-wide limit, signal action
// or user do so in a child process.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Writes `bytes` in pieces of at most 64 KiB, as the data log does.
std::function<bool(QIODevice&)> Writes(const QByteArray& bytes) {
    // The bytes are captured by value, so the callback does not depend on the argument, often a
    // temporary. 200000 bytes go out as three pieces of 65536 and one of 3392; a piece taken only
    // in part ends the writing with false.
    return [bytes](QIODevice& out) {
        for (qsizetype at = 0; at < bytes.size(); at += 65536) {
            const QByteArray piece = bytes.mid(at, 65536);
            if (out.write(piece) != piece.size()) {
                return false;
            }
        }
        return true;
    };
}

// Numbered lines make lost, repeated or reordered data show in a comparison. The text is cut to
// exactly `bytes`, possibly in the middle of a line.
QByteArray Log(qsizetype bytes) {
    QByteArray out;
    for (int line = 0; out.size() < bytes; ++line) {
        out += " " + QByteArray::number(line) + ", 0,  0\r\n";
    }
    out.truncate(bytes);
    return out;
}

mode_t TypeOf(const QString& path) {
    struct stat st {};
    // lstat does not follow links, so a link is reported as a link and not as its target; 0 means
    // the path could not be examined.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// What a symbolic link holds, as written.
QString LinkText(const QString& link) {
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buf, sizeof buf);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, n));
}

// A FIFO in the folder, with a read end open when `reader` is true.
struct Fifo {
    QString path;
    // -1 means no read end is open. Code that closes it early must set this back, or the
    // destructor closes the same number a second time.
    int readEnd = -1;
    Fifo(const QString& p, bool reader) : path(p) {
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (reader) {
            // A blocking open would wait here for a writer that does not exist yet.
            readEnd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
            EXPECT_GE(readEnd, 0);
        }
    }
    ~Fifo() {
        if (readEnd >= 0) {
            ::close(readEnd);
        }
    }
    // Collects what is already in the pipe without waiting: the constructor opened the read end
    // non-blocking, so the loop ends at an empty pipe as well as at the end of the data.
    QByteArray ReadWaiting() const {
        QByteArray out;
        char buf[4096];
        for (ssize_t n; (n = ::read(readEnd, buf, sizeof buf)) > 0;) {
            out.append(buf, n);
        }
        return out;
    }
};

struct LogFileTest : testing::Test {
    QTemporaryDir dir;
    QString Path(const QString& name) const { return dir.filePath(name); }
    // Everything in the folder, hidden files too: a temporary file left behind shows here.
    QStringList Entries(const QString& sub = QString()) const {
        // The System flag makes QDir list FIFOs, sockets and dangling links too; sorting by name
        // lets tests compare with a fixed list.
        return QDir(sub.isEmpty() ? dir.path() : Path(sub))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
};

}  // namespace

TEST_F(LogFileTest, ANewFileAndAnExistingOneAreWrittenWholeWithNothingLeftBeside) {
    const QByteArray log = Log(200000);
    EXPECT_TRUE(WriteLogFile(Path("new.log"), Writes(log)).saved);
    EXPECT_EQ(ReadAll(Path("new.log")), log);

    // Longer than its replacement, so an overwrite without truncation would leave a tail of x.
    WriteFile(Path("old.log"), QByteArray(300000, 'x'));
    ASSERT_EQ(::chmod(QFile::encodeName(Path("old.log")).constData(), 0640), 0);
    EXPECT_TRUE(WriteLogFile(Path("old.log"), Writes("short\r\n")).saved);
    EXPECT_EQ(ReadAll(Path("old.log")), "short\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(Path("old.log")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);  // the replacement keeps the permissions
    EXPECT_EQ(Entries(), (QStringList{"new.log", "old.log"}));
}

TEST_F(LogFileTest, ASymbolicLinkStaysAndItsTargetIsReplaced) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    struct Case {
        const char* name;
        QString link;        // the name saved to, a link
        QString linkTarget;  // what the link holds
        QString written;     // the file that must hold the log
        bool targetExists;
    };
    const Case cases[] = {
        {"relative", "a.log", "real-a.log", "real-a.log", true},
        {"into a subfolder", "b.log", "sub/real-b.log", "sub/real-b.log", true},
        {"absolute", "c.log", Path("sub/real-c.log"), "sub/real-c.log", true},
        {"a link to a link", "d.log", "a.log", "real-a.log", true},
        {"dangling: the target is made", "e.log", "sub/new-e.log", "sub/new-e.log", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fourth case goes through the link made by the first and finds that case's log in
        // real-a.log, so the order of the cases matters.
        if (c.targetExists && !QFile::exists(Path(c.written))) {
            WriteFile(Path(c.written), "old contents\r\n");
        }
        ASSERT_TRUE(QFile::link(c.linkTarget, Path(c.link)));
        // The length differs by link name, 100097 bytes for a.log and 100100 for d.log, so what
        // the first case left in real-a.log cannot pass for the fourth's log.
        const QByteArray log = Log(100000 + static_cast<int>(c.link[0].unicode()));
        const LogFileResult r = WriteLogFile(Path(c.link), Writes(log));
        EXPECT_TRUE(r.saved) << r.reason.toStdString();
        EXPECT_EQ(TypeOf(Path(c.link)), static_cast<mode_t>(S_IFLNK));
        // The link must hold the same text as before, relative or absolute, not merely lead to the
        // same file.
        EXPECT_EQ(LinkText(Path(c.link)), c.linkTarget);
        EXPECT_EQ(TypeOf(Path(c.written)), static_cast<mode_t>(S_IFREG));
        EXPECT_EQ(ReadAll(Path(c.written)), log);
    }
    EXPECT_EQ(Entries(),
              (QStringList{"a.log", "b.log", "c.log", "d.log", "e.log", "real-a.log", "sub"}));
    EXPECT_EQ(Entries("sub"), (QStringList{"new-e.log", "real-b.log", "real-c.log"}));

    // A failed write through a link leaves both the link and its target as they were.
    LogFileOptions full;
    full.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    const QByteArray before = ReadAll(Path("real-a.log"));
    EXPECT_FALSE(WriteLogFile(Path("d.log"), Writes("new\r\n"), full).saved);
    EXPECT_EQ(ReadAll(Path("real-a.log")), before);
    EXPECT_EQ(TypeOf(Path("d.log")), static_cast<mode_t>(S_IFLNK));
    EXPECT_EQ(Entries().size(), 7);
}

TEST_F(LogFileTest, LinksInACircleAreRefusedWithTheSystemsReason) {
    ASSERT_TRUE(QFile::link("two.log", Path("one.log")));
    ASSERT_TRUE(QFile::link("one.log", Path("two.log")));
    const LogFileResult r = WriteLogFile(Path("one.log"), Writes("x"));
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.reason, "Too many levels of symbolic links");
    EXPECT_EQ(Entries(), (QStringList{"one.log", "two.log"}));
}

TEST_F(LogFileTest, AFailedWriteGivesTheSystemsReasonAndLeavesTheOldFileWhole) {
    struct Case {
        int error;
        const char* reason;
        qsizetype takenFirst;  // bytes the system takes before it fails
    };
    const Case cases[] = {
        {ENOSPC, "No space left on device", 0},
        {ENOSPC, "No space left on device", 70000},  // a short write comes first
        {EFBIG, "File too large", 4096},
        {EIO, "Input/output error", 1},
        {EDQUOT, "Disk quota exceeded", 100000},
    };
    const QByteArray old = Log(50000);
    WriteFile(Path("kept.log"), old);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        qsizetype taken = 0;
        LogFileOptions failing;
        failing.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
            // Takes takenFirst bytes in all, then fails. With 70000 and calls of 65536 bytes, the
            // first is taken whole, the second is cut to 4464 and the third gets the error; with 0
            // the first call fails.
            if (taken >= c.takenFirst) {
                errno = c.error;
                return -1;
            }
            const auto n =
                std::min<std::size_t>(size, static_cast<std::size_t>(c.takenFirst - taken));
            taken += static_cast<qsizetype>(n);
            return ::write(fd, data, n);
        };
        const LogFileResult r = WriteLogFile(Path("kept.log"), Writes(Log(300000)), failing);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(r.reason.toStdString(), c.reason);
        // In the cases of 70000 and 100000 more bytes are taken than the old file holds, so it
        // stays whole only if the new data went somewhere else first.
        EXPECT_EQ(ReadAll(Path("kept.log")), old);
        EXPECT_EQ(Entries(), QStringList{"kept.log"});
    }
    // A new file that fails is not left behind at all.
    LogFileOptions full;
    full.write = [](int, const void*, std::size_t) -> ssize_t {
        errno = ENOSPC;
        return -1;
    };
    EXPECT_FALSE(WriteLogFile(Path("never.log"), Writes("x"), full).saved);
    EXPECT_EQ(Entries(), QStringList{"kept.log"});
}

TEST_F(LogFileTest, AFileSizeLimitIsFileTooLargeNotTheEndOfTheProgram) {
    const QByteArray old = Log(1000);
    WriteFile(Path("kept.log"), old);
    const QString path = Path("kept.log");
    // In a child: the limit and the signal's action must not touch the test program.
    const std::optional<std::string> reason = FormTest::InChild([&path] {
        std::signal(SIGXFSZ, SIG_DFL);  // which ends the program
        // Lies between the 1000 bytes of the old file and the 100000 of the new log, so the limit
        // is met partway through the save.
        const rlimit limit{16384, 16384};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return std::string("no limit");
        }
        const std::string r = WriteLogFile(path, Writes(Log(100000))).reason.toStdString();
        // A signal still pending would strike as soon as it was unblocked, so it is added to the
        // text and fails the comparison.
        sigset_t pending;
        sigpending(&pending);
        return sigismember(&pending, SIGXFSZ) == 1 ? r + ", signal left waiting" : r;
    });
    EXPECT_EQ(reason, "File too large");  // nothing when the signal ended the child
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(Entries(), QStringList{"kept.log"});
}

TEST_F(LogFileTest, ShortAndInterruptedWritesStillWriteEverything) {
    int calls = 0;
    LogFileOptions choppy;
    choppy.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        // Each third call is interrupted and the others take at most 7 bytes, so 10000 bytes need
        // at least 1429 successful calls, and each must resume after the bytes already taken.
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        return ::write(fd, data, std::min<std::size_t>(size, 7));
    };
    const QByteArray log = Log(10000);
    EXPECT_TRUE(WriteLogFile(Path("choppy.log"), Writes(log), choppy).saved);
    EXPECT_EQ(ReadAll(Path("choppy.log")), log);
}

TEST_F(LogFileTest, AFifoWithAReaderIsWrittenInPlaceAndStaysAFifo) {
    const Fifo fifo(Path("pipe.log"), true);
    const QByteArray log = Log(3000);  // fits the pipe: read after the save
    const LogFileResult r = WriteLogFile(fifo.path, Writes(log));
    EXPECT_TRUE(r.saved) << r.reason.toStdString();
    EXPECT_EQ(fifo.ReadWaiting(), log);
    EXPECT_EQ(TypeOf(fifo.path), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(Entries(), QStringList{"pipe.log"});
}

TEST_F(LogFileTest, AFifoTakesALogLargerThanThePipeFromAReadingThread) {
    const Fifo fifo(Path("pipe.log"), true);
    // A second write end, held open until the save is done, so the reader sees the end of the
    // data only then.
    const int hold = ::open(QFile::encodeName(fifo.path).constData(), O_WRONLY);
    ASSERT_GE(hold, 0);
    // Clears the O_NONBLOCK set by Fifo; with it, an empty pipe would end the reader's loop early.
    // This comes before the thread starts, so a failed ASSERT cannot return past an unjoined
    // thread, whose destructor would end the program.
    ASSERT_EQ(::fcntl(fifo.readEnd, F_SETFL, 0), 0);  // the reader waits for data
    QByteArray got;
    std::thread reader([&] {
        char buf[8192];
        for (ssize_t n; (n = ::read(fifo.readEnd, buf, sizeof buf)) > 0;) {
            got.append(buf, n);
        }
    });
    // 3 MiB, well over the usual 64 KiB of a Linux pipe, so the save depends on the reader making
    // room.
    const QByteArray log = Log(3 << 20);
    LogFileOptions patient;
    patient.stallLimit = std::chrono::minutes(5);  // a busy machine is no stall
    const LogFileResult r = WriteLogFile(fifo.path, Writes(log), patient);
    ::close(hold);
    // The join has to follow the closing of `hold`; the other way round the reader would wait for
    // data forever. Only after it may this thread look at `got`.
    reader.join();
    EXPECT_TRUE(r.saved) << r.reason.toStdString();
    EXPECT_EQ(got.size(), log.size());
    EXPECT_TRUE(got == log);
    EXPECT_EQ(TypeOf(fifo.path), static_cast<mode_t>(S_IFIFO));
}

TEST_F(LogFileTest, AFifoNobodyReadsIsRefusedAtOnce) {
    // No read end is opened, so a blocking open for writing would hang until a reader came.
    const Fifo fifo(Path("pipe.log"), false);
    const LogFileResult r = WriteLogFile(fifo.path, Writes("x\r\n"));
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.reason, "No program is reading from this pipe");
    EXPECT_EQ(TypeOf(fifo.path), static_cast<mode_t>(S_IFIFO));
    EXPECT_EQ(Entries(), QStringList{"pipe.log"});
}

TEST_F(LogFileTest, AReaderThatStopsTakingDataEndsTheSaveAfterTheStallLimit) {
    const Fifo fifo(Path("pipe.log"), true);
    LogFileOptions impatient;
    // With no patience at all, a full pipe that takes nothing ends the save; the reason reports
    // the same limit as 0 seconds.
    impatient.stallLimit = std::chrono::milliseconds(0);
    // More than any pipe holds, and the reader never reads.
    const LogFileResult r = WriteLogFile(fifo.path, Writes(Log(4 << 20)), impatient);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.reason, "Nothing took the data for 0 seconds");
    EXPECT_EQ(TypeOf(fifo.path), static_cast<mode_t>(S_IFIFO));
}

TEST_F(LogFileTest, AReaderThatGoesAwayIsABrokenPipeNotTheEndOfTheProgram) {
    Fifo fifo(Path("pipe.log"), true);
    LogFileOptions closing;
    closing.write = [&](int fd, const void* data, std::size_t size) -> ssize_t {
        // The reader leaves during the first write, after the FIFO has been opened; closing it
        // earlier would bring the refusal for a pipe nobody reads instead. Setting -1 keeps the
        // destructor from closing it again.
        if (fifo.readEnd >= 0) {
            ::close(fifo.readEnd);
            fifo.readEnd = -1;
        }
        return ::write(fd, data, size);
    };
    // SIGPIPE's default action would end this test program here.
    const LogFileResult r = WriteLogFile(fifo.path, Writes("x\r\n"), closing);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(r.reason, "Broken pipe");
    sigset_t pending;
    sigpending(&pending);
    // The failed write raises SIGPIPE, so it has to be taken off the pending set before the signal
    // is unblocked.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
    sigset_t blocked;
    pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_EQ(sigismember(&blocked, SIGPIPE), 0);  // held back only while writing
}

TEST_F(LogFileTest, ASocketOrAFolderIsRefusedAndLeftAsItIs) {
    const QString socketPath = Path("sock.log");
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(socketPath);
    // sun_path is a short fixed array; the strict comparison also leaves room for the terminating
    // zero that the cleared structure supplies.
    ASSERT_LT(static_cast<std::size_t>(native.size()), sizeof address.sun_path);
    std::copy(native.begin(), native.end(), address.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.log"));

    struct Case {
        QString path;
        const char* reason;
        mode_t type;
    };
    const Case cases[] = {
        {socketPath, "It is a socket, which cannot take a file", S_IFSOCK},
        {Path("folder.log"), "Is a directory", S_IFDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        const LogFileResult r = WriteLogFile(c.path, Writes("x\r\n"));
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(r.reason.toStdString(), c.reason);
        EXPECT_EQ(TypeOf(c.path), c.type);
    }
    ::close(s);
    // Closing a bound socket does not remove its name from the folder, so it is still listed.
    EXPECT_EQ(Entries(), (QStringList{"folder.log", "sock.log"}));
    EXPECT_TRUE(Entries("folder.log").isEmpty());
}

TEST_F(LogFileTest, AFileTheOperatorMayNotWriteIsNotReplaced) {
    // The folder is open to all, so only the file's own permission can stop the rename.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    WriteFile(Path("locked.log"), "kept\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("locked.log")).constData(), 0444), 0);
    const QString path = Path("locked.log");
    const std::optional<std::string> reason = FormTest::InChild([&path] {
        // Root may write any file: as somebody else.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return std::string("could not become another user");
        }
        return WriteLogFile(path, Writes("new\r\n")).reason.toStdString();
    });
    // When the tests run as an ordinary user, that user owns the file, yet mode 0444 denies
    // writing to the owner as well.
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(ReadAll(Path("locked.log")), "kept\r\n");
    EXPECT_EQ(Entries(), QStringList{"locked.log"});
}
