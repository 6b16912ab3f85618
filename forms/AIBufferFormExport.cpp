// Getting data out and reading the scope: the CSV export of the shown block, recording of
// continuous runs, the scope's picture, the pointer readout and the rate and statistics
// tooltips. None of it changes what the window's controls show or do.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolTip>
#include <cmath>
#include <iostream>

#include "component/MessageText.h"
#include "export/BlockRecorder.h"
#include "export/CsvExport.h"
#include "forms/AIBufferForm.h"
#include "forms/AcquisitionMenus.h"
#include "forms/PictureFile.h"
#include "forms/ScopeReadout.h"
#include "gui/ExportProgress.h"
#include "gui/FormStyle.h"
#include "gui/PictureBox.h"
#include "gui/SaveFileDialog.h"
#include "gui/ScopePlot.h"
#include "library/NumberText.h"
#include "plans/SettingsFile.h"
#include "qtcore/RangeText.h"
#include "qtcore/SaveNames.h"

#ifndef NULBASE_VERSION
// Used when the build defines no version; DescribeRun passes it into the run's description.
#define NULBASE_VERSION "unknown"
#endif

namespace Forms {

using VantrelLibrary::PlainNumberText;

namespace {
const QString kRecordingSuffix = QStringLiteral(" \u2014 recording");
// In parts per million. A smaller difference between requested and actual rate is left out of the
// rate tooltip.
constexpr double kRateToleranceppm = 1.0;
// The statistics' RMS is taken about the average, which an operator reading "RMS" of a DC
// level does not expect.
const QString kRmsNote = QStringLiteral(
    "RMS is that of the variation about the average (the standard deviation), not of the "
    "raw values: a steady level reads 0 however far from zero it is.");

// Lost, or delivered whole but left out of the file.
std::int64_t BlocksNotRecorded(const DataExport::RecordingState& state) {
    return state.lostTotal + static_cast<std::int64_t>(state.notRecorded.size());
}

// A partially checked box counts as not checked.
bool Checked(const QCheckBox* box) {
    return box->checkState() == Qt::Checked;
}

}  // namespace

// Needs the controls and the final window title in place, since it stores the title and attaches
// to the scope and the list. Record to CSV is the one entry with its flag set to true, and its
// handler is the one that uses the bool it is given.
void AIBufferForm::BuildMenus() {
    // Stored before a recording can add its suffix, so that ShowRecordingState can put the plain
    // title back.
    baseTitle_ = windowTitle();
    // One row per entry; the scope's and the list's menus and the shortcuts follow the table.
    const std::vector<MenuEntry> entries = {
        {QStringLiteral("exportBlockCsv"), QStringLiteral("Export Block as CSV\u2026"),
         MenuPlace::Both, QKeySequence(Qt::CTRL | Qt::Key_E), false,
         [this](bool) { ExportBlock_Click(); }},
        {QStringLiteral("recordToCsv"), QStringLiteral("Record to CSV\u2026"), MenuPlace::Both,
         QKeySequence(Qt::CTRL | Qt::Key_R), true, [this](bool on) { RecordToCsv_Toggled(on); }},
        {QStringLiteral("saveScopePicture"), QStringLiteral("Save Scope Picture\u2026"),
         MenuPlace::Scope, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), false,
         [this](bool) { SaveScopePicture_Click(); }},
        {QStringLiteral("copyScopePicture"), QStringLiteral("Copy Scope Picture"), MenuPlace::Scope,
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), false,
         [this](bool) { CopyScopePicture_Click(); }},
        {QStringLiteral("spectrum"), QStringLiteral("Spectrum\u2026"), MenuPlace::Both,
         QKeySequence(Qt::CTRL | Qt::Key_F), false, [this](bool) { mnuSpectrum_Click(); }},
        {QStringLiteral("traceViewer"), QStringLiteral("Trace Viewer\u2026"), MenuPlace::Both,
         QKeySequence(Qt::CTRL | Qt::Key_G), false, [this](bool) { mnuTraceViewer_Click(); }},
        {QStringLiteral("loadSettings"), QStringLiteral("Load Settings\u2026"), MenuPlace::Both,
         QKeySequence(Qt::CTRL | Qt::Key_O), false, [this](bool) { mnuLoadSettings_Click(); }},
        {QStringLiteral("saveSettings"),
         QStringLiteral("Save Settings\u2026"),
         MenuPlace::Both,
         {},
         false,
         [this](bool) { mnuSaveSettings_Click(); }},
        {QStringLiteral("runTestPlan"), QStringLiteral("Run Test Plan\u2026"), MenuPlace::Both,
         QKeySequence(Qt::CTRL | Qt::Key_T), false, [this](bool) { mnuRunTestPlan_Click(); }},
        {QStringLiteral("history"),
         QStringLiteral("History\u2026"),
         MenuPlace::Both,
         {},
         false,
         [this](bool) { mnuHistory_Click(); }},
    };
    // ContextMenu and MenuAction use menus_ without a null check, so neither may be called before
    // this line has run.
    menus_ = new AcquisitionMenus(*this, *pictureCRT, *List2, entries);
    Label4->setToolTip(kRmsNote);
    // This tip covers the list as a whole; SetStatisticsToolTips later gives the single rows their
    // own, ending in the same note.
    List2->setToolTip(kRmsNote);
    // The readout follows the pointer only while it is over the scope.
    pictureCRT->setMouseTracking(true);
    // Sends the scope's events through this form's event filter first. Mouse tracking, set above,
    // makes moves arrive with no button held.
    pictureCRT->installEventFilter(this);
}

