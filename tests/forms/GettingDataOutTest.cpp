// The acquisition window's ways of getting data out and reading the scope: the context menus,
// the CSV export of the shown block, recording continuous runs, the scope's picture, the
// pointer readout and the rate and statistics tooltips.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <bit>
#include <functional>
#include <locale>
#include <nlohmann/json.hpp>
#include <thread>

#include "forms/AcquisitionMenus.h"
#include "gui/ExportProgress.h"
#include "library/NumberText.h"
#include "qtcore/SaveNames.h"
#include "tests/export/CsvReader.h"
#include "tests/forms/FormFixture.h"

using namespace FormTest;
using ::testing::HasSubstr;

namespace {

// A file that cannot be opened gives an empty string, so a missing file fails the content check
// that follows.
std::string ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return f.readAll().toStdString();
}

// Takes the menu over: the texts are copied out, then the menu is deleted, so the caller must not
// use it again.
std::vector<std::string> MenuTexts(QMenu* menu) {
    std::vector<std::string> texts;
    for (QAction* a : menu->actions()) {
        texts.push_back(a->text().toStdString());
    }
    delete menu;
    return texts;
}

// Keeps a copy of every block the window converts, to compare with what was recorded.
class BlockTap final : public VnsrLib::VantrelSREvents {
  public:
    // Keeps references only, so the sink and the window must outlive every event sent through the
    // tap. The calls that bring no block are passed on unchanged.
    BlockTap(VnsrLib::VantrelSREvents& target, Forms::AIBufferForm& form)
        : target_(target), form_(form) {}
    void RequestStarted() override { target_.RequestStarted(); }
    void RequestDone() override { target_.RequestDone(); }
    void BufferReady(std::int16_t& index) override {
        // The target goes first because the window converts the block during this call; a copy
        // taken earlier would hold the block before it.
        target_.BufferReady(index);
        counts.push_back(form_.CountsData);
        volts.push_back(form_.VoltsData);
    }
    void DataOverrun() override { target_.DataOverrun(); }
    // One copy is added for each BufferReady, so index b here is the block the recording numbers
    // b, provided the tap and the recording start together.
    std::vector<VantrelLibrary::CountsArray> counts;
    std::vector<VantrelLibrary::VoltsArray> volts;

  private:
    VnsrLib::VantrelSREvents& target_;
    Forms::AIBufferForm& form_;
};

// The acquisition window with a temporary folder that is removed after the test, and helpers to
// fill the list and to hold a CSV against the arrays it came from.
struct GettingDataOut : FormFixture {
    QTemporaryDir dir;
    QString Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // One block of the given entries, samples and rate.
    void AcquireBlock(const std::vector<std::array<const char*, 3>>& entries, const char* samples,
                      const char* frequency) {
        // Start-up leaves one entry in the list, so it is emptied before the given ones are added.
        // Each entry is channel, mode and gain, in AddEntry's order.
        form->Command5_Click();
        for (const auto& e : entries) {
            AddEntry(e[0], e[1], e[2]);
        }
        Acquire(samples, frequency);
    }

    // Reads the CSV back and compares every sample. The rate is the one the time column counts at,
    // which need not be the rate typed. A failed ASSERT leaves this helper only, and the calling
    // test goes on.
    void ExpectCsvIsTheBlock(const std::string& text, const VantrelLibrary::VoltsArray& volts,
                             const VantrelLibrary::CountsArray& counts, double rate) {
        const auto table = ExportTest::ReadCsv(text);
        ASSERT_TRUE(table);
        // One row more than the samples, for the heading; sample s is therefore row s + 1.
        ASSERT_EQ(table->size(), static_cast<std::size_t>(volts.Samples()) + 1);
        for (std::int32_t s = 0; s < volts.Samples(); ++s) {
            const auto& row = (*table)[static_cast<std::size_t>(s) + 1];
            // The time comes first, then volts and counts for each entry: three entries make seven
            // fields.
            ASSERT_EQ(row.size(), 1u + 2u * static_cast<std::size_t>(volts.Channels()));
            // The times are compared exactly, so the text must carry enough digits to read back as
            // the same double.
            EXPECT_EQ(std::strtod(row[0].c_str(), nullptr), s / rate);
            for (std::int32_t c = 0; c < volts.Channels(); ++c) {
                const auto k = static_cast<std::size_t>(c);
                // Comparing the bits of the doubles catches a change in the last place and tells
                // -0.0 from 0.0. Entry k has its volts in field 1 + 2k and its counts in 2 + 2k,
                // so entry 2 uses fields 5 and 6.
                EXPECT_EQ(
                    std::bit_cast<std::uint64_t>(std::strtod(row[1 + 2 * k].c_str(), nullptr)),
                    std::bit_cast<std::uint64_t>(volts(c, s)));
                EXPECT_EQ(std::strtol(row[2 + 2 * k].c_str(), nullptr, 10), counts(c, s));
            }
        }
    }
};

TEST_F(GettingDataOut, ScopeAndListMenusComeFromOneTable) {
    Start();
    EXPECT_EQ(
        MenuTexts(form->ContextMenu(Forms::MenuPlace::Scope)),
        (std::vector<std::string>{"Export Block as CSV\u2026", "Record to CSV\u2026",
                                  "Save Scope Picture\u2026", "Copy Scope Picture",
                                  "Spectrum\u2026", "Trace Viewer\u2026", "Load Settings\u2026",
                                  "Save Settings\u2026", "Run Test Plan\u2026", "History\u2026"}));
    // The list's menu is the scope's without the two picture actions, in the same order.
    EXPECT_EQ(
        MenuTexts(form->ContextMenu(Forms::MenuPlace::List)),
        (std::vector<std::string>{"Export Block as CSV\u2026", "Record to CSV\u2026",
                                  "Spectrum\u2026", "Trace Viewer\u2026", "Load Settings\u2026",
                                  "Save Settings\u2026", "Run Test Plan\u2026", "History\u2026"}));
    EXPECT_EQ(form->pictureCRT->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(form->List2->contextMenuPolicy(), Qt::CustomContextMenu);
    // An action is looked up by its identifier, which is not the text the menu shows.
    EXPECT_TRUE(form->MenuAction(QStringLiteral("recordToCsv"))->isCheckable());
    EXPECT_EQ(form->MenuAction(QStringLiteral("exportBlockCsv"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_E));
    EXPECT_EQ(form->MenuAction(QStringLiteral("loadSettings"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(form->MenuAction(QStringLiteral("runTestPlan"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_T));
}

TEST_F(GettingDataOut, EachMenuOpensUnderThePointer) {
    Start();
    form->show();
    const QPoint at(7, 9);
    struct Case {
        QWidget* widget;
        QWidget* origin;  // what the widget reports the point in
    };
    // A list widget reports the point in the coordinates of its viewport, the picture box in its
    // own, so each case names the widget to map from.
    for (const Case& c :
         {Case{form->pictureCRT, form->pictureCRT}, Case{form->List2, form->List2->viewport()}}) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        // The signal is sent by hand. The handler has to return with the menu still open, or it
        // could not be found as the active popup on the next line.
        emit c.widget->customContextMenuRequested(at);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->pos(), c.origin->mapToGlobal(at));
        menu->close();
    }
}

TEST_F(GettingDataOut, CtrlEAsksWhereToExport) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "10", "1000");
    // A window's shortcuts act only while it is active. The key goes to a text box, to show that
    // the shortcut works with the cursor in one.
    ASSERT_TRUE(ShowActive(*form));
    QTest::keyClick(form->Text2, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(dialog.Filter, "*.csv");
}

TEST_F(GettingDataOut, ExportWritesTheShownBlockExactly) {
    Start();
    // Channel 0 is listed twice, with different modes and gains, so the columns must follow the
    // entries and not the channels.
    AcquireBlock({{"0", "0", "-1"}, {"2", "0", "-2"}, {"0", "3", "4"}}, "500", "30000");
    dialog.answer = Path("block");  // no suffix: ".csv" is added
    form->ExportBlock_Click();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Status(), Path("block.csv").toStdString() + " is saved.");
    const std::string text = ReadText(Path("block.csv"));
    // The second pair for channel 0 gets "_2" at the end of its names, so no two columns share a
    // name.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "time_s,ch0_V,ch0_counts,ch2_V,ch2_counts,ch0_V_2,ch0_counts_2");
    // 1 / 30000 s is 333 tics of 100 ns: the time column counts at 10^7 / 333.
    ExpectCsvIsTheBlock(text, form->VoltsData, form->CountsData, 1e7 / 333);
    // The settings go into a file of the same base name with the suffix "json". It keeps both the
    // rate asked for and the period used: 10^7 / 30000 is 333.3, kept as 333 tics.
    const std::string sidecar = ReadText(Path("block.json"));
    EXPECT_THAT(sidecar, HasSubstr("\"rate_period_tics\": 333"));
    EXPECT_THAT(sidecar, HasSubstr("\"requested_rate_Hz\": 30000"));
    EXPECT_THAT(sidecar, HasSubstr("\"samples_per_channel\": 500"));
    EXPECT_THAT(sidecar, HasSubstr("\"gain_code\": 6"));  // unipolar gain 4
}

TEST_F(GettingDataOut, ExportDuringTheNextRunStillWritesTheShownBlock) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "200", "10000");
    // Copies are needed, since the window clears its own arrays when the next run starts.
    const VantrelLibrary::VoltsArray volts = form->VoltsData;
    const VantrelLibrary::CountsArray counts = form->CountsData;
    // The next Acquire discards the window's arrays while the scope still shows the block.
    form->cmdAcquire_Click();
    // Only what is due now is run, so the block stays on its way; RunUntilIdle would let it
    // arrive.
    pump.ProcessPending();
    ASSERT_EQ(Status(), "Running");
    // The window's arrays are empty here, so values that match the copies can only come from the
    // block kept for the scope.
    ASSERT_EQ(form->CountsData(0, 100), 0);
    dialog.answer = Path("shown.csv");
    form->ExportBlock_Click();
    ExpectCsvIsTheBlock(ReadText(Path("shown.csv")), volts, counts, 10000.0);
    pump.RunUntilIdle();
}

