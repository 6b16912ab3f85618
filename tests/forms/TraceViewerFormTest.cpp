// The trace viewer from the acquisition window: opened from both context menus and Ctrl+G,
// one instance, following each block on the simulated board while open, nothing while
// closed, a file opened in it as --open does, and closed with the acquisition window.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <span>
#include <vector>

#include "export/CsvExport.h"
#include "export/Sidecar.h"
#include "library/ChannelStatistics.h"
#include "tests/export/ExportFixture.h"
#include "tests/forms/FormFixture.h"
#include "viewer/TraceFile.h"
#include "viewer/TracePlot.h"
#include "viewer/TraceViewerWindow.h"

using namespace FormTest;
using TestSupport::ProgramEnded;
using TraceViewer::TraceViewerWindow;

namespace {

struct TraceViewerFormTest : FormFixture {
    static void ChooseFromMenuOf(QWidget* w) {
        EXPECT_TRUE(ChooseFromContextMenu(w, QStringLiteral("Trace Viewer\u2026")));
    }
};

}  // namespace

TEST_F(TraceViewerFormTest, OpensOnceFromTheScopeTheListAndCtrlT) {
    Start();
    ASSERT_TRUE(ShowActive(*form));
    const std::pair<const char*, std::function<void()>> opens[] = {
        {"scope's menu", [&] { ChooseFromMenuOf(form->pictureCRT); }},
        {"list's menu", [&] { ChooseFromMenuOf(form->List2->viewport()); }},
        {"Ctrl+G",
         [&] {
             form->windowHandle()->requestActivate();
             ASSERT_TRUE(QTest::qWaitForWindowActive(form->windowHandle()));
             QTest::keyClick(form->windowHandle(), Qt::Key_G, Qt::ControlModifier);
         }},
    };
    for (const auto& [how, open] : opens) {
        SCOPED_TRACE(how);
        EXPECT_EQ(form->ViewerWindow(), nullptr);
        open();
        TraceViewerWindow* first = form->ViewerWindow();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->parentWidget(), nullptr);
        EXPECT_EQ(first->windowTitle(), "Trace Viewer");
        // Placed as the other tool windows: wholly on the screen, however small it is.
        EXPECT_TRUE(first->screen()->availableGeometry().contains(first->frameGeometry()))
            << first->frameGeometry().width() << "x" << first->frameGeometry().height();
        first->plotTraces->ZoomTime(2.0);
        form->mnuTraceViewer_Click();
        EXPECT_EQ(form->ViewerWindow(), first);
        const QPointer<TraceViewerWindow> old(first);
        first->close();
        RunDeferredDeletes();
        EXPECT_TRUE(old.isNull());
    }
    EXPECT_EQ(form->MenuAction(QStringLiteral("traceViewer"))->shortcut(),
              QKeySequence(Qt::CTRL | Qt::Key_G));
}

// The default list on the simulated board: channel 0, a 1 kHz sine of 5 V amplitude, 5000
// samples at 100,000 per second (10^7 / 100 tics).
TEST_F(TraceViewerFormTest, FollowsEachBlockWhileOpenAndCopiesNothingWhileClosed) {
    Start();
    form->mnuTraceViewer_Click();
    TraceViewerWindow* w = form->ViewerWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Shown(), nullptr);
    EXPECT_EQ(w->lblSource->text(), "No block acquired yet.");
    Acquire();
    ASSERT_NE(w->Shown(), nullptr);
    EXPECT_EQ(w->Shown()->samples, 5000);
    EXPECT_EQ(w->Shown()->rate, 100000.0);
    EXPECT_TRUE(w->Shown()->rateKnown);
    ASSERT_EQ(w->Shown()->entries.size(), 1u);
    EXPECT_EQ(w->tblEntries->item(0, TraceViewerWindow::EntryColumn)->text(),
              "ch0 single-ended +/-10 V");
    // The statistics are the acquisition window's own over the same block.
    const auto stats = VantrelLibrary::AllChannelStatistics(form->VoltsData, 5000);
    EXPECT_EQ(w->Shown()->stats[0], stats[0]);
    EXPECT_NEAR(w->Shown()->stats[0].PeakToPeak, 10.0, 0.05);

    // A second entry, a second block: the viewer shows both.
    AddEntry("2", "0", "-1");
    Acquire();
    ASSERT_EQ(w->Shown()->entries.size(), 2u);
    EXPECT_EQ(w->tblEntries->rowCount(), 2);

    // Closed, it costs nothing: no window, no copy on the next block.
    w->close();
    RunDeferredDeletes();
    EXPECT_EQ(form->ViewerWindow(), nullptr);
    Acquire();
    EXPECT_EQ(form->ViewerWindow(), nullptr);
}