QMenu* AIBufferForm::ContextMenu(MenuPlace place) {
    return menus_->MenuFor(place, this);
}

QAction* AIBufferForm::MenuAction(const QString& name) const {
    return menus_->Action(name);
}

// Records what the run was asked to do, from the window's request and the driver control's
// properties. TakeShownBlock and RecordBlock both copy runDescription_, so it must describe the
// current run before a block is handled.
void AIBufferForm::DescribeRun() {
    DataExport::AcquisitionDescription d = TestPlans::DescribeRequest(
        WindowRequest(),
        ctx_.VantrelSR1.GetProperty(VnsrLib::SrId::RatePeriod).ToInt32().value_or(0),
        ctx_.VantrelSR1, NULBASE_VERSION);
    // Set after DescribeRequest, so the checkbox decides this field whatever the request's
    // description held.
    d.analogTriggerRequested = Checked(Check5);
    runDescription_ = std::move(d);
    ShowRateToolTip();
}

// Builds the tip on the rate box from runDescription_ alone, so it tells of the last described run
// and not of text typed into the box since.
void AIBufferForm::ShowRateToolTip() {
    const DataExport::AcquisitionDescription& d = runDescription_;
    const auto actual = DataExport::ActualRate(d.ratePeriodTics);
    // A period that could not be read as an integer reaches this point as 0 tics, put there by
    // DescribeRun.
    if (!actual) {
        Text1->setToolTip(
            QStringLiteral("The request holds no scan period: the rate the board "
                           "runs at is not known."));
        return;
    }
    // With a period of 1000 tics the tip gives 10^7 / 1000 = 10000 samples per second and a scan
    // period of 0.0001 s.
    QString tip = QStringLiteral(
                      "The board runs at %1 samples per second per channel (10^7 / %2 tics); "
                      "scan period %3 s.")
                      .arg(QString::fromStdString(PlainNumberText(*actual)))
                      .arg(d.ratePeriodTics)
                      .arg(QString::fromStdString(
                          PlainNumberText(d.ratePeriodTics / DataExport::TimeBaseHz)));
    const double requested = d.requestedRate;
    // The difference is relative to the requested rate, so a request of zero must not reach the
    // division.
    if (requested > 0.0) {
        // For example, 30000 requested with a period of 333 tics runs at about 30030.03, which is
        // about 1001 ppm off and gets the extra line.
        const double ppm = std::fabs(*actual - requested) / requested * 1e6;
        if (ppm > kRateToleranceppm) {
            tip += QStringLiteral("\nThat differs from the %1 requested by %2 ppm.")
                       .arg(QString::fromStdString(PlainNumberText(d.requestedRate)),
                            QString::fromStdString(
                                PlainNumberText(VantrelLibrary::RoundToDecimals(ppm, 2))));
        }
    }
    // The rate above was worked out from the requested period, so with an external clock the tip
    // has to add that it does not set the pace.
    if (d.externalClock) {
        tip += QStringLiteral("\nThe external pacer clock paces the board instead.");
    }
    Text1->setToolTip(tip);
}