TEST_F(GettingDataOut, ABlockArrivingWhileTheProgressShowsLeavesTheExportedBlockAlone) {
    Start();
    // 300000 rows take more than one step of the export, which gives the progress a chance to show
    // between steps.
    AcquireBlock({{"0", "0", "-1"}}, "300000", "1000000");
    const VantrelLibrary::VoltsArray volts = form->VoltsData;
    const VantrelLibrary::CountsArray counts = form->CountsData;
    form->cmdAcquire_Click();  // the next block runs during the export
    pump.ProcessPending();
    ASSERT_EQ(Status(), "Running");
    // Two seconds pass at once: the progress shows and lets events run, and the next block
    // arrives under it.
    ExportTakesTwoSeconds();
    bool delivered = false;
    // A zero timer fires only when Qt's event loop runs. No loop runs in the test itself, so it
    // fires inside the export, once the progress lets events through; the flag proves that it did.
    QTimer::singleShot(0, [&] {
        pump.RunUntilIdle();
        delivered = true;
    });
    dialog.answer = Path("under.csv");
    form->ExportBlock_Click();
    EXPECT_TRUE(delivered);
    // One block came before the export and one during it.
    EXPECT_EQ(events->buffers, 2);
    EXPECT_EQ(Status(), Path("under.csv").toStdString() + " is saved.");
    ExpectCsvIsTheBlock(ReadText(Path("under.csv")), volts, counts, 1e6);
    // The scope shows the new block, from the window's arrays again.
    EXPECT_TRUE(form->Shown().inWindowArrays);
    // The new block differs at sample 7, so the comparison above could not have passed by reading
    // the new values.
    EXPECT_NE(form->CountsData(0, 7), counts(0, 7));
}

TEST_F(GettingDataOut, CancelInTheProgressLeavesNoFile) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "300000", "1000000");
    // A save before it: the status line must not go on saying that one is saved.
    dialog.answer = Path("saved/first.csv");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("saved")));
    form->ExportBlock_Click();
    ASSERT_EQ(Status(), Path("saved/first.csv").toStdString() + " is saved.");
    ExportTakesTwoSeconds();
    bool cancelled = false;
    QTimer::singleShot(0, [&] {
        auto* progress = form->findChild<QProgressDialog*>(QStringLiteral("exportProgress"));
        // A failed ASSERT only leaves the lambda; the flag then stays false and fails the test
        // after the export.
        ASSERT_NE(progress, nullptr);
        EXPECT_TRUE(progress->isVisible());
        progress->cancel();
        cancelled = true;
    });
    dialog.answer = Path("cancelled.csv");
    form->ExportBlock_Click();
    EXPECT_TRUE(cancelled);
    // The listing does not go into subfolders, so the earlier save in "saved" does not count,
    // while a partly written file beside the target would.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList());
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Status(), "The export to " + Path("cancelled.csv").toStdString() +
                            " was cancelled: nothing was written.");
    // The progress dialog is gone once the export returns, not merely hidden.
    EXPECT_EQ(form->findChild<QProgressDialog*>(QStringLiteral("exportProgress")), nullptr);
}

TEST_F(GettingDataOut, ExportWithNothingToExportOrCancelledWritesNothing) {
    Start();
    // Nothing has been acquired yet, so the operator gets a message and is not asked for a file
    // name first.
    form->ExportBlock_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_THAT(host.messages[0].text, HasSubstr("no block to export"));
    EXPECT_EQ(dialog.shown, 0);

    AcquireBlock({{"0", "0", "-1"}}, "10", "1000");
    dialog.answer.reset();  // cancelled
    form->ExportBlock_Click();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(GettingDataOut, ExportFailureNamesTheFileAndTheReason) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "10", "1000");
    // The folder does not exist, so opening the file fails and the system's own reason must reach
    // the operator. The status keeps its text because nothing was saved.
    dialog.answer = Path("missing/x.csv");
    form->ExportBlock_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_THAT(host.messages[0].text, HasSubstr(Path("missing/x.csv").toStdString()));
    EXPECT_THAT(host.messages[0].text, HasSubstr("No such file or directory"));
    EXPECT_EQ(Status(), "Stopped");
}

// A number format that differs from the classic one only in its decimal comma, so the test needs
// no German locale installed for the C++ library.
class CommaPoint : public std::numpunct<char> {
  protected:
    char do_decimal_point() const override { return ','; }
};

TEST_F(GettingDataOut, GermanLocaleStillWritesFullStops) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "50", "1000");
    const QLocale previousQt;
    // Qt and the C++ streams each have a default locale of their own. Both are changed, so that
    // neither can bring a comma into the file.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The new locale owns the facet and deletes it when the last copy of that locale goes.
    const std::locale previous =
        std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    dialog.answer = Path("de.csv");
    form->ExportBlock_Click();
    // Both defaults are put back before the checks, so neither the reading back nor a later test
    // runs under them.
    std::locale::global(previous);
    QLocale::setDefault(previousQt);
    const std::string text = ReadText(Path("de.csv"));
    // At 1000 samples per second sample 1 lies at 0.001 s; the line feed in front ties the text to
    // the start of a row.
    EXPECT_THAT(text, HasSubstr("\n0.001,"));
    ExpectCsvIsTheBlock(text, form->VoltsData, form->CountsData, 1000.0);
}