std::vector<double> ValuesOf(std::span<const double> v) {
    return {v.begin(), v.end()};
}

// The viewer draws the scope's block where it lies, never a copy of it, and leaves it as it
// was. Held while the next block comes (Follow off), it keeps its block unchanged: the window
// converts the new one into arrays of its own, through a list edit too.
TEST_F(TraceViewerFormTest, SharesTheShownBlockAndKeepsItWhenTheNextComes) {
    Start();
    form->mnuTraceViewer_Click();
    TraceViewerWindow* w = form->ViewerWindow();
    ASSERT_NE(w, nullptr);
    Acquire();
    ASSERT_NE(w->Shown(), nullptr);
    EXPECT_EQ(w->Shown()->volts.Data().data(), form->VoltsData.Data().data());
    const std::vector<double> acquired = ValuesOf(form->VoltsData.Data());
    w->plotTraces->ZoomTime(3.0);
    w->chkCursors->click();
    w->plotTraces->RenderTraces();
    w->plotTraces->ShowWhole();
    w->plotTraces->RenderTraces();
    EXPECT_EQ(ValuesOf(form->VoltsData.Data()), acquired);
    // Following, the next block is shared in its turn.
    Acquire();
    EXPECT_EQ(w->Shown()->volts.Data().data(), form->VoltsData.Data().data());

    w->chkFollow->click();
    ASSERT_FALSE(w->Following());
    const double* held = w->Shown()->volts.Data().data();
    const std::vector<double> kept = ValuesOf(w->Shown()->volts.Data());
    const auto stats = w->Shown()->stats;
    Acquire();
    EXPECT_NE(form->VoltsData.Data().data(), held);
    EXPECT_EQ(w->Shown()->volts.Data().data(), held);
    EXPECT_EQ(ValuesOf(w->Shown()->volts.Data()), kept);
    EXPECT_EQ(w->Shown()->stats, stats);
    // The window's own list is of its new block.
    EXPECT_EQ(form->Shown().voltsStatistics,
              VantrelLibrary::AllChannelStatistics(form->VoltsData, 5000));
    AddEntry("2", "0", "-1");
    Acquire();
    ASSERT_EQ(form->VoltsData.Channels(), 2);
    EXPECT_EQ(w->Shown()->volts.Data().data(), held);
    EXPECT_EQ(ValuesOf(w->Shown()->volts.Data()), kept);
    w->plotTraces->RenderTraces();
    EXPECT_EQ(w->CursorText().isEmpty(), false);

    // Following again, the scope's block comes in place of the held one.
    w->chkFollow->click();
    ASSERT_EQ(w->Shown()->entries.size(), 2u);
    EXPECT_EQ(w->Shown()->volts.Data().data(), form->VoltsData.Data().data());
    EXPECT_EQ(w->Shown()->stats, VantrelLibrary::AllChannelStatistics(form->VoltsData, 5000));
}

// With counts in the list its statistics are not the volts': the viewer's are still of the
// volts, as the list would give them with Volts ticked.
TEST_F(TraceViewerFormTest, WithCountsListedTheViewersStatisticsAreOfTheVolts) {
    Start();
    form->Option4_Click();
    form->mnuTraceViewer_Click();
    TraceViewerWindow* w = form->ViewerWindow();
    Acquire();
    ASSERT_NE(w->Shown(), nullptr);
    EXPECT_TRUE(form->Shown().voltsStatistics.empty());
    const auto volts = VantrelLibrary::AllChannelStatistics(form->VoltsData, 5000);
    EXPECT_EQ(w->Shown()->stats, volts);
    EXPECT_NE(w->Shown()->stats[0],
              VantrelLibrary::AllChannelStatistics(form->CountsData, 5000)[0]);
    EXPECT_NEAR(w->Shown()->stats[0].PeakToPeak, 10.0, 0.05);
}

