#pragma once
// The trace viewer: one block drawn large with zoom, colours, a legend, axes and cursors, either
// the acquisition's last block (followed while the window is open) or a block of a CSV that
// Export or Record to CSV wrote. A top-level window without an owner; it deletes itself when
// closed.

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "viewer/TraceFile.h"
#include "viewer/ViewerBlock.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTableWidget;

namespace TraceViewer {

class TracePlot;

class TraceViewerWindow : public QWidget {
    Q_OBJECT
  public:
    // Fills the block with the acquisition's last block, using its memory again; false while
    // there is none. Empty when the viewer has no acquisition to follow.
    using BlockSource = std::function<bool(ViewerBlock& into)>;
    // A file to open (save: false) or to save a picture to (true); empty when cancelled.
    using FileChooser = std::function<QString(bool save)>;
    using MessageSink = std::function<void(const QString& text)>;
    using Clock = std::function<std::chrono::nanoseconds()>;

    explicit TraceViewerWindow(BlockSource source = {});
    ~TraceViewerWindow() override;

    // Shows the acquisition's last block, if there is one.
    void Load();
    // The acquisition has a new block: shown when following it.
    void BlockReady();
    // Opens a CSV and shows its first block; false (and a message) when it is refused.
    bool OpenFile(const QString& path);

    // Handlers, callable directly (tests) and connected to the controls.
    void cmdOpen_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdGo_Click();  // the block number typed in txtBlock
    void cmdWhole_Click();
    void chkCursors_Click();
    void chkFollow_Click();
    void cmdSavePicture_Click();
    void cmdCopyPicture_Click();
    void tblEntries_Changed(int row);

    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    void SetMessageSink(MessageSink sink) { message_ = std::move(sink); }
    // Why a picture may not be saved to a path (a file a recording is writing); empty: it may.
    using SaveGuard = std::function<QString(const QString& path)>;
    void SetSaveGuard(SaveGuard guard) { saveGuard_ = std::move(guard); }
    // The clock a long read's progress is timed by; steady_clock unless set.
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    static constexpr std::chrono::seconds kProgressAfter{1};

    const ViewerBlock* Shown() const { return shownValid_ ? &shown_ : nullptr; }
    const TraceFile* File() const { return file_.get(); }
    // Where the shown block is in the file's blocks.
    std::size_t FilePosition() const { return position_; }
    bool Following() const;
    QString CursorText() const;

    TracePlot* plotTraces = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdPrevious = nullptr;
    QPushButton* cmdNext = nullptr;
    QLineEdit* txtBlock = nullptr;
    QPushButton* cmdGo = nullptr;
    QPushButton* cmdWhole = nullptr;
    QCheckBox* chkCursors = nullptr;
    QCheckBox* chkFollow = nullptr;
    QPushButton* cmdSavePicture = nullptr;
    QPushButton* cmdCopyPicture = nullptr;
    QTableWidget* tblEntries = nullptr;
    QLabel* lblCursors = nullptr;
    QLabel* lblSource = nullptr;
    QLabel* lblNotes = nullptr;

    enum Column { EntryColumn, AverageColumn, RmsColumn, PeakColumn, T1Column, T2Column, Columns };

  signals:
    // A long read's progress dialog has just been shown.
    void ProgressShown(QProgressDialog* dialog);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void EndRead();
    void BuildControls();
    void Show(ViewerBlock block, bool keepView);
    // Fills the shown block from the acquisition and shows it.
    void FollowBlock(bool keepView);
    void ShowShown(bool keepView, const std::vector<bool>& entriesShown);
    // Which of the shown block's entries are drawn, none when no block is shown.
    std::vector<bool> EntriesShown() const;
    bool ShowFileBlock(std::size_t position);
    void FillEntries();
    void ShowCursors();
    void ShowSource(const QString& extra = {});
    void UpdateButtons();
    void Tell(const QString& text);
    QString ChoosePath(bool save);
    ReadProgress ProgressFor(const QString& label, std::unique_ptr<QProgressDialog>& dialog);

    BlockSource source_;
    FileChooser chooser_;
    MessageSink message_;
    SaveGuard saveGuard_;
    Clock clock_;
    std::unique_ptr<TraceFile> file_;
    std::size_t position_ = 0;
    QString blockMessage_;
    ViewerBlock shown_;
    bool shownValid_ = false;
    bool filling_ = false;
    bool reading_ = false;  // a read is under way, letting events run
    bool closeAfterRead_ = false;
};

}  // namespace TraceViewer