TEST_F(GettingDataOut, RecordingAppendsEveryContinuousBlockOnceInOrder) {
    Start();
    form->Command5_Click();
    AddEntry("0", "0", "-1");
    AddEntry("1", "0", "-1");
    Type(form->Text2, "100");
    Type(form->Text1, "10000");
    form->Text1_LostFocus();
    // The events now pass from the board to the tap, on to the counting sink and from there to the
    // window.
    BlockTap tap(*events, *form);
    driver->ServiceRequest().SetEventSink(&tap);
    // The suffix is added, so the recording writes run.csv and, beside it, run.json.
    dialog.answer = Path("run");
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();
    ASSERT_TRUE(form->Recording());
    EXPECT_TRUE(form->windowTitle().endsWith(QStringLiteral(" \u2014 recording")));
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // Steps of 1 ms let the loop stop soon after the fifth block, before a sixth of 10 ms can
    // arrive. The bound on i ends the loop if no blocks come.
    for (int i = 0; i < 100000 && tap.counts.size() < 5; ++i) {
        pump.AdvanceBy(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(tap.counts.size(), 5u);
    // Switched off while the run goes on, so the file must end with the fifth block although the
    // board continues.
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();  // off
    EXPECT_FALSE(form->Recording());
    EXPECT_EQ(form->windowTitle(), "Single-Channel, Buffered, Analog Input");
    EXPECT_EQ(Status(), "Recording to \"" + Path("run.csv").toStdString() + "\"" +
                            " stopped: 5 blocks recorded, 0 blocks not recorded.");
    // Clearing the box ends the re-runs, so that the pump can become idle.
    form->Check1->setCheckState(Qt::Unchecked);
    pump.RunUntilIdle();
    EXPECT_TRUE(host.messages.empty());

    const auto table = ExportTest::ReadCsv(ReadText(Path("run.csv")));
    ASSERT_TRUE(table);
    // Unlike a single export, a recording has a block number in front of the time.
    EXPECT_EQ((*table)[0], (std::vector<std::string>{"block", "time_s", "ch0_V", "ch0_counts",
                                                     "ch1_V", "ch1_counts"}));
    ASSERT_EQ(table->size(), 1u + 5u * 100u);
    // Each block is timed from its own start: the re-runs follow one another with a gap the
    // time column shows, never as one continuous run.
    const auto starts =
        nlohmann::json::parse(ReadText(Path("run.json")))["recording"]["block_starts"];
    ASSERT_EQ(starts.size(), 5u);
    EXPECT_EQ(starts[0]["start_s"].get<double>(), 0.0);
    for (std::size_t b = 0; b < 5; ++b) {
        EXPECT_EQ(starts[b]["block"], b);
        EXPECT_EQ(starts[b]["clock"], "host");
        if (b > 0) {
            // A block of 100 samples at 10000 per second takes 10 ms.
            EXPECT_GE(starts[b]["start_s"].get<double>(),
                      starts[b - 1]["start_s"].get<double>() + 0.01);
        }
    }
    for (std::size_t b = 0; b < 5; ++b) {
        const double start = starts[b]["start_s"].get<double>();
        for (std::int32_t s = 0; s < 100; ++s) {
            // Sample s of block b is row 1 + b * 100 + s: block 2, sample 5 is row 206.
            const auto& row = (*table)[1 + b * 100 + static_cast<std::size_t>(s)];
            EXPECT_EQ(row[0], std::to_string(b));
            // The time must be exactly the block's start from the sidecar plus the offset within
            // the block, so the two files have to agree to the last digit.
            EXPECT_EQ(std::strtod(row[1].c_str(), nullptr), start + s / 10000.0);
            for (std::int32_t c = 0; c < 2; ++c) {
                const auto k = static_cast<std::size_t>(c);
                // The block number moves the fields one place to the right of an export's: volts
                // at 2 + 2k, counts at 3 + 2k.
                EXPECT_EQ(std::strtol(row[3 + 2 * k].c_str(), nullptr, 10), tap.counts[b](c, s));
                EXPECT_EQ(std::strtod(row[2 + 2 * k].c_str(), nullptr), tap.volts[b](c, s));
            }
        }
    }
    const std::string sidecar = ReadText(Path("run.json"));
    EXPECT_THAT(sidecar, HasSubstr("\"blocks_recorded\": 5"));
    EXPECT_THAT(sidecar, HasSubstr("\"stop_reason\": \"stopped by the operator\""));
}

// Saving onto a file the recording writes would replace it while the recording went on
// into the replaced file: refused, and the recording keeps every block.
TEST_F(GettingDataOut, SavingOntoTheRecordingsFilesIsRefused) {
    Start();
    // This block arrives before the recording starts. It gives the exports and the picture
    // something to save, but it is not part of the recording.
    AcquireBlock({{"0", "0", "-1"}}, "100", "10000");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    dialog.answer = Path("run.csv");
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();
    ASSERT_TRUE(form->Recording());
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    struct Case {
        const char* what;
        std::function<void(Forms::AIBufferForm&)> save;
        const char* answer;
        const char* named;  // the recording's file the message names
    };
    // Each answer leads to run.csv or run.json by another way: directly, through the added suffix,
    // through a folder and back, or as the file of another kind of save. The message names the
    // recording's own path, not the spelling that was chosen.
    const Case cases[] = {
        {"Export onto the CSV", [](Forms::AIBufferForm& f) { f.ExportBlock_Click(); }, "run.csv",
         "run.csv"},
        {"Export, the suffix added", [](Forms::AIBufferForm& f) { f.ExportBlock_Click(); }, "run",
         "run.csv"},
        {"Export through another folder", [](Forms::AIBufferForm& f) { f.ExportBlock_Click(); },
         "sub/../run.csv", "run.csv"},
        {"Export whose settings file is the recording's",
         [](Forms::AIBufferForm& f) { f.ExportBlock_Click(); }, "run.json", "run.json"},
        {"Save Data", [](Forms::AIBufferForm& f) { f.Command6_Click(); }, "run.csv", "run.csv"},
        {"Save Scope Picture", [](Forms::AIBufferForm& f) { f.SaveScopePicture_Click(); },
         "run.json", "run.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.messages.clear();
        dialog.answer = Path(c.answer);
        c.save(*form);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_THAT(host.messages[0].text,
                    ::testing::StartsWith("\"" + Path(c.named).toStdString() +
                                          "\" belongs to the recording in progress."));
        // A refusal touches neither the recording nor the status line.
        EXPECT_TRUE(form->Recording());
        EXPECT_EQ(Status(), "Stopped");
    }
    // Another file is saved as ever.
    host.messages.clear();
    dialog.answer = Path("other.csv");
    form->ExportBlock_Click();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(QFile::exists(Path("other.csv")));

    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();  // off
    const auto table = ExportTest::ReadCsv(ReadText(Path("run.csv")));
    ASSERT_TRUE(table);
    // The two acquires made since the recording began give two blocks of 100 rows under one
    // heading; the refused saves in between cost none of them.
    EXPECT_EQ(table->size(), 1u + 2u * 100u);
    EXPECT_THAT(ReadText(Path("run.json")), HasSubstr("\"blocks_recorded\": 2"));
}

// After a dropped block the scope still shows the block before it, and an export or a picture
// of it is saved as ever: the saved path takes the whole status line, not half of it under the
// drop's notice.
TEST_F(GettingDataOut, ASaveAfterADropHasTheWholeStatusLine) {
    struct Case {
        const char* what;
        std::function<void(Forms::AIBufferForm&)> save;
        const char* name;
    };
    const Case cases[] = {
        {"Export", [](Forms::AIBufferForm& f) { f.ExportBlock_Click(); }, "shown.csv"},
        {"Save Scope Picture", [](Forms::AIBufferForm& f) { f.SaveScopePicture_Click(); },
         "shown.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Start replaces the driver first, and the old window still refers to the old one, so the
        // window has to go before that.
        form.reset();
        Start();
        AcquireBlock({{"0", "0", "-1"}}, "100", "1000");
        form->cmdAcquire_Click();
        // The block must still be running when the entry is added, or there would be nothing to
        // drop.
        pump.ProcessPending();
        AddEntry("3", "0", "-1");  // drops the running block
        pump.RunUntilIdle();
        // The window itself is never shown in this test, so the question is whether the notice
        // would be visible if it were.
        ASSERT_TRUE(form->runNotice->isVisibleTo(form.get()));
        dialog.answer = Path(c.name);
        c.save(*form);
        EXPECT_TRUE(host.messages.empty());
        EXPECT_EQ(Status(), Path(c.name).toStdString() + " is saved.");
        EXPECT_FALSE(form->runNotice->isVisibleTo(form.get()));
    }
}

TEST_F(GettingDataOut, ADroppedBlockIsMarkedInTheSidecar) {
    Start();
    dialog.answer = Path("drop.csv");
    form->RecordToCsv_Toggled(true);
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    form->cmdAcquire_Click();
    pump.ProcessPending();
    AddEntry("3", "0", "-1");  // the list changes while the block runs
    pump.RunUntilIdle();
    // The sink counts both blocks, the dropped one too: the board delivered it, and the window did
    // not keep it.
    ASSERT_EQ(events->buffers, 2);
    // Blocks are numbered from 0, so the second one is block 1. The 5000 samples are the start-up
    // setting.
    EXPECT_THAT(ReadText(Path("drop.json")),
                HasSubstr("{\"block\": 1, \"samples_per_channel\": 5000, \"reason\": \"the channel "
                          "list was edited while the block was acquired\"}"));
    // The next block has other columns: the recording stops and says so.
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    // A CSV has one heading for all its rows, so a block with another set of channels cannot go
    // into it.
    EXPECT_FALSE(form->Recording());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_THAT(host.messages[0].text, HasSubstr(Path("drop.csv").toStdString()));
    EXPECT_THAT(host.messages[0].text, HasSubstr("the channel list changed"));
    EXPECT_EQ(Status(), "Stopped");
}

TEST_F(GettingDataOut, AFailingWriteStopsTheRecordingNotTheAcquisition) {
    Start();
    const QString fifo = Path("pipe.csv");
    // A pipe as the recording's file lets the test make a write fail in the middle of a run, by
    // closing the read end.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const int reader = open(fifo.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // Nobody reads the pipe, so the blocks are kept small: 100 rows fit into its buffer, and the
    // writes do not wait.
    Type(form->Text2, "100");
    dialog.answer = fifo;
    form->RecordToCsv_Toggled(true);
    ASSERT_TRUE(form->Recording());
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // The first block has to go through while the reader is there, so that the failure comes
    // later, within the run.
    while (events->buffers < 1) {
        pump.AdvanceBy(std::chrono::milliseconds(1));
    }
    close(reader);  // the reader goes away: the next write fails
    // Three more blocks are awaited after the reader has gone; the loop ends only because the
    // acquisition goes on without the recording.
    while (events->buffers < 4) {
        pump.AdvanceBy(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(form->Recording());
    EXPECT_EQ(form->windowTitle(), "Single-Channel, Buffered, Analog Input");
    // The menu's check mark must follow when the recording stops by itself, or the next click
    // would switch the wrong way.
    EXPECT_FALSE(form->MenuAction(QStringLiteral("recordToCsv"))->isChecked());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_THAT(host.messages[0].text, HasSubstr(fifo.toStdString()));
    EXPECT_THAT(host.messages[0].text, HasSubstr("Broken pipe"));
    // The run goes on block after block.
    EXPECT_EQ(events->overruns, 0);
    EXPECT_FALSE(form->DriverReleased());
    form->Check1->setCheckState(Qt::Unchecked);
    pump.RunUntilIdle();
    EXPECT_EQ(Status(), "Stopped");
}

TEST_F(GettingDataOut, RecordingThatCannotStartSaysWhy) {
    Start();
    dialog.answer = Path("missing/r.csv");
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();
    EXPECT_FALSE(form->Recording());
    // Triggering a checkable action checks it at once, so a start that fails has to clear the mark
    // again.
    EXPECT_FALSE(form->MenuAction(QStringLiteral("recordToCsv"))->isChecked());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_THAT(host.messages[0].text, HasSubstr("No such file or directory"));
    // A cancelled dialog leaves the toggle off with no message.
    dialog.answer.reset();
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();
    EXPECT_FALSE(form->MenuAction(QStringLiteral("recordToCsv"))->isChecked());
    // Still the one message from the failed start: the cancelled dialog added none.
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST_F(GettingDataOut, EndOfProgramClosesTheRecording) {
    Start();
    dialog.answer = Path("end.csv");
    form->RecordToCsv_Toggled(true);
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    // Nobody stopped the recording here; releasing at the end must close both files and put the
    // reason into the sidecar.
    form->ReleaseOnEnd();
    EXPECT_FALSE(form->Recording());
    EXPECT_THAT(ReadText(Path("end.json")), HasSubstr("\"stop_reason\": \"the program ended\""));
    EXPECT_EQ(ExportTest::ReadCsv(ReadText(Path("end.csv")))->size(), 5001u);
}

TEST_F(GettingDataOut, ADataOverrunIsMarkedAndTheRecordingClosedAsTheProgramEnds) {
    TrxSim::SimConfig config;
    config.overrunAfterBlocks = 1;  // the second block is lost
    Start(config);
    Type(form->Text2, "100");
    dialog.answer = Path("overrun.csv");
    form->RecordToCsv_Toggled(true);
    // In a continuous run the second block is started without a click, and that is the block the
    // simulated board loses.
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // The end of the program reaches the test as an exception thrown through the pump, so the
    // files can still be examined afterwards.
    EXPECT_THROW(pump.RunUntilIdle(), TestSupport::ProgramEnded);
    EXPECT_FALSE(form->Recording());
    const std::string sidecar = ReadText(Path("overrun.json"));
    EXPECT_THAT(sidecar, HasSubstr("{\"block\": 1, \"samples_per_channel\": 100, \"reason\": "
                                   "\"data overrun\"}"));
    EXPECT_THAT(sidecar, HasSubstr("\"stop_reason\": \"the program ended\""));
    // The heading and the 100 samples of the one block that arrived.
    EXPECT_EQ(ExportTest::ReadCsv(ReadText(Path("overrun.csv")))->size(), 101u);
}

// The picture holds the plot pixel for pixel at the device pixel ratio, with the labels round
// it and a caption line under it.
TEST_F(GettingDataOut, ScopePictureIsSavedAndCopiedAtTheDevicePixelRatio) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "5000", "100000");
    // Images of different formats do not compare as equal, so each one is turned into RGB32 before
    // its pixels are compared.
    const QImage shown = form->pictureCRT->Image().convertToFormat(QImage::Format_RGB32);
    const Forms::ComposedScopePicture picture = form->ScopePicture();
    dialog.answer = Path("scope");
    form->SaveScopePicture_Click();
    EXPECT_EQ(dialog.Filter, "*.png");
    EXPECT_TRUE(host.messages.empty());
    QImage saved(Path("scope.png"));
    ASSERT_FALSE(saved.isNull());
    const qreal ratio = form->pictureCRT->devicePixelRatioF();
    // The plot's rectangle is in device pixels: a box of 400 by 300 at a ratio of 1.5 would need
    // 600 by 450.
    EXPECT_EQ(picture.plot.size(), (QSizeF(form->pictureCRT->size()) * ratio).toSize());
    EXPECT_GT(saved.width(), picture.plot.width());
    EXPECT_GT(saved.height(), picture.plot.height());
    saved = saved.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved, picture.image.convertToFormat(QImage::Format_RGB32));
    // Cutting the plot's rectangle out of the saved file must give just what the picture box
    // shows, with no scaling on the way.
    EXPECT_EQ(saved.copy(picture.plot), shown);
    form->CopyScopePicture_Click();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), saved);
}

TEST_F(GettingDataOut, AFifoChosenForTheScopePictureGetsThePictureAndStaysAFifo) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "5000", "100000");
    const QString fifo = Path("scope.png");
    const QByteArray native = QFile::encodeName(fifo);
    ASSERT_EQ(mkfifo(native.constData(), 0600), 0);
    const int reader = open(native.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // A second write end, so the reader sees the end only once the save is done; the reader
    // takes what comes, however large the picture.
    const int hold = open(native.constData(), O_WRONLY);
    ASSERT_GE(hold, 0);
    // The read end had to be opened without blocking, as no writer existed yet. From here on reads
    // must wait for data; otherwise the first one could fail at once and end the loop.
    ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
    QByteArray received;
    // A pipe holds a limited amount, so a large picture written and read on the same thread would
    // wait for itself.
    std::thread reading([&] {
        char buffer[8192];
        for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) {
            received.append(buffer, n);
        }
    });
    dialog.answer = fifo;
    form->SaveScopePicture_Click();
    // The order matters: closing the last write end gives the reader its end of file, joining
    // makes the received bytes ready to use on this thread, and only then may the read end close.
    close(hold);
    reading.join();
    close(reader);
    EXPECT_TRUE(host.messages.empty());
    QImage saved;
    ASSERT_TRUE(saved.loadFromData(received, "png"));
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32),
              form->ScopePicture().image.convertToFormat(QImage::Format_RGB32));
    struct stat st {};
    ASSERT_EQ(lstat(native.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(GettingDataOut, ReadoutAtKnownPixels) {
    Start();
    // Channel 3 holds -5 V; 100 samples at 1 kHz fill the 0.1 s sweep.
    AcquireBlock({{"3", "0", "-1"}, {"0", "0", "-2"}}, "100", "1000");
    EXPECT_TRUE(form->Shown().plottedTimes.empty());  // nothing summed until the pointer asks
    const QSize size = form->pictureCRT->size();
    const double w = size.width();
    const double h = size.height();
    struct Case {
        QPoint pixel;
        int sample;
    };
    // A sample of -1 means that it is worked out from the pixel's time. The last column is spelled
    // out because rounding goes one too far there: in a box 400 pixels wide 399.5 / 400 * 0.1 s is
    // 99.875 samples, which rounds to 100, while the last sample is 99.
    const Case cases[] = {
        {{0, 0}, 0},
        {{size.width() / 2, size.height() / 2}, -1},
        {{size.width() - 1, size.height() - 1}, 99},
    };
    for (const Case& c : cases) {
        // The user point at the pixel's centre: x from 0 to 0.1 s, y from +10 V to -10 V.
        const double t = (c.pixel.x() + 0.5) / w * 0.1;
        // Pixels count downwards and volts upwards: in a box 200 pixels high, y = 100 gives 10 -
        // 100.5 / 200 * 20 = -0.05 V.
        const double v = 10.0 - (c.pixel.y() + 0.5) / h * 20.0;
        const int j = c.sample >= 0 ? c.sample : static_cast<int>(std::lround(t * 1000.0));
        // The first line is the pointer's own time and voltage; one line for each entry follows.
        const QStringList lines = form->ScopeReadoutText(c.pixel).split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], QStringLiteral("%1 s, %2 V")
                                .arg(QString::number(t, 'g', 4), QString::number(v, 'g', 4)));
        for (int k = 0; k < 2; ++k) {
            // The lines keep the order of the list, so channel 3 comes before channel 0.
            const QString prefix = QStringLiteral("ch%1: sample %2 at ").arg(k == 0 ? 3 : 0).arg(j);
            EXPECT_TRUE(lines[k + 1].startsWith(prefix)) << lines[k + 1].toStdString();
            EXPECT_TRUE(lines[k + 1].endsWith(
                QStringLiteral(": %1 V, %2 counts")
                    .arg(QString::fromStdString(
                        VantrelLibrary::PlainNumberText(form->VoltsData(k, j))))
                    .arg(form->CountsData(k, j))))
                << lines[k + 1].toStdString();
        }
    }
    EXPECT_TRUE(form->ScopeReadoutText(QPoint(-1, 5)).isEmpty());
    // Valid columns run from 0 to width - 1, so the width itself is already outside and gives no
    // text.
    EXPECT_TRUE(form->ScopeReadoutText(QPoint(size.width(), 5)).isEmpty());
}

