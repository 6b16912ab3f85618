/*
 * Checks the text log of counts and volts at two levels. Two tests hand WriteDataLog a content
 * struct and compare the bytes left in a memory buffer; the others drive the acquisition window
 * and read back what Save Data put on disk. Those share SaveTest: the answering dialog supplies
 * the path, Command6_Click saves, and the outcome shows in the file, the status label or the
 * host's recorded messages. Start must run before the form is touched, and the pump must run idle
 * after an acquire wherever the log is to hold measured values.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "library/NumberText.h"
#include "qtcore/DataLog.h"
#include "tests/forms/ChildProcess.h"
#include "tests/forms/FormFixture.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

using namespace FormTest;

namespace {

// A file that cannot be opened reads as empty bytes, as an empty file does, so a log that was not
// written fails the comparison that follows.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

// Splits at LF only, so the CR of each line end stays and the expected texts carry "\r". The empty
// piece after a final LF is dropped: "a\r\nb\r\n" gives the two lines "a\r" and "b\r".
QList<QByteArray> Lines(const QByteArray& bytes) {
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) {
        lines.pop_back();
    }
    return lines;
}

}  // namespace

TEST(DataLog, TwoChannelExampleMatchesTheGoldenFile) {
    VantrelLibrary::CountsArray counts(2, 2);
    VantrelLibrary::VoltsArray volts(2, 2);
    // The indices are channel, then sample. Both signs and fractions below one volt are covered,
    // and the pair at (1, 1) is left as constructed.
    counts(0, 0) = 100;
    volts(0, 0) = 0.25;
    counts(1, 0) = -3;
    volts(1, 0) = -0.05;
    counts(0, 1) = 102;
    volts(0, 1) = 0.75;
    Forms::DataLogContent content;
    content.entries = {QStringLiteral("0, 0, -1"), QStringLiteral("1, 2, -2")};
    content.frequency = 500.0f;
    content.samples = 2;
    content.channelCount = 2;
    content.sampleCount = 2;
    content.counts = &counts;
    content.volts = &volts;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Forms::WriteDataLog(out, content));
    // The comparison takes whole files, so spacing and line ends count as much as the numbers. The
    // macro must expand to a string literal, since it is joined to the file name at compile time.
    EXPECT_EQ(out.data(), ReadAll(QStringLiteral(NULBASE_TEST_GOLDEN "/two_channels.log")));
}

TEST(DataLog, AnEmptyListWritesOnlySampleNumbers) {
    VantrelLibrary::CountsArray counts(1, 3);
    VantrelLibrary::VoltsArray volts(1, 3);
    // The entries and the channel count keep their defaults, so no entry line stands before the
    // frequency and each sample line ends after its number.
    Forms::DataLogContent content;
    content.frequency = 100000.0f;
    content.samples = 3;
    content.sampleCount = 3;
    content.counts = &counts;
    content.volts = &volts;
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Forms::WriteDataLog(out, content));
    EXPECT_EQ(out.data(), QByteArray("Channel Gain List:\r\nFrequency:  100000 Samples:  3\r\n"
                                     "Sample#, Counts, VantrelVolts\r\n 0\r\n 1\r\n 2\r\n"));
}

struct SaveTest : FormFixture {
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // The shortest log: an empty list and three samples.
    void ShortBlock() {
        // The count is typed before the acquire that uses it, and Command5_Click empties the list
        // first, so the log depends on no measured value. Start must have run.
        Type(form->Text2, "3");
        form->Command5_Click();
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
    }
    // What a save after ShortBlock must write. The 100000 is the frequency box's start-up text,
    // which ShortBlock leaves alone.
    static constexpr const char* kShortLog =
        "Channel Gain List:\r\nFrequency:  100000 Samples:  3\r\n"
        "Sample#, Counts, VantrelVolts\r\n 0\r\n 1\r\n 2\r\n";
    // Hidden and system entries are listed too, so a side file left by a save would show, and so
    // does a pipe, which Qt counts as a system entry on Unix. Sorting by name makes the result
    // comparable with a fixed list.
    QStringList Entries() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
};

TEST_F(SaveTest, SavingRightAfterStartUpWritesTheListAndZeros) {
    Start();
    dialog.answer = Path("start.log");
    form->Command6_Click();
    EXPECT_EQ(dialog.Filter, "*.log");
    const QList<QByteArray> lines = Lines(ReadAll(Path("start.log")));
    // Four heading lines come before the samples when the list has one entry, so sample s stands
    // at index 4 + s.
    ASSERT_EQ(lines.size(), 4 + 5000);
    EXPECT_EQ(lines[0], "Channel Gain List:\r");
    EXPECT_EQ(lines[1], "0, 0, -1\r");
    EXPECT_EQ(lines[2], "Frequency:  100000 Samples:  5000\r");
    EXPECT_EQ(lines[3], "Sample#, Counts, VantrelVolts\r");
    // The volts follow a comma and a space and bring a blank of their own in the place of the
    // sign, hence two blanks before the last 0 and one before the counts.
    EXPECT_EQ(lines[4], " 0, 0,  0\r");
    EXPECT_EQ(lines[4 + 4999], " 4999, 0,  0\r");
    EXPECT_EQ(Status(), (Path("start.log") + " is saved.").toStdString());
    EXPECT_EQ(form->StatusText, "");  // the status line only
}

TEST_F(SaveTest, AnAcquiredBlockIsWrittenAsAcquired) {
    Start();
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    dialog.answer = Path("block.log");
    form->Command6_Click();
    const QList<QByteArray> lines = Lines(ReadAll(Path("block.log")));
    ASSERT_EQ(lines.size(), 4 + 5000);
    const std::string line = " 7," + VantrelLibrary::SignedNumberText(form->CountsData(0, 7)) +
                             ", " + VantrelLibrary::SignedNumberText(form->VoltsData(0, 7)) + "\r";
    EXPECT_EQ(lines[4 + 7].toStdString(), line);
    // A sample of 0 would let the line match even if the block had never been filled in.
    EXPECT_NE(form->CountsData(0, 7), 0);
}

TEST_F(SaveTest, CancelWritesNothingAndChangesNothing) {
    Start();
    form->lblStatus->setText(QStringLiteral("Stopped"));
    dialog.answer.reset();  // the name stays "*.log"
    // A relative "*.log" would land in the working folder: make that one of our own, so a file
    // left by another run cannot turn this test red and this one cannot leave one.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    form->Command6_Click();
    const QStringList written = Entries();
    // The working folder belongs to the whole process, so it is put back before the checks.
    ASSERT_TRUE(QDir::setCurrent(previous));
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(SaveTest, AnUnwritablePathShowsPathAndReasonAndKeepsTheStatus) {
    Start();
    form->lblStatus->setText(QStringLiteral("Stopped"));
    const QString path = Path("no/such/folder/x.log");
    dialog.answer = path;
    form->Command6_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find(path.toStdString()), std::string::npos);
    // The lead-in, two quotes and the colon with its blank make 39 characters beside the path, so
    // more than 40 takes a reason as well.
    EXPECT_GT(host.messages[0].text.size(), path.size() + 40);  // says why
    EXPECT_EQ(Status(), "Stopped");
}

TEST_F(SaveTest, AnExistingFileIsReplacedWhole) {
    Start();
    const QString path = Path("old.log");
    {
        // 1 << 20 is 1048576 bytes, far more than the new log, so a tail left from the old file
        // would fail the comparison. The inner block closes the file before the save.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1 << 20, 'x'));
    }
    Type(form->Text2, "3");
    form->Command5_Click();  // empty list: the shortest log
    // The pump is not run: with an empty list the log holds no value that a block would have to
    // bring.
    form->cmdAcquire_Click();
    dialog.answer = path;
    form->Command6_Click();
    EXPECT_EQ(ReadAll(path), QByteArray("Channel Gain List:\r\nFrequency:  100000 Samples:  3\r\n"
                                        "Sample#, Counts, VantrelVolts\r\n 0\r\n 1\r\n 2\r\n"));
}

TEST_F(SaveTest, MoreThan32767SamplesAreAllWritten) {
    Start();
    Type(form->Text2, "40000");
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    dialog.answer = Path("long.log");
    form->Command6_Click();
    const QList<QByteArray> lines = Lines(ReadAll(Path("long.log")));
    ASSERT_EQ(lines.size(), 4 + 40000);
    // 32767 is the largest signed 16-bit number; a counter of that width would turn 40000 into
    // -25536.
    EXPECT_TRUE(lines[4 + 32767].startsWith(" 32767,"));
    EXPECT_TRUE(lines.back().startsWith(" 39999,"));
}

TEST_F(SaveTest, AFifoChosenInTheDialogIsWrittenAndKept) {
    Start();
    ShortBlock();
    const QString path = Path("pipe.log");
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
    // Opened without blocking, a pipe's read end opens at once although nobody writes yet, and the
    // save then finds a reader.
    const int reader = ::open(native.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    dialog.answer = path;
    form->Command6_Click();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Status(), (path + " is saved.").toStdString());
    char buf[4096];
    const ssize_t n = ::read(reader, buf, sizeof buf);
    ::close(reader);
    // The log is far shorter than the buffer and stays in the pipe after the writer closes, so one
    // read takes it whole. A failed read counts as empty.
    EXPECT_EQ(QByteArray(buf, n > 0 ? n : 0), QByteArray(kShortLog));
    struct stat st {};
    ASSERT_EQ(::lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(SaveTest, AFifoNobodyReadsIsRefusedWithAMessageAndTheStatusStays) {
    Start();
    form->lblStatus->setText(QStringLiteral("Stopped"));
    const QString path = Path("pipe.log");
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    dialog.answer = path;
    form->Command6_Click();  // returns: a blocking open would wait here for a reader
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "The data log could not be saved to \"" + path.toStdString() +
                                         "\"" + ": No program is reading from this pipe.");
    EXPECT_EQ(Status(), "Stopped");
    // The pipe is still the only entry, so the refusal left no other file behind.
    EXPECT_EQ(Entries(), QStringList{"pipe.log"});
}

TEST_F(SaveTest, TheFileSizeLimitIsReportedAsSuchAndTheOldFileStays) {
    Start();
    const QString path = Path("kept.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old log\r\n");
    }
    form->lblStatus->setText(QStringLiteral("Stopped"));
    dialog.answer = path;
    // The start-up log of 5000 sample lines is larger than the limit.
    const std::optional<std::string> shown = InChild([this] {
        // By default this signal ends the process. With it ignored, a write past the limit fails
        // with an error, whose text the message carries.
        std::signal(SIGXFSZ, SIG_IGN);
        // The shortest sample line, " 0, 0,  0" with CR and LF, takes 11 bytes, so 5000 of them
        // need at least 55000. The hard limit is lowered too, which an ordinary process cannot
        // undo, so it must not reach the process running the other tests.
        const rlimit limit{16384, 16384};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return std::string("no limit");
        }
        form->Command6_Click();
        return (host.messages.empty() ? std::string("no message") : host.messages[0].text) + "|" +
               Status();
    });
    EXPECT_EQ(shown, "The data log could not be saved to \"" + path.toStdString() + "\"" +
                         ": File too large.|Stopped");
    EXPECT_EQ(ReadAll(path), QByteArray("the old log\r\n"));
    EXPECT_EQ(Entries(), QStringList{"kept.log"});
}

TEST_F(SaveTest, TheDialogOpensWhereTheLastLogWentAndLogIsAddedToABareName) {
    Start();
    ShortBlock();
    ASSERT_TRUE(QDir(dir.path()).mkdir("runs.d"));
    // Each row: what the operator chose, the file written, then the folder the next dialog
    // opens in.
    struct Case {
        std::optional<QString> chosen;  // nothing: cancel
        QString written;
        QString nextFolder;
    };
    const QString home = QDir::homePath();
    // The rows build on one another, as each dialog opens where the saves before it led.
    // "runs.d/bare" shows that a dot in the folder's name does not count as a suffix, and "dot."
    // that a name ending in a dot is kept.
    const Case cases[] = {
        {std::nullopt, QString(), home},  // at first, the home folder; cancel keeps it
        {Path("bare"), Path("bare.log"), dir.path()},
        {Path("named.log"), Path("named.log"), dir.path()},
        {Path("other.txt"), Path("other.txt"), dir.path()},
        {Path("runs.d/bare"), Path("runs.d/bare.log"), Path("runs.d")},
        {Path("dot."), Path("dot."), dir.path()},
        {std::nullopt, QString(), dir.path()},
        // A failed save is no last save: the folder stays.
        {Path("no/such/folder/x"), QString(), dir.path()},
    };
    QString expectedFolder = home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.value_or("cancel").toStdString());
        dialog.answer = c.chosen;
        host.messages.clear();
        form->Command6_Click();
        EXPECT_EQ(dialog.initDirShown, expectedFolder);
        EXPECT_EQ(dialog.defaultExtShown, "log");
        if (!c.written.isEmpty()) {
            EXPECT_EQ(ReadAll(c.written), QByteArray(kShortLog));
            EXPECT_EQ(Status(), (c.written + " is saved.").toStdString());
        }
        expectedFolder = c.nextFolder;
    }
    // The folder left by the last row shows only in a further dialog, which is cancelled.
    dialog.answer.reset();
    form->Command6_Click();
    EXPECT_EQ(dialog.initDirShown, expectedFolder);
    EXPECT_EQ(Entries(), (QStringList{"bare.log", "dot.", "named.log", "other.txt", "runs.d"}));
    EXPECT_EQ(QDir(Path("runs.d")).entryList(QDir::Files | QDir::Hidden), QStringList{"bare.log"});

    // The folder of the last save is gone: the dialog starts at home again.
    dialog.answer = Path("runs.d/again");
    form->Command6_Click();
    ASSERT_EQ(Status(), (Path("runs.d/again.log") + " is saved.").toStdString());
    ASSERT_TRUE(QDir(Path("runs.d")).removeRecursively());
    dialog.answer.reset();
    form->Command6_Click();
    EXPECT_EQ(dialog.initDirShown, home);
}
