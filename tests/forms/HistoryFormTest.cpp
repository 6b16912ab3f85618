// The History window: opened from the acquisition window's context menus, it shows a unit's
// stored runs and one measurement over time, and says why when it cannot.
#include <stdlib.h>

#include <gmock/gmock.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThreadPool>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "forms/HistoryForm.h"
#include "forms/TestRunForm.h"
#include "gui/HistoryPlot.h"
#include "results/Queries.h"
#include "results/RunStore.h"
#include "results/Schema.h"
#include "results/Spool.h"
#include "tests/forms/FormFixture.h"
#include "tests/results/ResultsFixture.h"

using namespace FormTest;
using Forms::HistoryForm;

namespace {

// Drives the History window through its own widgets against SQLite files in a temporary folder.
// One group of tests stores sample runs with the results library, presses Show and compares the
// list, status line and plot with what was stored. The other runs a test plan from the acquisition
// window and looks for its record in the database or the spool. Reading and storing happen off the
// window's thread, so a test waits through the event loop between a click and its checks, except
// where the unfinished state itself is tested.
struct HistoryFormTest : FormFixture {
    ResultsTest::TempFolder data;
    std::string url = "sqlite:" + data.Path() + "/nulbase/results.sqlite";

    // Set before a test calls Start(), so that the default database lands in this test's folder;
    // the first test compares `url` with the path the window shows. The 1 overwrites a value left
    // by an earlier test.
    void SetUp() override { ::setenv("XDG_DATA_HOME", data.Path().c_str(), 1); }

    // Three runs of SN7 a day apart, its second failing on step 1 / m1; one run of another unit.
    void StoreRuns() {
        const auto c = TestResults::OpenDatabase(
            TestResults::DefaultDatabase(data.Path() + "/nulbase"), true, "0.1");
        for (int i = 0; i < 3; ++i) {
            auto r = ResultsTest::SampleRecord(
                "run-" + std::to_string(i), "SN7",
                i == 1 ? TestPlans::Outcome::Fail : TestPlans::Outcome::Pass);
            r.start = ResultsTest::At(20 + i, 8);
            // The values for i = 0, 1, 2 are 4.0, 12.0 and 6.0, on days 20, 21 and 22. Only 12.0
            // lies outside the limits of -1 and 10 that the plot test expects.
            r.steps[1].measurements[1].value = i == 1 ? 12.0 : 4.0 + i;
            if (i == 1) {
                r.steps[1].measurements[1].outcome = TestPlans::Outcome::Fail;
            }
            TestResults::StoreRun(*c, r);
        }
        TestResults::StoreRun(*c, ResultsTest::SampleRecord("other", "SN8"));
    }

    // The window reads the database off its thread; its answer comes through the event loop.
    static void Answered(HistoryForm& h) {
        // qWaitFor keeps the event loop running, without which the answer would not be taken in.
        // On a timeout the ASSERT leaves only this helper, and the calling test carries on to its
        // own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h.Reading(); }, 30000));
    }

    // A menu entry that cannot be chosen is recorded as a failure but does not stop here, so the
    // caller has to check the returned pointer.
    HistoryForm* OpenFromMenu() {
        EXPECT_TRUE(
            ChooseFromContextMenu(form->List2->viewport(), QStringLiteral("History\u2026")));
        return form->HistoryWindow();
    }
};

TEST_F(HistoryFormTest, ShowsAUnitsRunsAndAMeasurementOverTimeWithItsLimits) {
    StoreRuns();
    Start();
    ASSERT_TRUE(ShowActive(*form));
    HistoryForm* h = OpenFromMenu();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->isVisible());
    // On the default database.
    EXPECT_EQ(h->txtDatabase->text().toStdString(), url);
    QTest::keyClicks(h->txtSerial, QStringLiteral("SN7"));
    QTest::mouseClick(h->cmdShow, Qt::LeftButton);
    // The click returns at once, saying so; a server away must not freeze the window.
    EXPECT_TRUE(h->Reading());
    EXPECT_EQ(h->lstRuns->topLevelItemCount(), 0);
    EXPECT_EQ(h->lblStatus->text(), QStringLiteral("Reading the database\u2026"));
    Answered(*h);

    ASSERT_EQ(h->lstRuns->topLevelItemCount(), 3);
    auto cell = [&](int row, int column) {
        return h->lstRuns->topLevelItem(row)->text(column).toStdString();
    };
    // Newest first: row 0 is run-2 of day 22, row 1 the failing run-1, row 2 run-0.
    EXPECT_EQ(cell(0, HistoryForm::ColStarted), "2026-12-22 08:00:00");
    EXPECT_EQ(cell(0, HistoryForm::ColOutcome), "PASS");
    EXPECT_EQ(cell(1, HistoryForm::ColOutcome), "FAIL");
    EXPECT_EQ(cell(2, HistoryForm::ColRunId), "run-0");
    EXPECT_EQ(h->lblStatus->text(), QStringLiteral("3 run(s)."));