// A new rate or range, or the next run's sweep, rescales the scope and draws the block it
// shows again in the new scale: the readout reads the picture in the scale it is drawn in.
TEST_F(GettingDataOut, ReadoutReadsThePictureInTheScaleItWasDrawnIn) {
    struct Case {
        const char* what;
        std::function<void(Forms::AIBufferForm&)> change;
        double sweep;  // seconds across after the change
        double range;  // volts at the top edge
    };
    // The sweep is samples divided by rate: 100 / 500 is 0.2 s and 400 / 1000 is 0.4 s. The range
    // changes only the voltage scale.
    const Case cases[] = {
        {"Frequency 500",
         [](Forms::AIBufferForm& f) {
             Type(f.Text1, "500");
             f.Text1_LostFocus();
         },
         0.2, 10.0},
        {"range 5",
         [](Forms::AIBufferForm& f) {
             Type(f.Text3, "5");
             f.Text3_LostFocus();
         },
         0.1, 5.0},
        {"the next run of 400 samples, before its block",
         [](Forms::AIBufferForm& f) {
             Type(f.Text2, "400");
             f.cmdAcquire_Click();
         },
         0.4, 10.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window goes before Start replaces the driver it refers to.
        form.reset();
        Start();
        // 100 samples at 1 kHz fill a 0.1 s sweep of +/-10 V.
        AcquireBlock({{"0", "0", "-1"}}, "100", "1000");
        const QSize size = form->pictureCRT->size();
        // An eighth of the way across stays inside the old block even in the widest sweep: 0.4 s /
        // 8 is 0.05 s, about sample 50 of 100.
        const QPoint pixel(size.width() / 8, size.height() / 4);
        c.change(*form);
        // The block keeps its own sample spacing of 1 ms in the new sweep.
        const double t = (pixel.x() + 0.5) / size.width() * c.sweep;
        // The full height covers twice the range: a quarter of the way down at range 5 is about 5
        // - 2.5 = 2.5 V.
        const double v = c.range - (pixel.y() + 0.5) / size.height() * 2 * c.range;
        const int j = static_cast<int>(std::lround(t * 1000.0));
        const QString text = form->ScopeReadoutText(pixel);
        EXPECT_TRUE(text.startsWith(QStringLiteral("%1 s, %2 V\nch0: sample %3 at ")
                                        .arg(QString::number(t, 'g', 4), QString::number(v, 'g', 4))
                                        .arg(j)))
            << text.toStdString();
        // The last case leaves its run under way; it is finished here before the window goes.
        pump.RunUntilIdle();
    }
}

TEST_F(GettingDataOut, ReadoutTooltipFollowsThePointer) {
    Start();
    AcquireBlock({{"3", "0", "-1"}}, "100", "1000");
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Two points, so that a text left standing from the first one would fail at the second.
    for (const QPoint at : {QPoint(40, 60), QPoint(200, 10)}) {
        QMouseEvent move(QEvent::MouseMove, at, form->pictureCRT->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // The event is delivered directly, so the tooltip is already set when the next line reads
        // it.
        QApplication::sendEvent(form->pictureCRT, &move);
        EXPECT_EQ(QToolTip::text(), form->ScopeReadoutText(at));
    }
    EXPECT_THAT(QToolTip::text().toStdString(), HasSubstr("ch3: sample "));
}

TEST_F(GettingDataOut, FrequencyTooltipGivesTheActualRate) {
    struct Case {
        const char* frequency;
        bool externalClock;
        std::vector<std::string> has;
        bool differs;
    };
    // The figures are those of a single-precision frequency. Near 10000 such numbers lie 1/1024
    // apart, so 10000.02 is held as 10000.01953, which is 1.95 ppm from the board's 10000, and
    // 10000.005 as 10000.00488, which is 0.49 ppm. For 30000 the board's 30030.03 is 1001 ppm
    // away.
    const Case cases[] = {
        {"100000",
         false,
         {"The board runs at 100000 samples per second per channel (10^7 / 100 tics); scan "
          "period 1E-05 s."},
         false},
        {"30000",
         false,
         {"The board runs at 30030.03003003 samples per second per channel (10^7 / 333 tics); "
          "scan period 3.33E-05 s.",
          "That differs from the 30000 requested by 1001 ppm."},
         true},
        // 1 ms and 0.49 ppm away: within a part in a million.
        {"10000.005", false, {"(10^7 / 1000 tics)"}, false},
        {"10000.02", false, {"That differs from the 10000.02 requested by 1.95 ppm."}, true},
        {"1000", true, {"(10^7 / 10000 tics)", "The external pacer clock paces the board"}, false},
    };
    for (const Case& c : cases) {
        form.reset();
        Start();
        Type(form->Text1, c.frequency);
        form->Text1_LostFocus();
        Type(form->Text2, "10");
        form->Check4->setCheckState(c.externalClock ? Qt::Checked : Qt::Unchecked);
        // The acquire itself sets the tooltip, so it is read before the block has arrived.
        form->cmdAcquire_Click();
        const std::string tip = form->Text1->toolTip().toStdString();
        for (const std::string& part : c.has) {
            EXPECT_THAT(tip, HasSubstr(part)) << c.frequency;
        }
        // Checked both ways: the sentence about the difference has to be missing where the rates
        // agree.
        EXPECT_EQ(tip.find("differs") != std::string::npos, c.differs) << tip;
        pump.RunUntilIdle();
    }
}

TEST_F(GettingDataOut, StatisticsLinesNameTheirEntryAndUnit) {
    Start();
    // The gain divides 10 V, and its sign tells the two kinds of range apart: -1 gives plus and
    // minus 10 V, 4 gives 0 to 2.5 V, and -8 gives plus and minus 1.25 V.
    AcquireBlock({{"0", "0", "-1"}, {"1", "2", "4"}, {"5", "3", "-8"}}, "10", "1000");
    const std::string rms =
        "\nRMS is that of the variation about the average (the standard deviation), not of the "
        "raw values: a steady level reads 0 however far from zero it is.";
    const std::vector<std::string> volts = {
        "Entry 1: channel 0, single-ended (mode 0), \u00b110 V. Average, RMS and peak-to-peak in "
        "V." +
            rms,
        "Entry 2: channel 1, differential (mode 2), 0 to 2.5 V. Average, RMS and peak-to-peak in "
        "V." +
            rms,
        "Entry 3: channel 5, pseudo-differential (mode 3), \u00b11.25 V. Average, RMS and "
        "peak-to-peak in V." +
            rms,
    };
    ASSERT_EQ(form->List2->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->List2->item(i)->toolTip().toStdString(),
                  volts[static_cast<std::size_t>(i)]);
    }
    const std::string lineText = form->List2->item(0)->text().toStdString();
    // After the change to counts another block is acquired before the tooltips are read again.
    form->Option4_Click();
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    EXPECT_THAT(form->List2->item(2)->toolTip().toStdString(),
                ::testing::EndsWith("Average, RMS and peak-to-peak in counts." + rms));
    // Channel 10 is a steady 2 V: its RMS reads 0, which the heading's tooltip explains too.
    form->Option3_Click();
    AcquireBlock({{"10", "0", "-1"}}, "1000", "10000");
    // The line holds average, RMS and peak-to-peak, separated by commas.
    const QStringList fields = form->List2->item(0)->text().split(QLatin1Char(','));
    ASSERT_EQ(fields.size(), 3);
    EXPECT_NEAR(fields[0].toDouble(), 2.0, 0.01);
    EXPECT_LT(fields[1].toDouble(), 0.01);
    // The first character of the text is the line feed that joins it to an entry's tooltip; it is
    // left out for the heading.
    EXPECT_THAT(form->Label4->toolTip().toStdString(), HasSubstr(rms.substr(1)));
    // The line itself is the statistics line and nothing else.
    EXPECT_EQ(form->List2->item(0)->text().toStdString().find("Entry"), std::string::npos);
    EXPECT_FALSE(lineText.empty());
}

// Each dialog says what it saves and offers a name made of the block's (or, for a new file
// of the window's data, the present) local date and time and the entries' channels.
TEST_F(GettingDataOut, EachSaveDialogNamesItsActionAndSuggestsAName) {
    Start();
    AcquireBlock({{"0", "0", "-1"}, {"3", "0", "-1"}}, "10", "1000");
    // QDateTime takes milliseconds since the epoch, and formatting the result gives local time, as
    // the suggested names use.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        form->Shown().description.blockEnded.time_since_epoch())
                        .count();
    const std::string blockTime = QDateTime::fromMSecsSinceEpoch(ms)
                                      .toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
                                      .toStdString();
    // The present second cannot be known in advance, so names made from it are matched by their
    // form; names made from the block's time must match exactly.
    const std::string now = "[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}";
    struct Case {
        std::function<void(Forms::AIBufferForm&)> open;
        const char* title;
        std::string suggested;  // a regular expression
    };
    const Case cases[] = {
        {[](Forms::AIBufferForm& f) { f.Command6_Click(); }, "Save Data",
         "data_" + now + "_ch0_ch3\\.log"},
        {[](Forms::AIBufferForm& f) { f.ExportBlock_Click(); }, "Export Block as CSV",
         "block_" + blockTime + "_ch0_ch3\\.csv"},
        {[](Forms::AIBufferForm& f) { f.RecordToCsv_Toggled(true); }, "Record to CSV",
         "recording_" + now + "_ch0_ch3\\.csv"},
        {[](Forms::AIBufferForm& f) { f.SaveScopePicture_Click(); }, "Save Scope Picture",
         "scope_" + blockTime + "_ch0_ch3\\.png"},
    };
    // Every dialog in the loop is cancelled, so only the title and the suggested name matter and
    // the folder must stay empty.
    dialog.answer.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        c.open(*form);
        EXPECT_EQ(dialog.titleShown.toStdString(), c.title);
        EXPECT_THAT(dialog.suggestedShown.toStdString(), ::testing::MatchesRegex(c.suggested));
        EXPECT_EQ(dialog.FileName.toStdString(),
                  dialog.Filter.toStdString());  // as the Part has it
    }
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST(SuggestedFileName, CountsTheEntriesPastEight) {
    // One instant serves both the call and the expected text, so the seconds cannot differ.
    const auto when = std::chrono::system_clock::now();
    const std::string time =
        QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count())
            .toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"))
            .toStdString();
    struct Case {
        std::vector<std::int16_t> channels;
        std::string tail;
    };
    // No channels give no tail, a repeated channel is named each time, and past eight the rest are
    // counted: 4096 - 8 = 4088.
    const Case cases[] = {
        {{}, ".csv"},
        {{15, 15}, "_ch15_ch15.csv"},
        {{0, 1, 2, 3, 4, 5, 6, 7}, "_ch0_ch1_ch2_ch3_ch4_ch5_ch6_ch7.csv"},
        {std::vector<std::int16_t>(4096, 9), "_ch9_ch9_ch9_ch9_ch9_ch9_ch9_ch9_and_4088_more.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Forms::SuggestedFileName("block", when, c.channels, "csv").toStdString(),
                  "block_" + time + c.tail);
    }
}