// An export of the shown block runs while the next block comes and the viewer, which held the
// block, is closed: the block lives on for the export, which writes it whole.
TEST_F(TraceViewerFormTest, AnExportOutlivesTheViewersHoldOnItsBlock) {
    Start();
    ExportTest::TempFolder dir;
    form->mnuTraceViewer_Click();
    QPointer<TraceViewerWindow> w(form->ViewerWindow());
    // A block of megabytes, whose storage goes back to the system once freed.
    Type(form->Text2, "300000");
    Type(form->Text1, "1000000");
    form->Text1_LostFocus();
    Acquire();
    ASSERT_EQ(form->VoltsData.Samples(), 300000);
    w->chkFollow->click();
    const std::vector<double> block = ValuesOf(form->VoltsData.Data());
    form->cmdAcquire_Click();
    pump.ProcessPending();
    ExportTakesTwoSeconds();
    bool delivered = false;
    QTimer::singleShot(0, [&] {
        pump.RunUntilIdle();
        w->close();
        RunDeferredDeletes();
        delivered = true;
    });
    const std::string csv = dir / "under.csv";
    dialog.answer = QString::fromStdString(csv);
    form->ExportBlock_Click();
    ASSERT_TRUE(delivered);
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(events->buffers, 2);
    TraceViewer::TraceFile file;
    ASSERT_EQ(file.Open(csv).outcome, TraceViewer::ReadOutcome::Read);
    const TraceViewer::BlockRead read = file.ReadBlock(0);
    ASSERT_EQ(read.outcome, TraceViewer::ReadOutcome::Read);
    EXPECT_EQ(ValuesOf(read.block.volts.Data()), block);
}

TEST_F(TraceViewerFormTest, OpensAFileAsTheOpenOptionDoes) {
    Start();
    ExportTest::TempFolder dir;
    const std::string csv = dir / "block.csv";
    ExportTest::Block b(1, 3);
    b.V(0, 0) = 1.0;
    b.V(0, 1) = 2.0;
    b.V(0, 2) = 4.0;
    ASSERT_EQ(
        DataExport::ExportBlockCsv(csv, ExportTest::Description({7}, 100, 3), b.View()).outcome,
        DataExport::ExportOutcome::Written);
    ASSERT_TRUE(form->OpenInViewer(QString::fromStdString(csv)));
    TraceViewerWindow* w = form->ViewerWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->Following());
    ASSERT_NE(w->Shown(), nullptr);
    EXPECT_EQ(w->Shown()->volts(0, 2), 4.0);
    // A block acquired now leaves the file's block in view, until Follow is ticked.
    Acquire();
    EXPECT_EQ(w->Shown()->samples, 3);
    w->chkFollow->click();
    EXPECT_EQ(w->Shown()->samples, 5000);
    EXPECT_EQ(w->File(), nullptr);
}

TEST_F(TraceViewerFormTest, ClosesWithTheAcquisitionWindow) {
    Start();
    form->mnuTraceViewer_Click();
    QPointer<TraceViewerWindow> w(form->ViewerWindow());
    ASSERT_TRUE(w);
    EXPECT_THROW(form->cmdExit_Click(), ProgramEnded);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
    form.reset();
    EXPECT_TRUE(w.isNull());
}

// A recording's own files are not saved over with a picture, as with every other save; once
// it has stopped, they may be.
TEST_F(TraceViewerFormTest, APictureIsNotSavedOverTheRecordingsFiles) {
    Start();
    ExportTest::TempFolder dir;
    const std::string csv = dir / "run.csv";
    dialog.answer = QString::fromStdString(csv);
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();
    ASSERT_TRUE(form->Recording());
    Acquire();
    form->mnuTraceViewer_Click();
    TraceViewerWindow* w = form->ViewerWindow();
    ASSERT_NE(w, nullptr);
    std::vector<QString> said;
    w->SetMessageSink([&](const QString& m) { said.push_back(m); });
    const std::string before = ExportTest::ReadAll(csv);
    for (const std::string& target : {csv, DataExport::SidecarPath(csv)}) {
        said.clear();
        w->SetFileChooser([&](bool) { return QString::fromStdString(target); });
        w->cmdSavePicture_Click();
        ASSERT_EQ(said.size(), 1u) << target;
        EXPECT_TRUE(said[0].contains("belongs to the recording in progress"))
            << said[0].toStdString();
    }
    EXPECT_EQ(ExportTest::ReadAll(csv), before);
    form->MenuAction(QStringLiteral("recordToCsv"))->trigger();  // off
    said.clear();
    w->SetFileChooser([&](bool) { return QString::fromStdString(dir / "picture.png"); });
    w->cmdSavePicture_Click();
    EXPECT_TRUE(said.empty());
    EXPECT_FALSE(QImage(QString::fromStdString(dir / "picture.png")).isNull());
}