    ASSERT_EQ(h->cboMeasurement->count(), 6);
    EXPECT_EQ(h->cboMeasurement->itemText(4), QStringLiteral("step 1 / m1"));
    // Choosing an entry can start another read, hence the second wait. The points come oldest
    // first, the reverse of the list: 4.0, 12.0, 6.0.
    h->cboMeasurement->setCurrentIndex(4);
    Answered(*h);
    const auto& points = h->plotHistory->Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].value, 4.0);
    EXPECT_EQ(points[1].value, 12.0);
    EXPECT_FALSE(points[1].passed);
    EXPECT_EQ(points[2].value, 6.0);
    EXPECT_EQ(points[2].lower, -1.0);
    EXPECT_EQ(points[2].upper, 10.0);
    // Oldest on the left; the failing value above the upper limit.
    EXPECT_LT(h->plotHistory->XOf(points[0].time), h->plotHistory->XOf(points[2].time));
    // Widget coordinates grow downwards, so the larger value has the smaller y.
    EXPECT_LT(h->plotHistory->YOf(12.0), h->plotHistory->YOf(10.0));

    // Opening it again raises the same window; it closes with the acquisition window.
    EXPECT_EQ(OpenFromMenu(), h);
    QPointer<HistoryForm> w(h);
    EXPECT_THROW(form->cmdExit_Click(), TestSupport::ProgramEnded);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(HistoryFormTest, SaysWhyWhenItCannotShowRuns) {
    struct Case {
        const char* name;
        QString database;
        QString serial;
        const char* message;
    };
    // StoreRuns is not called in this test, so in the second case `url` names a file that does not
    // exist.
    const Case cases[] = {
        {"no serial", QString::fromStdString(url), {}, "Type the serial"},
        {"no database yet", QString::fromStdString(url), QStringLiteral("SN7"),
         "nothing has been stored yet"},
        {"not a url", QStringLiteral("results.sqlite"), QStringLiteral("SN7"), "use sqlite:PATH"},
        {"password", QStringLiteral("postgresql://a:s3cret@db/r"), QStringLiteral("SN7"),
         "holds a password"},
    };
    for (const Case& k : cases) {
        HistoryForm h(k.database);
        h.txtSerial->setText(k.serial);
        h.cmdShow_Click();
        Answered(h);
        EXPECT_THAT(h.lblStatus->text().toStdString(), ::testing::HasSubstr(k.message)) << k.name;
        // Checked in each case but telling only for the last, whose message must explain the
        // refusal without repeating the password.
        EXPECT_FALSE(h.lblStatus->text().contains(QStringLiteral("s3cret")));
        EXPECT_EQ(h.lstRuns->topLevelItemCount(), 0) << k.name;
        EXPECT_TRUE(h.plotHistory->Points().empty()) << k.name;
    }
}

TEST_F(HistoryFormTest, AnUnknownSerialShowsNoRuns) {
    StoreRuns();
    HistoryForm h(QString::fromStdString(url));
    // The quote and the SQL after it must be compared as plain text. The search for SN7 that
    // follows still finds three runs, which shows that the table was left alone.
    h.txtSerial->setText(QStringLiteral("SN7'; DROP TABLE runs; --"));
    h.cmdShow_Click();
    Answered(h);
    EXPECT_EQ(h.lstRuns->topLevelItemCount(), 0);
    EXPECT_EQ(h.lblStatus->text(), QStringLiteral("No runs of this serial."));
    h.txtSerial->setText(QStringLiteral("SN7"));
    h.cmdShow_Click();
    Answered(h);
    EXPECT_EQ(h.lstRuns->topLevelItemCount(), 3);
}

TEST_F(HistoryFormTest, AWindowClosedWhileReadingDropsTheAnswer) {
    StoreRuns();
    // On the heap because closing the window deletes it; a local object would be destroyed twice.
    auto* h = new HistoryForm(QString::fromStdString(url));
    QPointer<HistoryForm> w(h);
    h->show();
    h->txtSerial->setText(QStringLiteral("SN7"));
    h->cmdShow_Click();
    EXPECT_TRUE(h->Reading());
    h->close();  // deletes itself
    // Deferred deletion normally waits for control to return to the event loop, so it is carried
    // out by hand. Only that kind of event is sent; others stay queued for processEvents() below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    // The read finishes on the pool with nobody to take its answer.
    QThreadPool::globalInstance()->waitForDone();
    // With the pool already idle, an answer that was posted is delivered here, where touching the
    // deleted window would show.
    QCoreApplication::processEvents();
}