// Pairs the list's rows with the run's entries by position and stops at the shorter of the two. It
// has to run after the rows are filled, and again when the volts or counts choice changes, because
// the unit is written into the text.
void AIBufferForm::SetStatisticsToolTips() {
    const bool volts = Option3->isChecked();
    const auto& entries = runDescription_.entries;
    for (int i = 0; i < List2->count() && static_cast<std::size_t>(i) < entries.size(); ++i) {
        const DataExport::ListEntry& e = entries[static_cast<std::size_t>(i)];
        List2->item(i)->setToolTip(
            QStringLiteral("Entry %1: channel %2, %3 (mode %4), %5. Average, RMS and "
                           "peak-to-peak in %6.\n")
                .arg(i + 1)
                .arg(e.channel)
                .arg(QString::fromStdString(DataExport::InputModeName(e.inputMode)))
                .arg(e.inputMode)
                .arg(RangeText(e.gain), volts ? QStringLiteral("V") : QStringLiteral("counts")) +
            kRmsNote);
    }
}

// Called before the window's arrays are re-dimensioned: the scope still shows their block.
void AIBufferForm::KeepShownBlockApart() {
    // Moves the arrays instead of copying them, after which ShownView reads the block from shown_.
    // A running export holds raw pointers into these arrays, so the move has to hand over the
    // buffers themselves. A second call finds inWindowArrays false and does nothing.
    if (shown_.valid && shown_.inWindowArrays) {
        shown_.volts = std::move(VoltsData);
        shown_.counts = std::move(CountsData);
        shown_.inWindowArrays = false;
    }
}

// Called when a new block has been converted into the window's arrays and is about to be shown.
void AIBufferForm::TakeShownBlock() {
    // Fetched before shown_ is reset below, so that the pinned record can keep the lent volts
    // alive along with the arrays.
    std::shared_ptr<const VantrelLibrary::VoltsArray> lent = shown_.GiveLentVolts();
    // A running export may still be reading the previous block. Its arrays go into pinned_ instead
    // of being dropped with the old shown_, and ExportBlock_Click clears them when the last export
    // is over.
    if (exportsRunning_ > 0 && !shown_.inWindowArrays) {
        pinned_.push_back({std::move(shown_.volts), std::move(shown_.counts), std::move(lent)});
    }
    // Starting from a fresh ShownBlock also empties plottedTimes, so the readout works them out
    // again for the new block.
    shown_ = ShownBlock{};
    shown_.valid = true;
    // A copy, so that describing the next run does not alter what is said about the block on the
    // scope.
    shown_.description = runDescription_;
    shown_.description.blockEnded = std::chrono::system_clock::now();
    // The size the window holds now replaces the one in the run's description.
    shown_.description.samplesPerChannel = SampleCount;
    shown_.channels = ChannelCount;
    shown_.samples = SampleCount;
    shown_.frequency = Frequency;
    // The limit and scale in force at drawing time are kept with the block, because the readout
    // must repeat the drawing's own steps to find the plotted samples.
    shown_.xLimit = pictureCRT->ScaleWidth();
    shown_.drawnScale = pictureCRT->DrawingScale();
    // The samples are not copied here: they stay in VoltsData and CountsData until
    // KeepShownBlockApart moves them out.
    shown_.inWindowArrays = true;
}

// Gives a view of the block in the window's arrays, or an empty one if either array is too short
// for it. The view owns nothing and is good only until the arrays are re-dimensioned or moved.
DataExport::BlockView AIBufferForm::WindowView() const {
    // Widened before multiplying: 16 channels of 200,000,000 samples make 3,200,000,000 values,
    // more than 32 signed bits hold.
    const std::int64_t needed = static_cast<std::int64_t>(ChannelCount) * SampleCount;
    if (ChannelCount < 0 || static_cast<std::int64_t>(VoltsData.Data().size()) < needed ||
        static_cast<std::int64_t>(CountsData.Data().size()) < needed) {
        return {};
    }
    return {ChannelCount, SampleCount, VoltsData.Data().data(), CountsData.Data().data()};
}

// Like WindowView, but for the block on the scope, wherever its arrays are now. It uses the sizes
// stored in shown_, since ChannelCount and SampleCount may already belong to the next run.
DataExport::BlockView AIBufferForm::ShownView() const {
    if (!shown_.valid) {
        return {};
    }
    // Bound by reference because the returned view points into these arrays and would outlive a
    // local copy.
    const auto& volts = shown_.inWindowArrays ? VoltsData : shown_.volts;
    const auto& counts = shown_.inWindowArrays ? CountsData : shown_.counts;
    const std::int64_t needed = static_cast<std::int64_t>(shown_.channels) * shown_.samples;
    if (static_cast<std::int64_t>(volts.Data().size()) < needed ||
        static_cast<std::int64_t>(counts.Data().size()) < needed) {
        return {};
    }
    return {shown_.channels, shown_.samples, volts.Data().data(), counts.Data().data()};
}