// The folder of the last save is where the next start's dialogs open; nothing else of the
// window is kept, its boxes start from their designed texts.
TEST_F(GettingDataOut, TheFolderOfTheLastSaveIsKeptAcrossStarts) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "10", "1000");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("kept")));
    dialog.answer = Path("kept/one.csv");
    form->ExportBlock_Click();
    ASSERT_EQ(Status(), Path("kept/one.csv").toStdString() + " is saved.");
    // The range is changed away from its designed text, so that reading "10" after the restart
    // proves it was not kept.
    Type(form->Text3, "5");
    form->Text3_LostFocus();

    // The window goes before the driver, which it refers to.
    form.reset();
    driver.reset();
    Start();
    EXPECT_EQ(form->Text1->text(), "100000");
    EXPECT_EQ(form->Text2->text(), "5000");
    EXPECT_EQ(form->Text3->text(), "10");
    EXPECT_EQ(ListItems(form->List1), (std::vector<std::string>{"0, 0, -1"}));
    dialog.answer.reset();
    form->Command6_Click();
    EXPECT_EQ(dialog.initDirShown.toStdString(), Path("kept").toStdString());

    // A kept folder that has gone since is no place to open in.
    ASSERT_TRUE(QDir(Path("kept")).removeRecursively());
    // The dialog is cancelled as before; only the folder it opens in is looked at.
    form->Command6_Click();
    EXPECT_EQ(dialog.initDirShown.toStdString(), QDir::homePath().toStdString());
}