// Run Test Plan... in the window stores its record where the program says, and says why when
// the database cannot take it.
struct WindowRunsTest : HistoryFormTest {
    std::string PlanFile() {
        const std::string path = data.Path() + "/dc.toml";
        std::ofstream(path) << R"(name = "dc"
[[step]]
name = "take"
kind = "acquire"
entries = [ 3 ]
samples = 100
rate = 1000
  [[step.measure]]
  name = "is -5 V"
  kind = "average"
  nominal = -5
  tolerance = 0.01
)";
        return path;
    }
    void RunPlan(const char* serial) {
        dialog.answer = QString::fromStdString(PlanFile());
        form->mnuRunTestPlan_Click();
        ASSERT_NE(form->TestRunWindow(), nullptr);
        form->TestRunWindow()->txtSerial->setText(QString::fromLatin1(serial));
        // The wait below ends at once if no store is under way, so it relies on this click having
        // run the plan and begun storing before it returns.
        form->TestRunWindow()->cmdStart_Click();
        // The record is stored off the window's thread; what it says comes through the loop.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->StoringTestRecord(); }, 30000));
    }
};

TEST_F(WindowRunsTest, ARunFromTheWindowIsStoredAndShownInTheHistory) {
    Start();
    const auto database = TestResults::DefaultDatabase(data.Path() + "/nulbase");
    // Must come before the run: without this call nothing is stored, as the last test checks. The
    // second argument is the folder whose `spool` subfolder takes a record the database cannot.
    form->SetResultsDatabase(database, data.Path() + "/nulbase");
    RunPlan("SN-W1");
    ASSERT_TRUE(form->LastTestRecord());
    EXPECT_TRUE(host.messages.empty());
    HistoryForm h(QString::fromStdString(database.Shown()));
    h.txtSerial->setText(QStringLiteral("SN-W1"));
    h.cmdShow_Click();
    Answered(h);
    ASSERT_EQ(h.lstRuns->topLevelItemCount(), 1);
    EXPECT_EQ(h.lstRuns->topLevelItem(0)->text(HistoryForm::ColRunId).toStdString(),
              form->LastTestRecord()->runId);
    EXPECT_EQ(h.lstRuns->topLevelItem(0)->text(HistoryForm::ColPlan), QStringLiteral("dc"));
}

TEST_F(WindowRunsTest, ADatabaseAwaySpoolsTheRunAndSaysSo) {
    Start();
    const std::string away = "sqlite:" + data.Path() + "/not-there/results.sqlite";
    form->SetResultsDatabase(ResultsTest::Parsed(away), data.Path() + "/nulbase");
    RunPlan("SN-W2");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_THAT(host.messages[0].text, ::testing::HasSubstr(away));
    EXPECT_THAT(host.messages[0].text, ::testing::HasSubstr("nulbase results sync"));
    EXPECT_EQ(TestResults::SpoolFiles(data.Path() + "/nulbase/spool").size(), 1u);
}

TEST_F(WindowRunsTest, TheProgramEndsOnlyOnceTheLastRecordIsIn) {
    Start();
    const auto database = TestResults::DefaultDatabase(data.Path() + "/nulbase");
    form->SetResultsDatabase(database, data.Path() + "/nulbase");
    dialog.answer = QString::fromStdString(PlanFile());
    form->mnuRunTestPlan_Click();
    ASSERT_NE(form->TestRunWindow(), nullptr);
    form->TestRunWindow()->txtSerial->setText(QStringLiteral("SN-W4"));
    // RunPlan is not used because it would wait for the store to finish. Here cmdExit_Click has to
    // do that waiting, or the list below could be empty.
    form->TestRunWindow()->cmdStart_Click();
    // Ending at once, before the loop has heard the store finish.
    EXPECT_THROW(form->cmdExit_Click(), TestSupport::ProgramEnded);
    const auto c = TestResults::OpenDatabase(database, false, "0.1");
    TestResults::RunFilter filter;
    filter.serial = "SN-W4";
    EXPECT_EQ(TestResults::ListRuns(*c, filter).size(), 1u);
}

TEST_F(WindowRunsTest, NothingIsStoredUntilTheProgramSaysWhere) {
    Start();
    RunPlan("SN-W3");
    ASSERT_TRUE(form->LastTestRecord());
    // Checking the whole folder covers the database and the spool alike.
    EXPECT_FALSE(std::filesystem::exists(data.Path() + "/nulbase"));
}

}  // namespace
