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
#include <functional>

#include "export/CsvExport.h"
#include "export/Sidecar.h"
#include "library/ChannelStatistics.h"
#include "tests/export/ExportFixture.h"
#include "tests/forms/FormFixture.h"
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