// Asks for a path, writes the shown block with a progress display, then reports the outcome on the
// status line, in a message or, if the program was asked to end meanwhile, on standard error.
void AIBufferForm::ExportBlock_Click() {
    const DataExport::BlockView view = ShownView();
    if (!shown_.valid || view.volts == nullptr) {
        ctx_.Host.ShowMessage("There is no block to export yet: Acquire one first.");
        return;
    }
    const std::optional<QString> chosen = AskSavePath(
        {QStringLiteral("Export Block as CSV"), QStringLiteral("*.csv"), QStringLiteral("csv"),
         ShownBlockFileName(QStringLiteral("block"), QStringLiteral("csv"))});
    // No path means that the dialog was left without a choice, so nothing is written or reported.
    if (!chosen) {
        return;
    }
    const QString path = *chosen;
    // As standard error names it when the program is asked to end meanwhile.
    const std::string shown = VnsrLib::QuotedPathForMessage(path.toStdString());
    // The export lets events run once its progress shows; a block arriving then must not
    // change or free what it reads.
    const DataExport::AcquisitionDescription description = shown_.description;
    // While this is above zero, TakeShownBlock pins the arrays it would otherwise drop and
    // EndRequested answers true.
    ++exportsRunning_;
    DataExport::ExportResult result;
    {
        // A clock set in exportClock_ takes the place of the pump's. The progress display and the
        // estimate of the time left share whichever is used.
        ExportProgress::Clock clock = exportClock_;
        if (!clock) {
            clock = [this] { return ctx_.Pump.Now(); };
        }
        // Lives in its own scope, so it is destroyed before any of the messages below are shown.
        ExportProgress progress(this, clock, QStringLiteral("Exporting the block to %1").arg(path));
        const auto started = clock();
        result = DataExport::ExportBlockCsv(
            path.toStdString(), description, view, [&](std::int64_t done, std::int64_t total) {
                // Returning false tells the export to stop; here it passes on a cancel from the
                // progress display.
                if (!progress.Update(done, total)) {
                    return false;
                }
                // EndRequested fills this in when a request to end arrives while the export lets
                // events run.
                if (endRequest_.empty()) {
                    return true;
                }
                // Decided once, on the first callback after the request. Later callbacks reuse the
                // answer, so the export does not change course and the line is printed a single
                // time.
                if (!endFinishesExport_) {
                    // At the pace so far; an export that has not started yet has none.
                    const double elapsed = std::chrono::duration<double>(clock() - started).count();
                    // Scales the time spent by the work left: 25 of 100 done in 2 s leaves 2 * 75
                    // / 25 = 6 s. With nothing done yet, the huge value is over any limit, so the
                    // export is cancelled.
                    const double left = done > 0 ? elapsed * static_cast<double>(total - done) /
                                                       static_cast<double>(done)
                                                 : 1e300;
                    const double limit = std::chrono::duration<double>(ExportFinishLimit).count();
                    endFinishesExport_ = left <= limit;
                    const std::string what =
                        *endFinishesExport_
                            ? "finishing the export to " + shown + " first (about " +
                                  PlainNumberText(VantrelLibrary::RoundToDecimals(left, 1)) +
                                  " s left), then ending"
                            : "cancelling the export to " + shown + ", which would take longer " +
                                  "than " + std::to_string(ExportFinishLimit.count()) +
                                  " s, then ending";
                    std::cerr << "nulbase: " << endRequest_ << ": " << what << "\n" << std::flush;
                }
                return *endFinishesExport_;
            });
    }
    // Pinned arrays are released only when no export is left, since a pin does not record which
    // export reads it.
    if (--exportsRunning_ == 0) {
        pinned_.clear();
    }
    // The report goes by the result and not by endFinishesExport_, because an export that was to
    // be finished can still fail.
    if (!endRequest_.empty()) {
        // The program ends now, as it was asked to; standard error says how the export ended.
        std::string outcome;
        switch (result.outcome) {
            case DataExport::ExportOutcome::Written:
                outcome = "the export to " + shown + " was finished";
                break;
            case DataExport::ExportOutcome::Cancelled:
                outcome = "the export to " + shown + " was cancelled; nothing was written, and " +
                          "the files there are as they were";
                break;
            case DataExport::ExportOutcome::Failed:
                outcome = result.message;
                break;
        }
        std::cerr << "nulbase: " << endRequest_ << ": " << outcome << "\n" << std::flush;
        ctx_.Host.EndProgram(0);
    }
    // The folder is remembered for the next dialog only after a file was really written, not after
    // a failure or a cancel.
    if (result.outcome == DataExport::ExportOutcome::Failed) {
        ctx_.Host.ShowMessage(result.message);
    } else if (result.outcome == DataExport::ExportOutcome::Written) {
        RememberSaveFolder(path);
        ShowSaved(path);
    } else {
        // Like a saved path, it replaces what the status line said last, "... is saved." too.
        runNotice->hide();
        lblStatus->setText(
            QStringLiteral("The export to %1 was cancelled: nothing was written.").arg(path));
    }
}