// A name that exists is the file the operator means, a suffix-less one too: it is not turned
// into another name with the suffix added.
TEST_F(GettingDataOut, AnExistingNameWithoutASuffixIsWrittenAsItIs) {
    Start();
    AcquireBlock({{"0", "0", "-1"}}, "10", "1000");
    {
        // Creates an empty file without a suffix; the inner block closes it before the export.
        QFile existing(Path("existing"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    dialog.answer = Path("existing");
    form->ExportBlock_Click();
    EXPECT_EQ(Status(), Path("existing").toStdString() + " is saved.");
    EXPECT_THAT(ReadText(Path("existing")), ::testing::StartsWith("time_s,ch0_V,ch0_counts"));
    EXPECT_FALSE(QFile::exists(Path("existing.csv")));
}

// On the real dialog: Save Data onto the recording's settings file is refused as soon as it
// is chosen, before any question about replacing it, and the dialog stays for another name.
TEST_F(GettingDataOut, SaveDataOntoTheRecordingsJsonIsRefusedBeforeAnyQuestion) {
    // Start would connect the window to the answering dialog, so the window is built by hand
    // around the real one.
    Forms::QtSaveFileDialog real;
    driver = std::make_unique<TrxSim::SimulatedDriver>(pump, TrxSim::SimConfig{});
    form = std::make_unique<Forms::AIBufferForm>(Forms::AIBufferFormContext{
        driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, real});
    form->Load();
    real.SetParent(form.get());
    form->show();
    Type(form->Text2, "100");
    // The recording is started through the answering dialog's path, then Save Data asks.
    real.FileName = QString();
    {
        // The dialog waits in its own event loop until it is closed. The timer is queued before
        // the call that opens it and then runs inside that loop.
        QTimer::singleShot(0, [this] {
            auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->setText(Path("run"));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        form->RecordToCsv_Toggled(true);
        ASSERT_TRUE(form->Recording());
    }
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    // Kept to show later that the refused save did not change a byte of the settings file.
    const std::string sidecar = ReadText(Path("run.json"));
    ASSERT_FALSE(sidecar.empty());

    std::vector<std::string> boxes;
    bool stillOpen = false;
    // Runs once the file dialog is open. It first queues the handler for the message box and only
    // then types the name, because the Return key opens that box and does not come back before the
    // box closes.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), "Save Data");
        QTimer::singleShot(0, [&, shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            boxes.push_back(box->text().toStdString());
            box->button(QMessageBox::Ok) != nullptr ? box->button(QMessageBox::Ok)->click()
                                                    : box->reject();
            // Queued after the box is answered, so that it runs when control is back in the file
            // dialog. It notes whether that dialog is the active one again and then closes it,
            // which lets Command6_Click return.
            QTimer::singleShot(0, [&, shown] {
                stillOpen = QApplication::activeModalWidget() == shown;
                shown->reject();
            });
        });
        auto* edit = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        edit->setText(Path("run.json"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    form->Command6_Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "\"" + Path("run.json").toStdString() + "\"" +
                            " belongs to the recording in progress. Nothing was saved: choose "
                            "another file, or stop the recording first.");
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_TRUE(form->Recording());
    // The recording is still running here, and its settings file is the same as before the
    // attempt.
    EXPECT_EQ(ReadText(Path("run.json")), sidecar);
    form->RecordToCsv_Toggled(false);
}

// Stopping a recording says what it holds: the blocks recorded, the blocks the board ran that
// it does not hold, and the file.
TEST_F(GettingDataOut, StoppingARecordingSaysWhatItHolds) {
    Start();
    Type(form->Text2, "100");
    dialog.answer = Path("held.csv");
    form->RecordToCsv_Toggled(true);
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    form->cmdAcquire_Click();
    pump.ProcessPending();
    AddEntry("3", "0", "-1");  // the running block is dropped, not recorded
    pump.RunUntilIdle();
    ASSERT_TRUE(form->Recording());
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();  // off
    EXPECT_FALSE(form->Recording());
    // One block of each kind, so the text uses the singular for both counts.
    EXPECT_EQ(Status(), "Recording to \"" + Path("held.csv").toStdString() + "\"" +
                            " stopped: 1 block recorded, 1 block not recorded.");
    // The notice about the dropped block gives way, and the stop message has the status line to
    // itself.
    EXPECT_FALSE(form->runNotice->isVisibleTo(form.get()));
}

TEST(ExportProgressWindow, ShowsAfterOneSecondAndCancels) {
    QWidget parent;
    // The progress reads this variable through a reference, so the test moves the time by
    // assigning to it.
    std::chrono::nanoseconds now{0};
    Forms::ExportProgress progress(
        &parent, [&now] { return now; }, QStringLiteral("Exporting"));
    EXPECT_TRUE(progress.Update(10, 100));
    now = std::chrono::milliseconds(999);
    EXPECT_TRUE(progress.Update(20, 100));
    // At 999 ms there is still no dialog, and at 1000 ms there is one: the full second is enough.
    EXPECT_EQ(progress.Dialog(), nullptr);
    now = std::chrono::milliseconds(1000);
    EXPECT_TRUE(progress.Update(30, 100));
    ASSERT_NE(progress.Dialog(), nullptr);
    EXPECT_TRUE(progress.Dialog()->isVisible());
    // The bar runs in thousandths: 30 of 100 is 300.
    EXPECT_EQ(progress.Dialog()->value(), 300);
    QPushButton* cancel = progress.Dialog()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // A false result is how the exporting code learns of the cancel.
    EXPECT_FALSE(progress.Update(40, 100));
}

// A long path must not push the dialog, and its Cancel, off the screen: the label is shortened
// in the middle, and the whole text is its tooltip.
TEST(ExportProgressWindow, ALongPathKeepsTheDialogOnTheScreen) {
    QWidget parent;
    parent.show();
    std::chrono::nanoseconds now{0};
    QString path = QStringLiteral("/home/operator");
    // The path grows to at least 600 characters, too long to be shown whole on one line of an
    // ordinary screen.
    while (path.size() < 600) {
        path += QStringLiteral("/measurements_of_the_board_under_test");
    }
    path += QStringLiteral("/block.csv");
    const QString text = QStringLiteral("Exporting the block to ") + path;
    Forms::ExportProgress progress(
        &parent, [&now] { return now; }, text);
    now = std::chrono::seconds(2);
    EXPECT_TRUE(progress.Update(30, 100));
    QProgressDialog* dialog = progress.Dialog();
    ASSERT_NE(dialog, nullptr);
    const QRect screen = dialog->screen()->availableGeometry();
    EXPECT_LE(dialog->frameGeometry().width(), screen.width());
    QPushButton* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // The dialog fitting the screen is not enough: Cancel's right edge must lie within the dialog
    // too.
    EXPECT_LE(cancel->geometry().right(), dialog->width());
    auto* label = dialog->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Exporting the block to /home/")))
        << label->text().toStdString();
    // The end of the path must remain, because it holds the file's name; the part left out lies in
    // the middle.
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("/block.csv")))
        << label->text().toStdString();
    EXPECT_EQ(label->toolTip().toStdString(), text.toStdString());
}

// A clock that moves on by 0.4 s each time it is read: the progress shows at the export's
// second step, and the export's pace is known.
std::function<std::chrono::nanoseconds()> SteppingClock() {
    // A std::function can be copied, and the copies must go on counting together, so the time is
    // held in a shared object and not in the lambda.
    auto t = std::make_shared<std::chrono::nanoseconds>(0);
    return [t] {
        // The value before the step is returned, so the readings are 0, 0.4, 0.8 and 1.2 s.
        const auto now = *t;
        *t += std::chrono::milliseconds(400);
        return now;
    };
}

// SIGTERM while an export runs: one that will end within a few seconds is finished, a long
// one cancelled with nothing written; standard error says which, and the program ends after.
TEST_F(GettingDataOut, ASignalDuringAnExportFinishesOrCancelsItAndSaysWhich) {
    struct Case {
        const char* what;
        const char* samples;
        bool finished;
        const char* says;
    };
    // One entry: a step is 87381 rows; at the second step 1.2 s have passed.
    const Case cases[] = {
        {"100000 rows: 0.2 s left", "100000", true, "finishing the export to"},
        {"1000000 rows: 12.5 s left", "1000000", false, "cancelling the export to"},
    };
    // The time left follows from the pace of the first step, 87381 rows in 1.2 s. For 1000000 rows
    // it is (1000000 - 87381) * 1.2 / 87381 = 12.5 s, for 100000 rows 0.2 s, and that decides
    // between finishing and cancelling.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, so the check for an empty one does not see the files
        // of the case before.
        QTemporaryDir folder;
        Start();
        AcquireBlock({{"0", "0", "-1"}}, c.samples, "1000000");
        const QString path = folder.filePath(QStringLiteral("signal.csv"));
        form->SetExportClock(SteppingClock());
        bool asked = false;
        // The request arrives inside the export, when the progress lets events run. True means
        // that the end has to wait until the export has finished or been cancelled.
        QTimer::singleShot(0, [&] { asked = form->EndRequested("SIGTERM"); });
        dialog.answer = path;
        ::testing::internal::CaptureStderr();
        // The end that was put off follows once the export is settled, and it reaches the test as
        // an exception out of the click.
        EXPECT_THROW(form->ExportBlock_Click(), TestSupport::ProgramEnded);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(asked);  // the end waited for the export
        EXPECT_THAT(err, HasSubstr("nulbase: SIGTERM: " + std::string(c.says) + " \"" +
                                   path.toStdString() + "\""));
        if (c.finished) {
            EXPECT_THAT(err, HasSubstr("was finished"));
            // The finished file is whole: 100000 rows and the heading.
            EXPECT_EQ(ExportTest::ReadCsv(ReadText(path))->size(), 100001u);
            EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("signal.json"))));
        } else {
            EXPECT_THAT(err, HasSubstr("was cancelled; nothing was written"));
            EXPECT_TRUE(QDir(folder.path()).isEmpty());
        }
        // The window is removed before the next Start replaces the driver.
        form.reset();
    }
}

