// Test plans and settings files in the acquisition window: Run Test Plan... shows each
// measurement with its word (and a colour beside it), Cancel stops the board, the window's own
// settings come back; Load Settings... fills the window from a sidecar, Save Settings... writes
// one; bad files are refused naming the field, the window keeping its settings.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "forms/TestRunForm.h"
#include "plans/SettingsFile.h"
#include "tests/forms/FormFixture.h"

namespace {

using FormTest::FormFixture;

// Each test starts the acquisition window, sets dialog.answer as the file dialog's reply, and
// calls a menu or button handler directly. Plans and settings travel through real files in a
// temporary directory that goes away with the test. A plan run is driven from the window OpenPlan
// returns, and its results are read from that window and from the form's last record. Loaded
// settings are checked in the form's controls and the session, and refusals in host.messages.
struct TestPlanWindow : FormFixture {
    QTemporaryDir dir;

    // The file closes when f goes out of scope, so its bytes are written before a caller hands the
    // path on.
    QString Write(const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    }

    // Input 3 reads -5 V: one measurement passes, one fails.
    QString DcPlan(int samples = 100) {
        // At a rate of 1000 the default 100 samples take 0.1 s, while 100000 take 100 s, long
        // enough to be cancelled.
        return Write(QStringLiteral("dc.toml"), QStringLiteral(R"(name = "dc"
[[step]]
name = "take"
kind = "acquire"
entries = [ 3 ]
samples = %1
rate = 1000
zero_correction = true
  [[step.measure]]
  name = "is -5 V"
  kind = "average"
  nominal = -5
  tolerance = 0.001
  [[step.measure]]
  name = "is 5 V"
  kind = "average"
  nominal = 5
  tolerance = 0.001
)")
                                                    .arg(samples)
                                                    .toUtf8());
    }