// Notes the name of the signal for the export's callback and StopRecording to use in their
// messages. True means an export is running, and ExportBlock_Click then ends the program itself
// once that export has returned.
bool AIBufferForm::EndRequested(const std::string& signalName) {
    endRequest_ = signalName;
    return exportsRunning_ > 0;
}

// Both tests are needed: after a failed Append the recorder object stays in place although its
// recording is over.
bool AIBufferForm::Recording() const {
    return recorder_ != nullptr && recorder_->Recording();
}

// The menu entry may already show its new check mark when this runs. Each way out that starts no
// recording therefore calls ShowRecordingState, which sets the mark and the title from the
// recorder's real state.
void AIBufferForm::RecordToCsv_Toggled(bool on) {
    if (!on) {
        StopRecording("stopped by the operator");
        return;
    }
    if (Recording()) {
        ShowRecordingState();
        return;
    }
    // A negative count is taken as zero. The list must hold at least ChannelCount channels, or the
    // range would run past its end.
    std::vector<std::int16_t> channels(
        ChannelList.begin(), ChannelList.begin() + std::max<std::int16_t>(ChannelCount, 0));
    const std::optional<QString> chosen = AskSavePath(
        {QStringLiteral("Record to CSV"), QStringLiteral("*.csv"), QStringLiteral("csv"),
         SuggestedFileName(QStringLiteral("recording"), std::chrono::system_clock::now(), channels,
                           QStringLiteral("csv"))});
    if (!chosen) {
        ShowRecordingState();
        return;
    }
    const QString path = *chosen;
    // The sidecar's updates are spaced on the pump's clock, as the blocks are.
    DataExport::RecorderOptions options;
    options.now = [this] { return ctx_.Pump.Now(); };
    // Replaces a recorder left over from a recording that stopped on a failure.
    recorder_ = std::make_unique<DataExport::BlockRecorder>(std::move(options));
    // The columns are the list's as it stands; the first block recorded confirms them.
    DataExport::AcquisitionDescription d = runDescription_;
    // With no run described yet, or one with another number of entries, the columns are built from
    // the window's three lists instead. For instance, 2 described entries against a ChannelCount
    // of 4 are thrown away and 4 are made.
    if (d.entries.size() != static_cast<std::size_t>(ChannelCount)) {
        d.entries.clear();
        for (std::int16_t i = 0; i < ChannelCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            d.entries.push_back({ChannelList[k], InputModeList[k], GainList[k], -1});
        }
    }
    if (!recorder_->Start(path.toStdString(), d, std::chrono::system_clock::now())) {
        // The text is copied first, because reset destroys the recorder that holds it. The reset
        // comes before ShowRecordingState so that the mark and title go back to not recording.
        const std::string message = recorder_->Message();
        recorder_.reset();
        ShowRecordingState();
        ctx_.Host.ShowMessage(message);
        return;
    }
    RememberSaveFolder(path);
    ShowRecordingState();
}

// Adds the block that has just arrived to the file. It must follow TakeShownBlock, whose end time
// it uses, and come before KeepShownBlockApart empties the window's arrays that WindowView reads.
void AIBufferForm::RecordBlock() {
    if (!Recording()) {
        return;
    }
    DataExport::AcquisitionDescription d = runDescription_;
    // Takes the shown block's end time instead of reading the clock again, so the file and the
    // window give the same one.
    d.blockEnded = shown_.description.blockEnded;
    d.samplesPerChannel = SampleCount;
    // No board reports when its block began, so the host's clock times it: the execution for a
    // start on command, else the block's arrival less its length at the rate it counts in.
    VnsrLib::EventPump::Clock start = runRefreshAt_;
    // Example: a block of 1000 samples at 500 per second that arrives now is taken to have started
    // 2 s ago. If no rate is known the length counts as 0 and the start is the arrival itself.
    if (runWaitsForBoard_) {
        const double rate = DataExport::TimeColumnRate(d);
        const double seconds = rate > 0.0 ? SampleCount / rate : 0.0;
        start = ctx_.Pump.Now() - std::chrono::duration_cast<VnsrLib::EventPump::Clock>(
                                      std::chrono::duration<double>(seconds));
    }
    // The start is given in seconds on the pump's clock and is marked as host time, not as time
    // measured by the board.
    const DataExport::BlockTime time{std::chrono::duration<double>(start).count(),
                                     DataExport::BlockClock::Host};
    if (!recorder_->Append(d, WindowView(), time)) {
        // The recording stops; the acquisition goes on.
        const std::string message = recorder_->Message();
        ShowRecordingState();
        ShowRecordingEnded(*recorder_);
        ctx_.Host.ShowMessage(message);
        return;
    }
    ScheduleRecordingState();
}

