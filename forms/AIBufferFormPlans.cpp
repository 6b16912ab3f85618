// Settings files (Load Settings..., Ctrl+O; Save Settings...) and test plans run from the
// window (Run Test Plan..., Ctrl+T), on the same library routines Acquire uses.
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>

#include "forms/AIBufferForm.h"

#include "forms/TestRunForm.h"
#include "gui/SaveFileDialog.h"
#include "gui/WindowPlacement.h"
#include "library/DeviceAccess.h"
#include "library/NumberText.h"
#include "library/RequestBuilders.h"
#include "plans/PlanParser.h"
#include "plans/PlanRunner.h"
#include "plans/RecordFiles.h"
#include "plans/SettingsFile.h"
#include "qtcore/SaveNames.h"

namespace Forms {

namespace {
// The same two values RebuildList passes, since RestoreRequest writes the same parts of the
// request.
constexpr std::int16_t kAnalogInput = VnsrLib::SubsystemCode::AnalogInput;
constexpr std::int16_t kOneBuffer = 1;

void SetChecked(QCheckBox* box, bool on) {
    box->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// A float as the window's boxes show it.
QString BoxText(double v) {
    // The text is read back by Text1_LostFocus and ParseEntry, so it has to stay in a form
    // ToSingleStrict accepts.
    return QString::fromStdString(VantrelLibrary::PlainNumberText(v));
}
}  // namespace

// Asks for an existing file through the dialog object that saving uses too. The pattern goes in as
// the file name and serves as the mark for a cancel: if it is still there afterwards, nothing was
// chosen and the result is empty.
std::optional<QString> AIBufferForm::AskOpenPath(const QString& pattern, const QString& title) {
    SaveFileDialog& dialog = ctx_.CommonDialog1;
    dialog.FileName = pattern;
    dialog.Filter = pattern;
    dialog.InitDir = DialogStartFolder();
    // An earlier AskSavePath may have left its suffix here; it sets its own again on the next
    // save.
    dialog.DefaultExt.clear();
    dialog.Title = title;
    dialog.ShowOpen();
    dialog.Title = QStringLiteral("Save Data");
    if (dialog.FileName == pattern || dialog.FileName.isEmpty()) {
        return std::nullopt;
    }
    return dialog.FileName;
}

// Returns true when the caller must stop, after telling the operator. The text in what completes
// the sentence, as in "then load the settings."
bool AIBufferForm::RefuseWhileRunning(const std::string& what) {
    // Both signs are needed: Acquire is disabled while the board is busy, and the test run window
    // reports a run of its own. Without that window the button alone decides.
    if (cmdAcquire->isEnabled() && (testRunWindow_ == nullptr || !testRunWindow_->Running())) {
        return false;
    }
    ctx_.Host.ShowMessage(
        "An acquisition or a test plan is running: untick Continuous and let "
        "it stop, then " +
        what + ".");
    return true;
}

// Reads and checks the whole file before touching a control, then fills the boxes and passes the
// values on through the handlers the operator's own edits use.
void AIBufferForm::mnuLoadSettings_Click() {
    if (RefuseWhileRunning("load the settings")) {
        return;
    }
    const std::optional<QString> path =
        AskOpenPath(QStringLiteral("*.json"), QStringLiteral("Load Settings"));
    if (!path) {
        return;
    }
    const TestPlans::SettingsRead read = TestPlans::ReadSettingsFile(path->toStdString());
    if (!read.request) {
        // Nothing of the file is taken: the window keeps its settings.
        ctx_.Host.ShowMessage(read.error);
        return;
    }
    RememberSaveFolder(*path);
    const VantrelLibrary::AcquisitionRequest& r = *read.request;
    Text1->setText(BoxText(r.Frequency));
    Text2->setText(QString::number(r.Samples));
    // Set by hand because no handler for Text2 is called here; Text1_LostFocus and Text6_LostFocus
    // record the accepted text of their boxes themselves.
    acceptedText2_ = Text2->text();
    SetChecked(Nulbase, r.ZeroCorrection);
    SetChecked(Check2, r.ExternalTrigger);
    SetChecked(Check3, r.TriggerPolarity != 0);
    SetChecked(Check4, r.ExternalClock);
    // The analog trigger travels beside the request, not in it, both here and when saving.
    SetChecked(Check5, read.analogTriggerRequested);
    if (r.TransferChoice == VantrelLibrary::TransferChoice::Interrupt) {
        // The handler also writes the session's TransferChoice and sets up the device, which
        // ticking the button would not do.
        Option2_Click();
    } else {
        Option1_Click();
    }
    // Must come before RebuildList, which sizes the data arrays and the buffers from SampleCount.
    SampleCount = r.Samples;
    List1->clear();
    for (std::size_t i = 0; i < r.ChannelList.size(); ++i) {
        // The blank after the first comma is needed: ParseEntry takes the two characters there as
        // the mode. From "0, 2, -1" it reads " 2"; from "0,2,-1" it would read "2,", which is no
        // number.
        List1->addItem(QStringLiteral("%1, %2, %3")
                           .arg(r.ChannelList[i])
                           .arg(r.InputModeList[i])
                           .arg(BoxText(r.GainList[i])));
    }
    Command4->setEnabled(List1->count() > 0);
    // Also raises listGeneration_, so LastBlock stops offering a block acquired with the earlier
    // list.
    RebuildList();
    // The same checks and updates as typing into the boxes.
    Text1_LostFocus();
    // An unchanged number skips the handler, which would open and validate the device again.
    if (r.DeviceNumber != ctx_.Session.DeviceNumber) {
        Text6->setText(QString::number(r.DeviceNumber));
        Text6_LostFocus();
    }
    lblStatus->setText(*path + QStringLiteral(" is loaded."));
}

void AIBufferForm::mnuSaveSettings_Click() {
    const std::optional<QString> path = AskSavePath(
        {QStringLiteral("Save Settings"), QStringLiteral("*.json"), QStringLiteral("json"),
         SuggestedFileName(QStringLiteral("settings"), std::chrono::system_clock::now(),
                           ChannelList, QStringLiteral("json"))});
    if (!path) {
        return;
    }
    VantrelLibrary::AcquisitionRequest r = WindowRequest();
    // The box may hold a newer count than the request. A whole number above 0 replaces it; an
    // empty box, text or 0 leaves the request's own count.
    const std::optional<std::int32_t> samples =
        VantrelLibrary::ToInt32Strict(Text2->text().toStdString());
    if (samples && *samples > 0) {
        r.Samples = *samples;
    }
    DataExport::AcquisitionDescription d =
        TestPlans::DescribeRequest(r, 0, ctx_.VantrelSR1, NULBASE_VERSION);
    d.analogTriggerRequested = Check5->checkState() == Qt::Checked;
    std::string reason;
    if (!TestPlans::WriteSettingsFile(path->toStdString(), d, reason)) {
        ctx_.Host.ShowMessage(path->toStdString() + " was not saved: " + reason);
        return;
    }
    // Reached after a successful write, so a failed save leaves the remembered folder as it was.
    RememberSaveFolder(*path);
    ShowSaved(*path);
}

// Prepares a run without starting it: the plan is parsed and kept in plan_, and the test run
// window starts it through onStart.
void AIBufferForm::mnuRunTestPlan_Click() {
    if (testRunWindow_ != nullptr && testRunWindow_->isVisible()) {
        testRunWindow_->raise();
        testRunWindow_->activateWindow();
        return;
    }
    if (RefuseWhileRunning("run the test plan")) {
        return;
    }
    const std::optional<QString> path =
        AskOpenPath(QStringLiteral("*.toml"), QStringLiteral("Run Test Plan"));
    if (!path) {
        return;
    }
    std::string bytes;
    // Hands back the file's bytes as well, so the hash kept for the record comes from the same
    // read as the plan.
    TestPlans::PlanParse parse = TestPlans::ParsePlanFile(path->toStdString(), &bytes);
    if (!parse.plan) {
        ctx_.Host.ShowMessage("The test plan was not run: " + parse.error.Text());
        return;
    }
    RememberSaveFolder(*path);
    plan_ = std::move(*parse.plan);
    // The window's device: the one the operator has open.
    plan_->device = ctx_.Session.DeviceNumber;
    planPath_ = *path;
    planSha256_ =
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    // A visible window returned above and a running one was refused, so at most an idle, hidden
    // one is deleted here.
    delete testRunWindow_.data();
    testRunWindow_ = new TestRunForm(this, QString::fromStdString(plan_->name), planPath_,
                                     ctx_.Session.DeviceNumber);
    testRunWindow_->setAttribute(Qt::WA_DeleteOnClose);
    // Runs the plan kept in plan_; a later change to the file counts once it is chosen again.
    testRunWindow_->onStart = [this] { RunPlanInWindow(); };
    testRunWindow_->onSave = [this] { SaveTestRecord(); };
    connect(this, &AIBufferForm::Unloading, testRunWindow_.data(), &QWidget::close);
    // As large as it wants where the screen has room, frame included, and placed as the tool
    // windows are.
    VantrelGUIInterface::FitOnScreen(*testRunWindow_, *this);
    const QWidget* const others[] = {dacWindow_.data(), dioWindow_.data(), spectrumWindow_.data()};
    VantrelGUIInterface::PlaceToolWindow(*testRunWindow_, *this, others);
    VantrelGUIInterface::ShowInFront(*testRunWindow_);
}

// Runs the kept plan to its end within this call, then gives the board back to the window, shows
// the result and hands the record to the database.
void AIBufferForm::RunPlanInWindow() {
    // Checked again because an acquisition may have started since the plan was chosen.
    if (!plan_ || testRunWindow_ == nullptr || RefuseWhileRunning("run the test plan")) {
        return;
    }
    TestRunForm& run = *testRunWindow_;
    TestPlans::RunInfo info;
    info.planFile = planPath_.toStdString();
    info.planSha256 = planSha256_;
    info.serial = run.Serial().toStdString();
    info.board = ctx_.BoardName;
    info.hostName = QSysInfo::machineHostName().toStdString();
    info.programVersion = NULBASE_VERSION;
    info.openAndRelease = false;
    TestPlans::RunObserver observer;
    // The operator can close the window during the run, and closing deletes it. This pointer then
    // turns null, while the reference run would dangle; use window once the runner has started.
    QPointer<TestRunForm> window = &run;
    observer.measured = [window](const TestPlans::StepRecord& s,
                                 const TestPlans::MeasurementRecord& m) {
        if (window != nullptr) {
            window->ShowMeasurement(s, m);
        }
    };
    // A closed window counts as a cancel, so the plan does not go on unseen.
    observer.cancelled = [window] { return window == nullptr || window->CancelRequested(); };

    // The board is the plan's until it ends: Acquire waits, and the window's events come back
    // with its own request afterwards.
    run.RunStarted();
    // Also makes RefuseWhileRunning refuse a settings load or a second start during the run.
    cmdAcquire->setEnabled(false);
    TestPlans::PlanRunner runner(ctx_.VantrelSR1, ctx_.VantrelLDD1, ctx_.Pump);
    lastRecord_ = runner.Run(*plan_, info, observer);
    // The event sink and the window's request are put back before Acquire is enabled, so the next
    // acquisition does not start on the plan's channels.
    ctx_.VantrelSR1.SetEventSink(this);
    RestoreRequest();
    cmdAcquire->setEnabled(true);
    if (window != nullptr) {
        window->RunEnded(*lastRecord_);
    }
    // Done even when the window is gone. StoreTestRecord's task holds its own copy, so a later run
    // may replace lastRecord_ while the storing goes on.
    StoreTestRecord(*lastRecord_);
}

// Unlike RebuildList, this leaves the data arrays and listGeneration_ alone, so the block acquired
// before the plan is kept.
void AIBufferForm::RestoreRequest() {
    // What a list edit writes; Acquire writes the rest.
    VantrelLibrary::SetupChannelGainList(ctx_.VantrelSR1, kAnalogInput, ChannelCount, ChannelList,
                                         GainList, InputModeList);
    VantrelLibrary::SetupBuffers(ctx_.VantrelSR1, kOneBuffer, static_cast<float>(SampleCount),
                                 ChannelCount);
}

// Writes the last run's record to a file of the operator's choice, apart from the database. Before
// the first run has ended there is no record and nothing happens.
void AIBufferForm::SaveTestRecord() {
    if (!lastRecord_) {
        return;
    }
    const std::optional<QString> path = AskSavePath(
        {QStringLiteral("Save Test Record"), QStringLiteral("*.json"), QStringLiteral("json"),
         SuggestedFileName(QStringLiteral("record"), std::chrono::system_clock::now(), ChannelList,
                           QStringLiteral("json"))});
    if (!path) {
        return;
    }
    std::string reason;
    if (!TestPlans::WriteRecordJson(path->toStdString(), *lastRecord_, reason)) {
        ctx_.Host.ShowMessage(reason);
        return;
    }
    RememberSaveFolder(*path);
    ShowSaved(*path);
}

}  // namespace Forms
