#pragma once
// The acquisition window: parameters, the channel/gain list, the scope, the statistics list
// and the run control of the buffered analog-input request.

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "component/EventPump.h"
#include "component/VantrelEvents.h"
#include "forms/AIBufferFormContext.h"
#include "forms/AIBufferFormControls.h"
#include "forms/HistoryForm.h"
#include "forms/ScopePicture.h"
#include "forms/ShownBlock.h"
#include "forms/SpectrumForm.h"
#include "forms/TestRunForm.h"
#include "forms/dacform.h"
#include "forms/dioform.h"
#include "gui/SaveFileDialog.h"
#include "library/AcquisitionSequence.h"
#include "plans/TestPlan.h"
#include "plans/TestRecord.h"
#include "results/DatabaseUrl.h"
#include "viewer/TraceViewerWindow.h"

class QAction;
class QMenu;
class QThreadPool;
class QTimer;

namespace DataExport {
class BlockRecorder;
}

namespace Forms {

class AcquisitionMenus;

enum class MenuPlace : unsigned;

// Its variables and controls are its own members, by the design's names (AIBufferFormControls.h).
class AIBufferForm : public QWidget,
                     public AIBufferFormVariables,
                     public AIBufferFormControls,
                     public VnsrLib::VantrelSREvents {
    Q_OBJECT
  public:
    explicit AIBufferForm(AIBufferFormContext context, QWidget* parent = nullptr);
    ~AIBufferForm() override;

    // The window's start-up. May end the program through the host.
    void Load();

    // Rescales the scope from the range box and the sweep time.
    void Setup_Device();

    // Handlers, callable directly (tests) and connected to the controls.
    void Option1_Click();
    void Option2_Click();
    void Option3_Click();
    void Option4_Click();
    void Text1_LostFocus();
    void Text3_LostFocus();
    void Text6_LostFocus();
    void Command3_Click();  // Add
    void Command4_Click();  // Delete
    void Command5_Click();  // Clear
    void cmdAcquire_Click();
    void cmdExit_Click();
    void Command1_Click();         // D/A
    void Command2_Click();         // DIO
    void Command6_Click();         // Save Data
    void mnuSpectrum_Click();      // Spectrum... in the context menus, also Ctrl+F
    void mnuLoadSettings_Click();  // Load Settings..., also Ctrl+O
    void mnuSaveSettings_Click();  // Save Settings...
    void mnuRunTestPlan_Click();   // Run Test Plan..., also Ctrl+T
    void mnuHistory_Click();       // History...: a unit's stored runs
    // Where the test plans run from the window are stored: nowhere until the program says (the
    // default file, --db or --no-db); `dataFolder` holds the spool.
    void SetResultsDatabase(std::optional<TestResults::DatabaseUrl> url, std::string dataFolder);
    // The window of the test plan being run; null when none is open.
    TestRunForm* TestRunWindow() const { return testRunWindow_; }
    // The record of the last plan run from the window.
    const std::optional<TestPlans::TestRecord>& LastTestRecord() const { return lastRecord_; }
    // The block the scope shows, as the Spectrum window reads it; nothing before the first.
    std::optional<SpectrumBlock> LastBlock() const;
    void mnuTraceViewer_Click();  // Trace Viewer... in the context menus, also Ctrl+G
    // Opens the trace viewer on a CSV (--open); false when the file is refused.
    bool OpenInViewer(const QString& path);
    // Shares the block the scope shows with the viewer's block; false before the first.
    bool FillViewerBlock(TraceViewer::ViewerBlock& block);

    // Getting data out (the context menus of the scope and the statistics list).
    void ExportBlock_Click();  // Export Block as CSV..., also Ctrl+E
    void RecordToCsv_Toggled(bool on);
    void SaveScopePicture_Click();
    void CopyScopePicture_Click();
    // The scope as the operator reads it: the plot, its axis labels and a caption line.
    ComposedScopePicture ScopePicture();
    // A new context menu of the scope or the list, as a right click shows it.
    QMenu* ContextMenu(MenuPlace place);
    QAction* MenuAction(const QString& name) const;
    bool Recording() const;
    // The pointer readout at a position over the scope; empty where there is nothing to read.
    QString ScopeReadoutText(QPointF position);
    // The clock a long export's progress is timed by; the event pump's unless set.
    void SetExportClock(std::function<std::chrono::nanoseconds()> clock) {
        exportClock_ = std::move(clock);
    }
    // The block the scope shows, as the export writes it.
    const ShownBlock& Shown() const { return shown_; }

    // The tool windows; null once a closed one has been deleted.
    dacform* DacWindow() const { return dacWindow_; }
    dioform* DioWindow() const { return dioWindow_; }
    SpectrumForm* SpectrumWindow() const { return spectrumWindow_; }
    TraceViewer::TraceViewerWindow* ViewerWindow() const { return viewerWindow_; }
    HistoryForm* HistoryWindow() const { return historyWindow_; }
    // A finished run's record is being stored (off the window's thread).
    bool StoringTestRecord() const { return storing_ > 0; }
    // Where the scope is, with its labels, on the screen: a tool window keeps clear of it.
    QRect ScopeArea() const;

    // Driver events.
    void RequestStarted() override;
    void RequestDone() override;
    void BufferReady(std::int16_t& bufferIndex) override;
    void DataOverrun() override;

    // Stops a running request and releases the driver, once; for every way the program ends.
    void ReleaseOnEnd();
    bool DriverReleased() const { return released_; }

    // How long Exit waits for a stopped request to finish before it releases anyway.
    static constexpr std::chrono::seconds ExitWaitLimit{3};
    // The program's status when it ends after "Data Lost!"; a normal Exit ends with 0.
    static constexpr int DataLostExitStatus = 3;

    // A request from outside (SIGTERM, SIGINT, named by `signalName`) to end the program. An
    // export in progress is finished when it will end within ExportFinishLimit, cancelled
    // otherwise, and the program ends after it; standard error says which. True when the end
    // waits for the export; false when the caller ends the program now (a recording then stops
    // as Stop does, at the release).
    bool EndRequested(const std::string& signalName);
    static constexpr std::chrono::seconds ExportFinishLimit{3};

    // Refreshes the run progress beside the status line (a timer calls it while running).
    void UpdateRunProgress();

  signals:
    // The window is about to unload: the tool windows close with it.
    void Unloading();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void BuildControls();
    // What Acquire asks the board for, from the window's boxes and list.
    VantrelLibrary::AcquisitionRequest WindowRequest() const;
    // SamplePeriod x SampleCount in double precision, kept as a single.
    void UpdateSweepTime();
    // A list entry as the three boxes give it: "channel, mode, gain".
    QString NewEntryText() const;
    void ShowStatusText();
    void ConnectHandlers();
    void RebuildList();
    void RedimDataArrays(std::int16_t channels);
    bool ParseEntry(const QString& entry, std::int16_t& channel, std::int16_t& mode,
                    float& gain) const;
    void ShowBadInput(const std::string& text);
    void StartRunProgress();
    void StopRunProgress();
    // A dropped block: what the operator sees until the next Acquire, and what Save Data asks.
    void ShowDrop(const QString& shortReason, const std::string& reason);
    void ClearDrop();
    bool ConfirmSaveAfterDrop();
    // "<path> is saved." in the status line, which it takes whole.
    void ShowSaved(const QString& path);
    // The dialog's answer with ".log" added where it has no suffix; nothing on a cancel.
    std::optional<QString> AskLogPath();
    void SaveLog(const QString& path);

    void BuildMenus();
    // What the request just built holds, for the sidecar, the tooltips and the recording.
    void DescribeRun();
    void ShowRateToolTip();
    void SetStatisticsToolTips();
    void KeepShownBlockApart();
    void TakeShownBlock();
    DataExport::BlockView ShownView() const;
    DataExport::BlockView WindowView() const;
    void RecordBlock();
    void RecordLostBlock(const std::string& reason);
    // `tellFailure`: a close that fails is reported in a message (never while the program ends).
    void StopRecording(const std::string& reason, bool tellFailure = true);
    void ShowRecordingState();
    // The save dialog for files matching `pattern`, opened in the folder of the last save (kept
    // across starts); the answer with ".suffix" added to a new name without one, nothing when
    // cancelled or refused. The Spectrum window's saves ask it too.
    std::optional<QString> AskSavePath(const SaveQuestion& question);
    // Why `path` may not be written while recording; empty when it may.
    QString RecordingsOwnFile(const QString& path, const QString& suffix) const;
    void RememberSaveFolder(const QString& path);
    // The suggested name for a save of the shown block: its time and its entries.
    QString ShownBlockFileName(const QString& stem, const QString& suffix) const;
    // The scope picture's caption: time span, rate, entries and the block's date.
    QString ScopeCaption(const VantrelGUIInterface::UserScale& drawn) const;
    // Draws the shown block again in the scope's present scale.
    void RedrawShownBlock();
    // What the status line says when a recording ends while the program runs.
    void ShowRecordingEnded(const DataExport::BlockRecorder& recorder);
    // The open dialog for files matching `pattern`; nothing when cancelled.
    std::optional<QString> AskOpenPath(const QString& pattern, const QString& title);
    // True, after a message, while an acquisition or a plan runs.
    bool RefuseWhileRunning(const std::string& what);
    void RunPlanInWindow();
    void RestoreRequest();
    void SaveTestRecord();

    AIBufferFormContext ctx_;
    bool loaded_ = false;
    bool exiting_ = false;
    bool released_ = false;
    // From a data overrun or Exit on, the program is ending: a request that finishes then only
    // lets Exit's wait end.
    bool ending_ = false;
    // After an overrun the status line keeps "Data Lost" to the end.
    bool dataLost_ = false;
    // Centred again, once, when the window manager's frame around the window is first known.
    bool placedInFrame_ = false;
    void PlaceInFrame();

    // Last accepted texts, shown again when a box's new text is refused.
    QString acceptedText1_;
    QString acceptedText2_;
    QString acceptedText6_;

    // The layout of the block the running request fills, as it was at Acquire; a block that
    // does not match the window's arrays any more is dropped.
    std::uint64_t listGeneration_ = 0;
    std::uint64_t runListGeneration_ = 0;
    std::int32_t runBufferSamples_ = 0;
    // Why the last block was dropped; empty when the arrays are not a dropped block's zeros.
    std::string droppedBecause_;

    // Disabling a focused Acquire moves the focus on; the end of the run gives it back.
    QPointer<QWidget> focusBeforeRun_;
    QPointer<QWidget> focusMovedTo_;

    VnsrLib::EventPump::Clock runStartedAt_{0};
    double runExpectedSeconds_ = 0.0;
    bool runWaitsForBoard_ = false;
    QTimer* progressTimer_ = nullptr;

    // When the running request was executed, on the pump's clock: its first sample, unless the
    // board waits for a trigger or a clock.
    VnsrLib::EventPump::Clock runRefreshAt_{0};
    // The recording's sidecar is written at the latest a second after a block it does not count.
    void ScheduleRecordingState();
    void SaveRecordingState();
    bool recordingStatePending_ = false;
    VnsrLib::EventPump::Ticket recordingStateTicket_ = 0;
    // A request to end from outside, while an export runs: the signal's name, and whether the
    // export was found to finish in time (decided once).
    std::string endRequest_;
    std::optional<bool> endFinishesExport_;

    DataExport::AcquisitionDescription runDescription_;
    ShownBlock shown_;
    std::function<std::chrono::nanoseconds()> exportClock_;
    // Arrays an export in progress still reads, freed when it ends (or when the viewer does).
    int exportsRunning_ = 0;
    std::vector<PinnedArrays> pinned_;
    std::unique_ptr<DataExport::BlockRecorder> recorder_;
    AcquisitionMenus* menus_ = nullptr;
    QString baseTitle_;

    // One instance of each tool window; each deletes itself when closed.
    QPointer<dacform> dacWindow_;
    QPointer<dioform> dioWindow_;
    QPointer<SpectrumForm> spectrumWindow_;
    QPointer<TraceViewer::TraceViewerWindow> viewerWindow_;
    QPointer<TestRunForm> testRunWindow_;
    std::optional<TestPlans::TestPlan> plan_;
    QString planPath_;
    std::string planSha256_;
    std::optional<TestPlans::TestRecord> lastRecord_;
    QPointer<HistoryForm> historyWindow_;
    std::optional<TestResults::DatabaseUrl> resultsDatabase_;
    std::string resultsDataFolder_;
    void StoreTestRecord(const TestPlans::TestRecord& record);
    // One record at a time, in the order run; its pool waits for the last when the window goes.
    QThreadPool* storePool_ = nullptr;
    int storing_ = 0;
};

}  // namespace Forms