// Plans a later write of the recording's state. At most one is pending at a time, and none is
// planned when the saved state is already up to date.
void AIBufferForm::ScheduleRecordingState() {
    if (recordingStatePending_ || !Recording() || !recorder_->StateBehind()) {
        return;
    }
    recordingStatePending_ = true;
    const auto due = recorder_->StateDueIn();
    // The ticket lets StopRecording cancel the call. An overdue write has a negative wait, which
    // is raised to zero so that it runs at the next chance.
    recordingStateTicket_ =
        ctx_.Pump.PostAfter(std::max(due, VnsrLib::EventPump::Clock{0}), [this] {
            // Cleared before saving, because SaveRecordingState may need to schedule again and
            // would otherwise be turned away.
            recordingStatePending_ = false;
            SaveRecordingState();
        });
}

// Runs from the timer. The recording may have ended or a block may have written the state since it
// was planned, so both are checked again.
void AIBufferForm::SaveRecordingState() {
    if (!Recording() || !recorder_->StateBehind()) {
        return;
    }
    // Written by a block meanwhile, or still within its interval: later.
    if (recorder_->StateDueIn().count() > 0) {
        ScheduleRecordingState();
        return;
    }
    // ShowRecordingState asks the recorder anew, so the title and the menu follow whether or not
    // the failure ended the recording.
    if (!recorder_->SaveState()) {
        const std::string message = recorder_->Message();
        ShowRecordingState();
        ctx_.Host.ShowMessage(message);
    }
}

// Notes in the recording that a block did not arrive. Its length comes from the run's description,
// as there is no block to take it from.
void AIBufferForm::RecordLostBlock(const std::string& reason) {
    if (!Recording()) {
        return;
    }
    if (!recorder_->MarkLost(runDescription_.samplesPerChannel, reason)) {
        const std::string message = recorder_->Message();
        ShowRecordingState();
        // While the window is ending, the status line is left alone; the message below is still
        // shown.
        if (!ending_) {
            ShowRecordingEnded(*recorder_);
        }
        ctx_.Host.ShowMessage(message);
        return;
    }
    ScheduleRecordingState();
}

// Ends the recording and releases the recorder; with no recorder it just refreshes the menu and
// title. Despite its name, tellFailure also decides whether the closing line with the counts
// appears after a stop that went well.
void AIBufferForm::StopRecording(const std::string& reason, bool tellFailure) {
    if (recorder_ == nullptr) {
        ShowRecordingState();
        return;
    }
    // A planned state write has no purpose once the recording is closed, and its flag must be
    // cleared or the next recording could never schedule one.
    if (recordingStatePending_) {
        ctx_.Pump.Cancel(recordingStateTicket_);
        recordingStatePending_ = false;
    }
    // Read before Stop ends the recording. A recorder that had already stopped on a failure has
    // been reported then and is not reported again.
    const bool wasRecording = recorder_->Recording();
    const bool ok = recorder_->Stop(reason);
    // Message, counts and path are copied out here, since they are needed after reset has
    // destroyed the recorder.
    const std::string message = recorder_->Message();
    // The counts only: the state holds a start for every block recorded.
    const std::int64_t recorded = recorder_->State().blocksRecorded;
    const std::int64_t notRecorded = BlocksNotRecorded(recorder_->State());
    const std::string path = recorder_->CsvPath();
    if (wasRecording && tellFailure) {
        ShowRecordingEnded(*recorder_);
    }
    // Released before the refresh, so that Recording() is false when the title and the menu are
    // set.
    recorder_.reset();
    ShowRecordingState();
    if (wasRecording && !endRequest_.empty()) {
        // Ended from outside: the window is going, so standard error says how the file ends.
        std::cerr << "nulbase: " << endRequest_ << ": "
                  << (ok ? "recording to " + VnsrLib::QuotedPathForMessage(path) +
                               " stopped with " + std::to_string(recorded) + " blocks recorded, " +
                               std::to_string(notRecorded) + " not recorded"
                         : message)
                  << "\n"
                  << std::flush;
    }
    if (wasRecording && !ok && tellFailure) {
        ctx_.Host.ShowMessage(message);
    }
}

