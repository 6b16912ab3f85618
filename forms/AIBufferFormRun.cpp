// Acquire, the driver's events and Exit.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThreadPool>
#include <QTimer>

#include "forms/AIBufferForm.h"
#include "gui/NumberLabel.h"
#include "gui/PictureBox.h"
#include "gui/ScopePlot.h"
#include "library/AcquisitionSequence.h"
#include "library/BufferRetrieval.h"
#include "library/ChannelStatistics.h"
#include "library/DeviceAccess.h"
#include "library/EchoedInput.h"
#include "library/NumberText.h"
#include "library/RequestBuilders.h"

namespace Forms {

using namespace VantrelLibrary;
using namespace std::chrono_literals;

namespace {
constexpr int kStatisticsDecimals = 9;
// The largest block a single-precision buffer size holds exactly.
constexpr std::int64_t kMaxBlockSamples = std::int64_t{1} << 24;
constexpr auto kProgressAfter = 1s;

std::string StatisticsLine(const ChannelStats& s) {
    return SignedNumberText(RoundToDecimals(s.Average, kStatisticsDecimals)) + ", " +
           SignedNumberText(RoundToDecimals(s.Rms, kStatisticsDecimals)) + ", " +
           SignedNumberText(RoundToDecimals(s.PeakToPeak, kStatisticsDecimals));
}

template <typename T>
bool SameShape(const DataArray<T>& a, const DataArray<T>& b) {
    return a.Channels() == b.Channels() && a.Samples() == b.Samples();
}

bool Checked(const QCheckBox* box) {
    return box->checkState() == Qt::Checked;
}
}  // namespace

AcquisitionRequest AIBufferForm::WindowRequest() const {
    const DeviceSession& session = ctx_.Session;
    const auto n = static_cast<std::size_t>(ChannelCount < 0 ? 0 : ChannelCount);
    AcquisitionRequest request;
    request.DeviceNumber = session.DeviceNumber;
    request.ChannelList.assign(
        ChannelList.begin(),
        ChannelList.begin() + static_cast<std::ptrdiff_t>(std::min(n, ChannelList.size())));
    request.InputModeList = InputModeList;
    request.GainList = GainList;
    request.Frequency = session.Frequency;
    request.Samples = session.Samples;
    request.TransferChoice = session.TransferChoice;
    request.ZeroCorrection = Checked(Nulbase);
    request.ExternalTrigger = Checked(Check2);
    request.TriggerPolarity = Checked(Check3) ? 1 : 0;
    request.ExternalClock = Checked(Check4);
    return request;
}

void AIBufferForm::cmdAcquire_Click() {
    DeviceSession& session = ctx_.Session;

    // The sample count is checked before anything is written, so a refused count builds no
    // request.
    const std::optional<std::int32_t> samples = ToInt32Strict(Text2->text().toStdString());
    const std::int64_t channels = ChannelCount < 1 ? 1 : ChannelCount;
    const std::int64_t maxSamples = kMaxBlockSamples / channels;
    if (!samples || *samples < 1 || *samples > maxSamples) {
        ShowBadInput("Samples must be a whole number from 1 to " + std::to_string(maxSamples) +
                     " per channel with " + std::to_string(channels) +
                     (channels == 1 ? " channel" : " channels") + " (at most " +
                     std::to_string(kMaxBlockSamples) +
                     " samples in all). Nothing was started; the sample count stays " +
                     EchoedInput(acceptedText2_.toStdString()) + ".");
        Text2->setText(acceptedText2_);
        return;
    }
    acceptedText2_ = Text2->text();
    ClearDrop();

    SampleCount = *samples;
    UpdateSweepTime();
    session.Samples = SampleCount;
    if (ChannelCount > 0) {
        RedimDataArrays(ChannelCount);
    }
    Setup_Device();
    AcquisitionRequest request = WindowRequest();
    BuildBufferedAcquisition(*session.ServiceRequest, *session.DeviceDescriptor, request);
    runWaitsForBoard_ = request.ExternalTrigger || request.ExternalClock;
    if (Checked(Check5)) {
        ctx_.Host.ShowMessage(
            "Analog trigger is not yet supported in this application...Refer to TORVELAN "
            "example");
    }
    runListGeneration_ = listGeneration_;
    runBufferSamples_ = static_cast<std::int32_t>(ChannelCount) * SampleCount;
    runExpectedSeconds_ = SampleCount / static_cast<double>(Frequency);

    runRefreshAt_ = ctx_.Pump.Now();
    LastResultCode = ExecuteRequest(ctx_.VantrelSR1, LastResultText);
    DescribeRun();
    if (LastResultCode != 0) {
        StatusText = LastResultText;
    }
    ShowStatusText();
}

void AIBufferForm::RequestStarted() {
    StatusText = "Running";
    ShowStatusText();
    focusBeforeRun_ = focusWidget();
    cmdAcquire->setEnabled(false);
    focusMovedTo_ = focusWidget();
    StartRunProgress();
}

void AIBufferForm::RequestDone() {
    StopRunProgress();
    if (!dataLost_) {
        StatusText = "Stopped";
        ShowStatusText();
    }
    cmdAcquire->setEnabled(true);
    if (ending_) {
        // Exit's wait only needs Acquire enabled: no re-run while the program ends.
        return;
    }
    // Only when the operator has not moved the focus during the run.
    if (focusBeforeRun_ != nullptr && focusMovedTo_ != focusBeforeRun_ &&
        focusWidget() == focusMovedTo_) {
        focusBeforeRun_->setFocus(Qt::OtherFocusReason);
    }
    if (Checked(Check1)) {
        ctx_.Host.ProcessPendingEvents();
        cmdAcquire_Click();
    }
}

void AIBufferForm::BufferReady(std::int16_t& bufferIndex) {
    // A list edit or another request written while the block was acquired leaves the request
    // and the arrays describing a different block than the one the board filled.
    const std::optional<std::int32_t> requestSamples =
        ctx_.VantrelSR1.GetProperty(VnsrLib::SrId::BufferSamples).ToInt32();
    const bool sameList = runListGeneration_ == listGeneration_;
    const bool sameRequest = requestSamples && *requestSamples == runBufferSamples_;
    const bool fitsArrays =
        static_cast<std::int64_t>(VoltsData.Data().size()) >= runBufferSamples_ &&
        VoltsData.Samples() == SampleCount;
    if (!sameList || !sameRequest || !fitsArrays || runBufferSamples_ < 1) {
        if (sameList) {
            ShowDrop(QStringLiteral("the request was rewritten"),
                     "the request was rewritten while the block was acquired (by the Device box "
                     "or a D/A or DIO Execute)");
            RecordLostBlock("the request was rewritten while the block was acquired");
        } else {
            ShowDrop(QStringLiteral("the channel list was edited"),
                     "the channel list was edited while the block was acquired");
            RecordLostBlock("the channel list was edited while the block was acquired");
        }
        return;
    }

    if ((exportsRunning_ > 0 || shown_.Lent()) && shown_.inWindowArrays) {
        // An export or the viewer still reads these arrays' storage: it keeps it, and the new
        // block is converted into new arrays of the same size (not a copy: the conversion
        // writes every value, and new arrays cost memory only as it does).
        VantrelLibrary::VoltsArray volts(VoltsData.Channels(), VoltsData.Samples());
        VantrelLibrary::CountsArray counts(CountsData.Channels(), CountsData.Samples());
        shown_.volts = std::move(VoltsData);
        shown_.counts = std::move(CountsData);
        VoltsData = std::move(volts);
        CountsData = std::move(counts);
        shown_.inWindowArrays = false;
    } else if (exportsRunning_ == 0 && !shown_.Lent() && !shown_.inWindowArrays &&
               SameShape(shown_.volts, VoltsData) && SameShape(shown_.counts, CountsData) &&
               VoltsData.Data().size() == static_cast<std::size_t>(runBufferSamples_)) {
        // The shown block goes once this one is in, and nothing else reads it: its storage,
        // already in memory and written whole by the conversion, takes the block instead of
        // fresh pages the system clears.
        std::swap(shown_.volts, VoltsData);
        std::swap(shown_.counts, CountsData);
    }
    MyGetVantrelAIBuffer(ctx_.VantrelSR1, bufferIndex, VoltsData, CountsData);
    TakeShownBlock();
    List2->clear();
    const std::vector<ChannelStats> stats =
        Option3->isChecked() ? AllChannelStatistics(VoltsData, ctx_.Session.Samples)
                             : AllChannelStatistics(CountsData, ctx_.Session.Samples);
    if (Option3->isChecked() && ctx_.Session.Samples == SampleCount) {
        shown_.voltsStatistics = stats;
    }
    QStringList lines;
    lines.reserve(ChannelCount);
    for (std::int16_t c = 0; c < ChannelCount && static_cast<std::size_t>(c) < stats.size(); ++c) {
        lines << QString::fromStdString(StatisticsLine(stats[static_cast<std::size_t>(c)]));
    }
    List2->addItems(lines);
    SetStatisticsToolTips();
    ShowNumber(Label13, QString::fromStdString(PlainNumberText(SampleCount)));
    const VantrelGUIInterface::VoltsView view{VoltsData.Channels(), VoltsData.Samples(),
                                              VoltsData.Data().data()};
    VantrelGUIInterface::PlotTraces(*pictureCRT, ChannelCount, SampleCount, Frequency, view);
    RecordBlock();
    if (spectrumWindow_ != nullptr && spectrumWindow_->isVisible()) {
        spectrumWindow_->BlockReady();
    }
    if (viewerWindow_ != nullptr && viewerWindow_->isVisible()) {
        viewerWindow_->BlockReady();
    }
}

void AIBufferForm::DataOverrun() {
    // The message box below lets pending events run, the stopped request's RequestDone too.
    ending_ = true;
    dataLost_ = true;
    StopRequest(ctx_.VantrelSR1);
    RecordLostBlock("data overrun");
    lblStatus->setText(QStringLiteral("Data Lost"));
    ctx_.Host.ShowMessage("Data Lost!", "AIBufferForm");
    cmdExit_Click();
}

void AIBufferForm::cmdExit_Click() {
    if (exiting_) {
        return;
    }
    exiting_ = true;
    ending_ = true;
    const std::int16_t r = StopRequest(ctx_.VantrelSR1);
    if (r == 0) {
        // Wait for the stopped request to finish, but not forever: a board that never reports
        // the end must not hang the program.
        const auto deadline = ctx_.Pump.Now() + ExitWaitLimit;
        for (;;) {
            ctx_.Host.ProcessPendingEvents();
            if (cmdAcquire->isEnabled()) {
                break;
            }
            const auto now = ctx_.Pump.Now();
            if (now >= deadline) {
                break;
            }
            ctx_.Pump.WaitForEvents(deadline - now);
        }
    }
    ReleaseOnEnd();
    emit Unloading();
    hide();
    // A script that ran the program learns that data was lost.
    ctx_.Host.EndProgram(dataLost_ ? DataLostExitStatus : 0);
}

void AIBufferForm::ReleaseOnEnd() {
    if (released_ || !loaded_) {
        return;
    }
    // The program ends without unwinding: a record still being stored must get in (or into
    // the spool) first. A database away answers within its connect timeout.
    if (storePool_ != nullptr) {
        storePool_->waitForDone();
    }
    if (!exiting_) {
        StopRequest(ctx_.VantrelSR1);
    }
    StopRunProgress();
    StopRecording(endRequest_.empty() ? "the program ended" : "the program ended on " + endRequest_,
                  false);
    ReleaseDriver(ctx_.VantrelSR1);
    ctx_.VantrelSR1.SetEventSink(nullptr);
    released_ = true;
}

void AIBufferForm::StartRunProgress() {
    runStartedAt_ = ctx_.Pump.Now();
    progressTimer_->start();
}

void AIBufferForm::StopRunProgress() {
    progressTimer_->stop();
    runProgress->hide();
}

void AIBufferForm::ShowDrop(const QString& shortReason, const std::string& reason) {
    droppedBecause_ = reason;
    runNotice->setText(QStringLiteral("Block dropped: ") + shortReason);
    runNotice->setToolTip(QStringLiteral("Block dropped: ") + QString::fromStdString(reason) +
                          QStringLiteral(". Until the next Acquire the data arrays hold zeros."));
    runNotice->show();
    runNotice->raise();
}

void AIBufferForm::ClearDrop() {
    droppedBecause_.clear();
    runNotice->hide();
}

bool AIBufferForm::ConfirmSaveAfterDrop() {
    if (droppedBecause_.empty()) {
        return true;
    }
    if (!ctx_.Host.AskYesNo("The last block was dropped: " + droppedBecause_ +
                            ". Saving now writes zeros in its place. Save anyway?")) {
        return false;
    }
    // Every later save asks again until the next Acquire.
    return true;
}

void AIBufferForm::ShowSaved(const QString& path) {
    // The notice lies over the status line's right half: the saved path needs all of it.
    runNotice->hide();
    lblStatus->setText(path + QStringLiteral(" is saved."));
}

void AIBufferForm::UpdateRunProgress() {
    const auto elapsed = ctx_.Pump.Now() - runStartedAt_;
    if (elapsed < kProgressAfter) {
        return;
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (runWaitsForBoard_ || runExpectedSeconds_ <= 0.0) {
        // The board's trigger or clock decides how long it takes: show that it is busy.
        runProgress->setRange(0, 0);
        runProgress->setFormat(QString());
    } else {
        runProgress->setRange(0, 1000);
        const double part = seconds / runExpectedSeconds_;
        runProgress->setValue(static_cast<int>(std::min(part, 1.0) * 1000.0));
        runProgress->setFormat(QStringLiteral("%1 of %2 s")
                                   .arg(seconds, 0, 'f', 1)
                                   .arg(runExpectedSeconds_, 0, 'f', 1));
    }
    runProgress->show();
}

}  // namespace Forms
