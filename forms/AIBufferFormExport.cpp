// Getting data out and reading the scope: the CSV export of the shown block, recording of
// continuous runs, the scope's picture, the pointer readout and the rate and statistics
// tooltips. None of it changes what the window's controls show or do.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QToolTip>
#include <cmath>

#include "export/BlockRecorder.h"
#include "export/CsvExport.h"
#include "forms/AIBufferForm.h"
#include "forms/AcquisitionMenus.h"
#include "forms/ExportProgress.h"
#include "forms/LogFile.h"
#include "forms/RangeText.h"
#include "forms/SaveFileDialog.h"
#include "forms/ScopeReadout.h"
#include "gui/PictureBox.h"
#include "gui/ScopePlot.h"
#include "library/NumberText.h"
#include "plans/SettingsFile.h"

#ifndef NULBASE_VERSION
#define NULBASE_VERSION "unknown"
#endif

namespace Forms {

using VantrelLibrary::PlainNumberText;

namespace {
const QString kRecordingSuffix = QStringLiteral(" \u2014 recording");
constexpr double kRateToleranceppm = 1.0;

bool Checked(const QCheckBox* box) {
    return box->checkState() == Qt::Checked;
}

}  // namespace

void AIBufferForm::BuildMenus() {
    baseTitle_ = windowTitle();
    // One row per entry; the scope's and the list's menus and the shortcuts follow the table.
    const std::vector<MenuEntry> entries = {
        {QStringLiteral("exportBlockCsv"), QStringLiteral("Export Block as CSV\u2026"),
         MenuPlace::Both, QKeySequence(Qt::CTRL | Qt::Key_E), false,
         [this](bool) { ExportBlock_Click(); }},
        {QStringLiteral("recordToCsv"),
         QStringLiteral("Record to CSV\u2026"),
         MenuPlace::Both,
         {},
         true,
         [this](bool on) { RecordToCsv_Toggled(on); }},
        {QStringLiteral("saveScopePicture"),
         QStringLiteral("Save Scope Picture\u2026"),
         MenuPlace::Scope,
         {},
         false,
         [this](bool) { SaveScopePicture_Click(); }},
        {QStringLiteral("copyScopePicture"),
         QStringLiteral("Copy Scope Picture"),
         MenuPlace::Scope,
         {},
         false,
         [this](bool) { CopyScopePicture_Click(); }},
        {QStringLiteral("spectrum"), QStringLiteral("Spectrum\u2026"), MenuPlace::Both,
         QKeySequence(Qt::CTRL | Qt::Key_F), false, [this](bool) { mnuSpectrum_Click(); }},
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
    menus_ = new AcquisitionMenus(*this, *pictureCRT, *List2, entries);
    // The readout follows the pointer only while it is over the scope.
    pictureCRT->setMouseTracking(true);
    pictureCRT->installEventFilter(this);
}

QMenu* AIBufferForm::ContextMenu(MenuPlace place) {
    return menus_->MenuFor(place, this);
}

QAction* AIBufferForm::MenuAction(const QString& name) const {
    return menus_->Action(name);
}

void AIBufferForm::DescribeRun() {
    DataExport::AcquisitionDescription d = TestPlans::DescribeRequest(
        WindowRequest(),
        ctx_.VantrelSR1.GetProperty(VnsrLib::SrId::RatePeriod).ToInt32().value_or(0),
        ctx_.VantrelSR1, NULBASE_VERSION);
    d.analogTriggerRequested = Checked(Check5);
    runDescription_ = std::move(d);
    ShowRateToolTip();
}

void AIBufferForm::ShowRateToolTip() {
    const DataExport::AcquisitionDescription& d = runDescription_;
    const auto actual = DataExport::ActualRate(d.ratePeriodTics);
    if (!actual) {
        Text1->setToolTip(
            QStringLiteral("The request holds no scan period: the rate the board "
                           "runs at is not known."));
        return;
    }
    QString tip = QStringLiteral(
                      "The board runs at %1 samples per second per channel (10^7 / %2 tics); "
                      "scan period %3 s.")
                      .arg(QString::fromStdString(PlainNumberText(*actual)))
                      .arg(d.ratePeriodTics)
                      .arg(QString::fromStdString(
                          PlainNumberText(d.ratePeriodTics / DataExport::TimeBaseHz)));
    const double requested = d.requestedRate;
    if (requested > 0.0) {
        const double ppm = std::fabs(*actual - requested) / requested * 1e6;
        if (ppm > kRateToleranceppm) {
            tip += QStringLiteral("\nThat differs from the %1 requested by %2 ppm.")
                       .arg(QString::fromStdString(PlainNumberText(d.requestedRate)),
                            QString::fromStdString(
                                PlainNumberText(VantrelLibrary::RoundToDecimals(ppm, 2))));
        }
    }
    if (d.externalClock) {
        tip += QStringLiteral("\nThe external pacer clock paces the board instead.");
    }
    Text1->setToolTip(tip);
}

void AIBufferForm::SetStatisticsToolTips() {
    const bool volts = Option3->isChecked();
    const auto& entries = runDescription_.entries;
    for (int i = 0; i < List2->count() && static_cast<std::size_t>(i) < entries.size(); ++i) {
        const DataExport::ListEntry& e = entries[static_cast<std::size_t>(i)];
        List2->item(i)->setToolTip(
            QStringLiteral("Entry %1: channel %2, %3 (mode %4), %5. Average, RMS and "
                           "peak-to-peak in %6.")
                .arg(i + 1)
                .arg(e.channel)
                .arg(QString::fromStdString(DataExport::InputModeName(e.inputMode)))
                .arg(e.inputMode)
                .arg(RangeText(e.gain), volts ? QStringLiteral("V") : QStringLiteral("counts")));
    }
}

// Called before the window's arrays are re-dimensioned: the scope still shows their block.
void AIBufferForm::KeepShownBlockApart() {
    if (shown_.valid && shown_.inWindowArrays) {
        shown_.volts = std::move(VoltsData);
        shown_.counts = std::move(CountsData);
        shown_.inWindowArrays = false;
    }
}

// Called when a new block has been converted into the window's arrays and is about to be shown.
void AIBufferForm::TakeShownBlock() {
    if (exportsRunning_ > 0 && !shown_.inWindowArrays) {
        pinned_.emplace_back(std::move(shown_.volts), std::move(shown_.counts));
    }
    shown_ = ShownBlock{};
    shown_.valid = true;
    shown_.description = runDescription_;
    shown_.description.blockEnded = std::chrono::system_clock::now();
    shown_.description.samplesPerChannel = SampleCount;
    shown_.channels = ChannelCount;
    shown_.samples = SampleCount;
    shown_.frequency = Frequency;
    shown_.xLimit = pictureCRT->ScaleWidth();
    shown_.drawnScale = pictureCRT->DrawingScale();
    shown_.inWindowArrays = true;
}

DataExport::BlockView AIBufferForm::WindowView() const {
    const std::int64_t needed = static_cast<std::int64_t>(ChannelCount) * SampleCount;
    if (ChannelCount < 0 || static_cast<std::int64_t>(VoltsData.Data().size()) < needed ||
        static_cast<std::int64_t>(CountsData.Data().size()) < needed) {
        return {};
    }
    return {ChannelCount, SampleCount, VoltsData.Data().data(), CountsData.Data().data()};
}

DataExport::BlockView AIBufferForm::ShownView() const {
    if (!shown_.valid) {
        return {};
    }
    const auto& volts = shown_.inWindowArrays ? VoltsData : shown_.volts;
    const auto& counts = shown_.inWindowArrays ? CountsData : shown_.counts;
    const std::int64_t needed = static_cast<std::int64_t>(shown_.channels) * shown_.samples;
    if (static_cast<std::int64_t>(volts.Data().size()) < needed ||
        static_cast<std::int64_t>(counts.Data().size()) < needed) {
        return {};
    }
    return {shown_.channels, shown_.samples, volts.Data().data(), counts.Data().data()};
}

void AIBufferForm::ExportBlock_Click() {
    const DataExport::BlockView view = ShownView();
    if (!shown_.valid || view.volts == nullptr) {
        ctx_.Host.ShowMessage("There is no block to export yet: Acquire one first.");
        return;
    }
    const std::optional<QString> chosen =
        AskSavePath(QStringLiteral("*.csv"), QStringLiteral("csv"));
    if (!chosen) {
        return;
    }
    const QString path = *chosen;
    // The export lets events run once its progress shows; a block arriving then must not
    // change or free what it reads.
    const DataExport::AcquisitionDescription description = shown_.description;
    ++exportsRunning_;
    DataExport::ExportResult result;
    {
        ExportProgress::Clock clock = exportClock_;
        if (!clock) {
            clock = [this] { return ctx_.Pump.Now(); };
        }
        ExportProgress progress(this, clock, QStringLiteral("Exporting the block to %1").arg(path));
        result = DataExport::ExportBlockCsv(path.toStdString(), description, view,
                                            [&progress](std::int64_t done, std::int64_t total) {
                                                return progress.Update(done, total);
                                            });
    }
    if (--exportsRunning_ == 0) {
        pinned_.clear();
    }
    if (result.outcome == DataExport::ExportOutcome::Failed) {
        ctx_.Host.ShowMessage(result.message);
    } else if (result.outcome == DataExport::ExportOutcome::Written) {
        RememberSaveFolder(path);
        ShowSaved(path);
    }
}

bool AIBufferForm::Recording() const {
    return recorder_ != nullptr && recorder_->Recording();
}

void AIBufferForm::RecordToCsv_Toggled(bool on) {
    if (!on) {
        StopRecording("stopped by the operator");
        return;
    }
    if (Recording()) {
        ShowRecordingState();
        return;
    }
    const std::optional<QString> chosen =
        AskSavePath(QStringLiteral("*.csv"), QStringLiteral("csv"));
    if (!chosen) {
        ShowRecordingState();
        return;
    }
    const QString path = *chosen;
    recorder_ = std::make_unique<DataExport::BlockRecorder>();
    // The columns are the list's as it stands; the first block recorded confirms them.
    DataExport::AcquisitionDescription d = runDescription_;
    if (d.entries.size() != static_cast<std::size_t>(ChannelCount)) {
        d.entries.clear();
        for (std::int16_t i = 0; i < ChannelCount; ++i) {
            const auto k = static_cast<std::size_t>(i);
            d.entries.push_back({ChannelList[k], InputModeList[k], GainList[k], -1});
        }
    }
    if (!recorder_->Start(path.toStdString(), d, std::chrono::system_clock::now())) {
        const std::string message = recorder_->Message();
        recorder_.reset();
        ShowRecordingState();
        ctx_.Host.ShowMessage(message);
        return;
    }
    RememberSaveFolder(path);
    ShowRecordingState();
}

void AIBufferForm::RecordBlock() {
    if (!Recording()) {
        return;
    }
    DataExport::AcquisitionDescription d = runDescription_;
    d.blockEnded = shown_.description.blockEnded;
    d.samplesPerChannel = SampleCount;
    if (!recorder_->Append(d, WindowView())) {
        // The recording stops; the acquisition goes on.
        const std::string message = recorder_->Message();
        ShowRecordingState();
        ctx_.Host.ShowMessage(message);
    }
}

void AIBufferForm::RecordLostBlock(const std::string& reason) {
    if (!Recording()) {
        return;
    }
    if (!recorder_->MarkLost(runDescription_.samplesPerChannel, reason)) {
        const std::string message = recorder_->Message();
        ShowRecordingState();
        ctx_.Host.ShowMessage(message);
    }
}

void AIBufferForm::StopRecording(const std::string& reason, bool tellFailure) {
    if (recorder_ == nullptr) {
        ShowRecordingState();
        return;
    }
    const bool wasRecording = recorder_->Recording();
    const bool ok = recorder_->Stop(reason);
    const std::string message = recorder_->Message();
    recorder_.reset();
    ShowRecordingState();
    if (wasRecording && !ok && tellFailure) {
        ctx_.Host.ShowMessage(message);
    }
}

void AIBufferForm::ShowRecordingState() {
    const bool on = Recording();
    if (QAction* toggle = menus_ != nullptr ? MenuAction(QStringLiteral("recordToCsv")) : nullptr) {
        toggle->setChecked(on);
    }
    setWindowTitle(on ? baseTitle_ + kRecordingSuffix : baseTitle_);
}

void AIBufferForm::SaveScopePicture_Click() {
    const std::optional<QString> chosen =
        AskSavePath(QStringLiteral("*.png"), QStringLiteral("png"));
    if (!chosen) {
        return;
    }
    const QString path = *chosen;
    // The picture as kept, in device pixels.
    const QImage image = pictureCRT->Image();
    // Through the log's writer, so a pipe or a device chosen here is written, not replaced.
    QString imageProblem;
    const LogFileResult result = WriteLogFile(path, [&image, &imageProblem](QIODevice& out) {
        QImageWriter writer(&out, "png");
        if (writer.write(image)) {
            return true;
        }
        // A failed write has the system's reason on the device already.
        if (writer.error() != QImageWriter::DeviceError) {
            imageProblem = writer.errorString();
        }
        return false;
    });
    if (!result.saved) {
        const QString reason = imageProblem.isEmpty() ? result.reason : imageProblem;
        ctx_.Host.ShowMessage("The scope picture could not be saved to " + path.toStdString() +
                              ": " + reason.toStdString() + ".");
        return;
    }
    RememberSaveFolder(path);
    ShowSaved(path);
}

void AIBufferForm::CopyScopePicture_Click() {
    QImage image = pictureCRT->Image();
    QGuiApplication::clipboard()->setImage(image);
}

QString AIBufferForm::ScopeReadoutText(QPointF position) {
    // The picture is read in the scale it was drawn in; a new rate or range rescales the scope
    // but leaves the traces until the next block.
    const auto point = ScopePointAt(shown_.valid ? shown_.drawnScale : pictureCRT->DrawingScale(),
                                    pictureCRT->size(), position);
    if (!point) {
        return {};
    }
    std::vector<ReadoutSample> samples;
    const DataExport::BlockView view = ShownView();
    if (view.volts != nullptr && view.samples > 0 && view.channels > 0) {
        if (shown_.plottedTimes.empty()) {
            shown_.plottedTimes.resize(static_cast<std::size_t>(view.samples));
            shown_.plottedTimes.resize(static_cast<std::size_t>(VantrelGUIInterface::PlottedTimes(
                shown_.frequency, shown_.xLimit, shown_.plottedTimes)));
        }
        const std::int32_t j = NearestIndex(shown_.plottedTimes, point->time);
        const auto& entries = shown_.description.entries;
        const std::size_t lines =
            std::min<std::size_t>(static_cast<std::size_t>(view.channels), kReadoutChannelLines);
        for (std::size_t c = 0; c < lines && c < entries.size(); ++c) {
            const std::size_t at =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(view.channels) + c;
            samples.push_back({entries[c], j, shown_.plottedTimes[static_cast<std::size_t>(j)],
                               view.volts[at], view.counts[at]});
        }
    }
    return ReadoutText(*point, samples,
                       shown_.valid ? static_cast<std::size_t>(shown_.channels) : 0);
}

}  // namespace Forms