// Writes a line such as "Recording to ... stopped: 1 block recorded, 0 blocks not recorded." It
// reads the recorder, so it must be called before the recorder is released.
void AIBufferForm::ShowRecordingEnded(const DataExport::BlockRecorder& recorder) {
    const DataExport::RecordingState& state = recorder.State();
    const auto blocks = [](std::int64_t n, const char* what) {
        return QStringLiteral("%1 %2 %3").arg(n).arg(n == 1 ? "block" : "blocks", what);
    };
    // The saved path's place: the notice of a dropped block makes way, as for a save.
    runNotice->hide();
    lblStatus->setText(
        QStringLiteral("Recording to %1 stopped: %2, %3.")
            .arg(QString::fromStdString(VnsrLib::QuotedPathForMessage(recorder.CsvPath())),
                 blocks(state.blocksRecorded, "recorded"),
                 blocks(BlocksNotRecorded(state), "not recorded")));
}

void AIBufferForm::ShowRecordingState() {
    const bool on = Recording();
    // Before BuildMenus has run there is no menu to look in, so only the title is set.
    if (QAction* toggle = menus_ != nullptr ? MenuAction(QStringLiteral("recordToCsv")) : nullptr) {
        toggle->setChecked(on);
    }
    // Built from the stored title each time, so repeated calls do not pile up suffixes.
    setWindowTitle(on ? baseTitle_ + kRecordingSuffix : baseTitle_);
}

// Suggests a name from the shown block's channels, in list order, and the time it ended, so files
// of one block carry the same time however late they are saved. Without a block it uses the
// current time and no channels are added from one.
QString AIBufferForm::ShownBlockFileName(const QString& stem, const QString& suffix) const {
    std::vector<std::int16_t> channels;
    for (const DataExport::ListEntry& e : shown_.description.entries) {
        channels.push_back(e.channel);
    }
    const auto when =
        shown_.valid ? shown_.description.blockEnded : std::chrono::system_clock::now();
    return SuggestedFileName(stem, when, channels, suffix);
}

// Works without an acquired block too: the empty scope is then saved with a caption that says so.
void AIBufferForm::SaveScopePicture_Click() {
    const std::optional<QString> chosen = AskSavePath(
        {QStringLiteral("Save Scope Picture"), QStringLiteral("*.png"), QStringLiteral("png"),
         ShownBlockFileName(QStringLiteral("scope"), QStringLiteral("png"))});
    if (!chosen) {
        return;
    }
    const QString path = *chosen;
    const LogFileResult result = WritePictureFile(path, ScopePicture().image);
    if (!result.saved) {
        ctx_.Host.ShowMessage("The scope picture could not be saved to " +
                              VnsrLib::QuotedPathForMessage(path.toStdString()) + ": " +
                              result.reason.toStdString() + ".");
        return;
    }
    RememberSaveFolder(path);
    ShowSaved(path);
}

void AIBufferForm::CopyScopePicture_Click() {
    QGuiApplication::clipboard()->setImage(ScopePicture().image);
}