// Without an export in the way the program ends at once; a recording then stops as Stop does,
// its sidecar naming the signal, and standard error says what the file holds.
TEST_F(GettingDataOut, ASignalStopsARecordingAsStopDoes) {
    Start();
    dialog.answer = Path("signal.csv");
    form->RecordToCsv_Toggled(true);
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    // False means that nothing has to be waited for. The signal's name is kept for the release
    // that follows, which puts it into the sidecar and on standard error.
    EXPECT_FALSE(form->EndRequested("SIGINT"));
    ::testing::internal::CaptureStderr();
    form->ReleaseOnEnd();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(form->Recording());
    EXPECT_THAT(ReadText(Path("signal.json")),
                HasSubstr("\"stop_reason\": \"the program ended on SIGINT\""));
    EXPECT_EQ(err, "nulbase: SIGINT: recording to \"" + Path("signal.csv").toStdString() +
                       "\" stopped with 1 blocks recorded, 0 not recorded\n");
}

// While blocks arrive the recording's sidecar is at most a second behind; when they stop
// coming it catches up a second later, the recording still running.
TEST_F(GettingDataOut, TheRecordingsSidecarCatchesUpWithinASecond) {
    Start();
    Type(form->Text2, "100");
    Type(form->Text1, "10000");
    form->Text1_LostFocus();
    dialog.answer = Path("current.csv");
    form->RecordToCsv_Toggled(true);
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // Reads the file afresh on each call, so it shows what is on disk and not what the window
    // knows.
    const auto recorded = [&] {
        return nlohmann::json::parse(ReadText(Path("current.json")))["recording"]["blocks_recorded"]
            .get<int>();
    };
    // 10 ms blocks for half a second: the sidecar counts the first block only.
    for (int i = 0; i < 500; ++i) {
        pump.AdvanceBy(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(recorded(), 1);
    form->Check1->setCheckState(Qt::Unchecked);
    // This also runs the simulated time on to the late write of the sidecar, though no further
    // block arrives to cause it.
    pump.RunUntilIdle();
    ASSERT_TRUE(form->Recording());
    const auto j = nlohmann::json::parse(ReadText(Path("current.json")));
    EXPECT_EQ(j["recording"]["state"], "recording");
    // Half a second has room for at most 50 blocks of 10 ms; asking for more than 30 leaves time
    // for the gaps between the re-runs.
    EXPECT_GT(j["recording"]["blocks_recorded"].get<int>(), 30);
    // The sidecar says how far the CSV holds whole blocks. Once it has caught up, that covers
    // every recorded block and the whole length of the file.
    EXPECT_EQ(j["recording"]["blocks_recorded"], j["recording"]["whole_blocks"]);
    EXPECT_EQ(j["recording"]["whole_csv_bytes"].get<std::uintmax_t>(),
              std::filesystem::file_size(Path("current.csv").toStdString()));
    form->RecordToCsv_Toggled(false);
}

}  // namespace