    // Only for plans that load: the result is a reference to the run window, so the test of a
    // refused plan calls the menu handler itself.
    Forms::TestRunForm& OpenPlan(const QString& path) {
        dialog.answer = path;
        form->mnuRunTestPlan_Click();
        EXPECT_NE(form->TestRunWindow(), nullptr);
        return *form->TestRunWindow();
    }
};

TEST_F(TestPlanWindow, EachMeasurementShowsItsWordAndTheOutcomeAtTheEnd) {
    Start();
    Forms::TestRunForm& run = OpenPlan(DcPlan());
    // Entered before Start, so that the record of this run carries it.
    run.txtSerial->setText(QStringLiteral("SN-7"));
    // Start returns only when the run is over, so the results can be read straight after it.
    run.cmdStart_Click();
    // Asserted, because item() gives null for a row that is not there.
    ASSERT_EQ(run.lstResults->count(), 2);
    const QListWidgetItem* pass = run.lstResults->item(0);
    const QListWidgetItem* fail = run.lstResults->item(1);
    // The word first, where a long line cannot hide it.
    EXPECT_TRUE(pass->text().startsWith(QStringLiteral("PASS  take / is -5 V: -4.99")))
        << pass->text().toStdString();
    // The limits are nominal minus and plus tolerance: -5 - 0.001 = -5.001 and -5 + 0.001 =
    // -4.999.
    EXPECT_TRUE(pass->text().endsWith(QStringLiteral("(limits -5.001 to -4.999 V)")))
        << pass->text().toStdString();
    EXPECT_TRUE(fail->text().startsWith(QStringLiteral("FAIL  take / is 5 V: -4.99")))
        << fail->text().toStdString();
    EXPECT_TRUE(fail->text().endsWith(QStringLiteral("(limits 4.999 to 5.001 V)")))
        << fail->text().toStdString();
    // The colour repeats the word, and differs between them.
    EXPECT_NE(pass->foreground().color(), fail->foreground().color());
    // One failed measurement fails the whole run, though the other passed.
    EXPECT_EQ(run.lblOutcome->text(), QStringLiteral("Outcome: FAIL"));
    ASSERT_TRUE(form->LastTestRecord().has_value());
    EXPECT_EQ(form->LastTestRecord()->serial, "SN-7");
    // A SHA-256 is 32 bytes, which makes 64 hex digits.
    EXPECT_EQ(form->LastTestRecord()->planSha256.size(), 64u);
    EXPECT_TRUE(run.cmdSave->isEnabled());

    // The save handler takes its path from the same dialog, whose answer would otherwise still
    // name the plan.
    dialog.answer = dir.filePath(QStringLiteral("record.json"));
    run.cmdSave_Click();
    QFile saved(dir.filePath(QStringLiteral("record.json")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll().contains("\"outcome\": \"FAIL\""));
}

TEST_F(TestPlanWindow, TheWindowsOwnSettingsComeBack) {
    Start();
    OpenPlan(DcPlan()).cmdStart_Click();
    // The plan differs from the window in rate, sample count and channel, so a setting left over
    // from the run shows in one of these three checks.
    EXPECT_EQ(form->Text1->text(), QStringLiteral("100000"));
    EXPECT_EQ(form->Text2->text(), QStringLiteral("5000"));
    EXPECT_EQ(ListItems(form->List1), std::vector<std::string>{"0, 0, -1"});
    EXPECT_TRUE(form->cmdAcquire->isEnabled());
    // The next Acquire takes the window's block (channel 0's 5 V sine), not the plan's.
    Acquire();
    EXPECT_EQ(Status(), "Stopped");
    ASSERT_EQ(form->List2->count(), 1);
    // The plan's block would have left 100 samples here.
    EXPECT_EQ(form->VoltsData.Samples(), 5000);
    // A 5 V sine has an RMS of 5 / sqrt(2) = 3.5355 V; the leading space keeps a value such as
    // 13.53 from matching.
    EXPECT_TRUE(form->List2->item(0)->text().contains(QStringLiteral(" 3.53")))
        << form->List2->item(0)->text().toStdString();
}

TEST_F(TestPlanWindow, CancelStopsTheBoardCleanly) {
    Start();
    // 100 s of block: Cancel comes one second in.
    Forms::TestRunForm& run = OpenPlan(DcPlan(100000));
    // Queued before Start, which keeps control until the run ends; the pump delivers the click
    // while the run is waiting.
    pump.PostAfter(std::chrono::seconds(1), [&run] { run.cmdCancel_Click(); });
    run.cmdStart_Click();
    ASSERT_TRUE(form->LastTestRecord().has_value());
    // A cancelled run still leaves a record, and its outcome is Error rather than Fail.
    EXPECT_EQ(form->LastTestRecord()->outcome, TestPlans::Outcome::Error);
    EXPECT_TRUE(run.lblOutcome->text().startsWith(QStringLiteral("Outcome: ERROR")))
        << run.lblOutcome->text().toStdString();
    // By the pump's clock the run ended early; the full block would have taken it to 100 s.
    EXPECT_LT(pump.Now(), std::chrono::seconds(10));
    // The board is free: the window's Acquire runs, not refused as busy.
    Acquire();
    EXPECT_EQ(Status(), "Stopped");
}

TEST_F(TestPlanWindow, ABadPlanIsRefusedWithItsPlace) {
    Start();
    // The unknown key opens the second line, hence 2:1 in the message.
    dialog.answer = Write(QStringLiteral("bad.toml"), "name = \"x\"\nspeed = 1\n");
    form->mnuRunTestPlan_Click();
    EXPECT_EQ(form->TestRunWindow(), nullptr);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_NE(host.messages.back().text.find("bad.toml:2:1: unknown key \"speed\""),
              std::string::npos)
        << host.messages.back().text;
}

TEST_F(TestPlanWindow, LoadSettingsFillsTheWindow) {
    Start();
    // Rate, sample count and entries differ from those the window starts with (100000, 5000 and
    // "0, 0, -1"), so a field that was not loaded shows.
    DataExport::AcquisitionDescription d;
    d.entries = {{3, 0, -1.0f, 0}, {14, 3, 2.0f, 5}};
    d.requestedRate = 2500.0f;
    d.samplesPerChannel = 123;
    d.transfer = "interrupt";
    d.externalTrigger = true;
    d.triggerPolarity = 1;
    d.zeroCorrection = true;
    std::string reason;
    const QString path = dir.filePath(QStringLiteral("s.json"));
    ASSERT_TRUE(TestPlans::WriteSettingsFile(path.toStdString(), d, reason)) << reason;
    dialog.answer = path;
    form->mnuLoadSettings_Click();
    // gtest evaluates the streamed text only on failure, when there is a first message to read.
    EXPECT_TRUE(host.messages.empty()) << host.messages.front().text;
    EXPECT_EQ(form->Text1->text(), QStringLiteral("2500"));
    EXPECT_EQ(form->Text2->text(), QStringLiteral("123"));
    // The fourth number of each entry, 0 and 5 here, does not appear in its list line.
    EXPECT_EQ(ListItems(form->List1), (std::vector<std::string>{"3, 0, -1", "14, 3, 2"}));
    EXPECT_TRUE(form->Option2->isChecked());
    EXPECT_EQ(form->Check2->checkState(), Qt::Checked);
    EXPECT_EQ(form->Check3->checkState(), Qt::Checked);
    EXPECT_EQ(form->Check4->checkState(), Qt::Unchecked);
    EXPECT_EQ(form->Nulbase->checkState(), Qt::Checked);
    // Loading sets the session as well as the controls, with no Acquire in between.
    EXPECT_EQ(session.Frequency, 2500.0f);
    EXPECT_EQ(session.TransferChoice, 1);

    // Saved again, the window's settings read back as they were loaded.
    dialog.answer = dir.filePath(QStringLiteral("again.json"));
    // Saved under a second name, so the read below cannot be met by the file loaded above.
    form->mnuSaveSettings_Click();
    const TestPlans::SettingsRead again =
        TestPlans::ReadSettingsFile(dir.filePath(QStringLiteral("again.json")).toStdString());
    ASSERT_TRUE(again.request.has_value()) << again.error;
    EXPECT_EQ(again.request->ChannelList, (std::vector<std::int16_t>{3, 14}));
    EXPECT_EQ(again.request->Samples, 123);
    EXPECT_TRUE(again.request->ExternalTrigger);
}

TEST_F(TestPlanWindow, ABadSettingsFileIsRefusedNamingTheField) {
    Start();
    dialog.answer = Write(QStringLiteral("bad.json"),
                          R"({"entries": [{"channel": 0, "gain": -1}], "requested_rate_Hz": 10,
                              "samples_per_channel": -4})");
    form->mnuLoadSettings_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("field \"samples_per_channel\""), std::string::npos)
        << host.messages[0].text;
    // The file is refused as a whole: the count stays at the starting 5000 instead of becoming -4.
    EXPECT_EQ(form->Text2->text(), QStringLiteral("5000"));
    EXPECT_EQ(ListItems(form->List1), std::vector<std::string>{"0, 0, -1"});
}

}  // namespace