// Puts the time span, sample count, pacing, entries and end time into one line under the picture.
// Without a block it stops after the span.
QString AIBufferForm::ScopeCaption(const VantrelGUIInterface::UserScale& drawn) const {
    QString caption = QStringLiteral("0 to %1 s across")
                          .arg(QString::fromStdString(PlainNumberText(drawn.width)));
    if (!shown_.valid) {
        return caption + QStringLiteral("; no block acquired yet");
    }
    const DataExport::AcquisitionDescription& d = shown_.description;
    caption += QStringLiteral("; %1 samples per channel").arg(shown_.samples);
    if (d.externalClock) {
        caption += QStringLiteral(" on the external pacer clock");
    } else {
        caption += QStringLiteral(" at %1 samples/s")
                       .arg(QString::fromStdString(PlainNumberText(DataExport::TimeColumnRate(d))));
    }
    // Keeps the line short: with 6 entries the first 4 are named and " and 2 more" follows.
    constexpr std::size_t kNamed = 4;
    QStringList entries;
    for (std::size_t i = 0; i < d.entries.size() && i < kNamed; ++i) {
        entries << QStringLiteral("ch%1 %2")
                       .arg(d.entries[i].channel)
                       .arg(RangeText(d.entries[i].gain));
    }
    caption += QStringLiteral("; ") + entries.join(QStringLiteral(", "));
    if (d.entries.size() > kNamed) {
        caption += QStringLiteral(" and %1 more").arg(d.entries.size() - kNamed);
    }
    // Converted by way of milliseconds since the epoch, which QDateTime accepts; the text is in
    // local time.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(d.blockEnded.time_since_epoch())
            .count();
    return caption + QStringLiteral("; ") +
           QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

ComposedScopePicture AIBufferForm::ScopePicture() {
    // The labels of the scale the trace was drawn in, which is the scale the scope has: every
    // rescale draws the shown block again.
    const VantrelGUIInterface::UserScale drawn =
        shown_.valid ? shown_.drawnScale : pictureCRT->DrawingScale();
    // A shown block labels the axis with its own sample count. Without one the window's label is
    // used as it stands.
    ScopePictureTexts texts =
        AxisTexts(drawn, shown_.valid ? QString::fromStdString(PlainNumberText(shown_.samples))
                                      : Label13->text());
    texts.caption = ScopeCaption(drawn);
    const ScopePictureLook look{DesignFont(LargerPointSize), font(),
                                palette().color(QPalette::Window),
                                palette().color(QPalette::WindowText)};
    // The plot as kept, in device pixels.
    return ComposeScopePicture(pictureCRT->Image(), pictureCRT->devicePixelRatioF(), drawn, texts,
                               look);
}

// Gives the text for a pointer position: the point in scope units and, if there is a block, the
// nearest plotted sample of the first few entries. A position that ScopePointAt cannot place gives
// an empty text.
QString AIBufferForm::ScopeReadoutText(QPointF position) {
    const VantrelGUIInterface::UserScale drawn =
        shown_.valid ? shown_.drawnScale : pictureCRT->DrawingScale();
    const auto point = ScopePointAt(drawn, pictureCRT->size(), position);
    if (!point) {
        return {};
    }
    std::vector<ReadoutSample> samples;
    const DataExport::BlockView view = ShownView();
    if (view.volts != nullptr && view.samples > 0 && view.channels > 0) {
        // Worked out at the first readout of a block and kept, as the pointer moves often. The
        // first resize makes room for every sample, the second cuts the list to the number of
        // samples PlottedTimes reports as drawn.
        if (shown_.plottedTimes.empty()) {
            shown_.plottedTimes.resize(static_cast<std::size_t>(view.samples));
            shown_.plottedTimes.resize(static_cast<std::size_t>(VantrelGUIInterface::PlottedTimes(
                shown_.frequency, shown_.xLimit, shown_.plottedTimes)));
        }
        // The sample drawn nearest the pointer, with the time the board took it at: the
        // drawing's running sum drifts from it over a long block.
        const std::int32_t j = NearestIndex(shown_.plottedTimes, point->time);
        const float drawnAt = shown_.plottedTimes[static_cast<std::size_t>(j)];
        std::optional<double> time;
        bool apart = false;
        const bool external = shown_.description.externalClock;
        const double rate = DataExport::TimeColumnRate(shown_.description);
        // On an external clock the true rate is unknown, so the sample gets no time of its own and
        // is not marked as apart.
        if (!external && rate > 0.0) {
            // Sample index over rate: sample 250 at 1000 per second was taken at 0.25 s.
            time = j / rate;
            const double pixels = pictureCRT->size().width() * pictureCRT->devicePixelRatioF();
            // Marks a sample drawn at least one device pixel from its true time. On a scope 2 s
            // wide and 800 pixels across, a gap of 0.005 s is 0.005 / 2 * 800 = 2 pixels and
            // counts.
            apart = std::fabs(*time - drawnAt) / std::fabs(drawn.width) * pixels >= 1.0;
        }
        const auto& entries = shown_.description.entries;
        // Limits the readout to a fixed number of lines; the loop also stops if the description
        // has fewer entries than the block has channels.
        const std::size_t lines =
            std::min<std::size_t>(static_cast<std::size_t>(view.channels), kReadoutChannelLines);
        for (std::size_t c = 0; c < lines && c < entries.size(); ++c) {
            // Samples are stored scan by scan: with 4 channels, sample 2 of entry 1 is at 2 * 4 +
            // 1 = 9.
            const std::size_t at =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(view.channels) + c;
            samples.push_back(
                {entries[c], j, drawnAt, time, external, apart, view.volts[at], view.counts[at]});
        }
    }
    // The full channel count goes along with the samples, since the list may have been cut to the
    // line limit.
    return ReadoutText(*point, samples,
                       shown_.valid ? static_cast<std::size_t>(shown_.channels) : 0);
}

}  // namespace Forms
