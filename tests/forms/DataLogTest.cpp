#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "forms/DataLog.h"
#include "library/NumberText.h"
#include "tests/forms/FormFixture.h"

using namespace FormTest;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll();
}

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
    EXPECT_EQ(out.data(), ReadAll(QStringLiteral(NULBASE_TEST_GOLDEN "/two_channels.log")));
}

TEST(DataLog, AnEmptyListWritesOnlySampleNumbers) {
    VantrelLibrary::CountsArray counts(1, 3);
    VantrelLibrary::VoltsArray volts(1, 3);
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
};

TEST_F(SaveTest, SavingRightAfterStartUpWritesTheListAndZeros) {
    Start();
    dialog.answer = Path("start.log");
    form->Command6_Click();
    EXPECT_EQ(dialog.Filter, "*.log");
    const QList<QByteArray> lines = Lines(ReadAll(Path("start.log")));
    ASSERT_EQ(lines.size(), 4 + 5000);
    EXPECT_EQ(lines[0], "Channel Gain List:\r");
    EXPECT_EQ(lines[1], "0, 0, -1\r");
    EXPECT_EQ(lines[2], "Frequency:  100000 Samples:  5000\r");
    EXPECT_EQ(lines[3], "Sample#, Counts, VantrelVolts\r");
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
    EXPECT_NE(form->CountsData(0, 7), 0);
}

TEST_F(SaveTest, CancelWritesNothingAndChangesNothing) {
    Start();
    form->lblStatus->setText(QStringLiteral("Stopped"));
    dialog.answer.reset();  // the name stays "*.log"
    form->Command6_Click();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFile::exists(QStringLiteral("*.log")));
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
    EXPECT_GT(host.messages[0].text.size(), path.size() + 40);  // says why
    EXPECT_EQ(Status(), "Stopped");
}

TEST_F(SaveTest, AnExistingFileIsReplacedWhole) {
    Start();
    const QString path = Path("old.log");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1 << 20, 'x'));
    }
    Type(form->Text2, "3");
    form->Command5_Click();  // empty list: the shortest log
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
    EXPECT_TRUE(lines[4 + 32767].startsWith(" 32767,"));
    EXPECT_TRUE(lines.back().startsWith(" 39999,"));
}
