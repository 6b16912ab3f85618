/*
 * Shows one block of traces at a time in a window: the plot, the cursors' readings, a table of
 * entries and some notes. A block comes from a CSV through OpenFile, ShowFileBlock and Show, or
 * from the acquisition through Load or BlockReady and FollowBlock; both paths end in ShowShown,
 * which hands the plot a pointer to shown_ and refills the table. shownValid_ tells whether shown_
 * may be read, and it must be cleared whenever the plot is given null. A file read runs on this
 * thread and lets events in once its progress dialog is up, so reading_ keeps a second read or a
 * close from starting under it.
 */
#include "viewer/TraceViewerWindow.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <charconv>

#include "export/OutputFile.h"
#include "viewer/AxisTicks.h"
#include "viewer/Cursors.h"
#include "viewer/Palette.h"
#include "viewer/TracePlot.h"

namespace TraceViewer {

namespace {
QString Text(const std::string& s) {
    return QString::fromStdString(s);
}

QString Volts(double v) {
    return Text(ReadoutText(v, "V"));
}

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// Whether two paths name one file, through symbolic links and relative parts.
bool SameFile(const QString& a, const QString& b) {
    const QFileInfo x(a);
    const QFileInfo y(b);
    // canonicalFilePath gives an empty string for a file that does not exist, so two different
    // missing files would compare equal. Only when both exist is it used; otherwise the absolute
    // paths are compared.
    if (x.exists() && y.exists()) {
        return x.canonicalFilePath() == y.canonicalFilePath();
    }
    return x.absoluteFilePath() == y.absoluteFilePath();
}

QIcon Swatch(std::size_t entry) {
    QPixmap p(16, 16);
    p.fill(QColor::fromRgb(StyleOf(entry).rgb));
    return QIcon(p);
}
}  // namespace

TraceViewerWindow::TraceViewerWindow(BlockSource source)
    : QWidget(nullptr), source_(std::move(source)) {
    setObjectName(QStringLiteral("TraceViewerWindow"));
    // Closing deletes the window, so it must be made with new, and a pointer kept elsewhere
    // dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Trace Viewer"));
    // Comes first: ShowSource and UpdateButtons use the labels and buttons that it creates.
    BuildControls();
    resize(960, 680);
    ShowSource();
    UpdateButtons();
}

TraceViewerWindow::~TraceViewerWindow() = default;

void TraceViewerWindow::BuildControls() {
    auto* top = new QHBoxLayout;
    cmdOpen = Button(this, "cmdOpen", QStringLiteral("&Open\u2026"));
    cmdPrevious = Button(this, "cmdPrevious", QStringLiteral("< &Previous"));
    auto* lblBlock = new QLabel(QStringLiteral("&Block:"), this);
    txtBlock = new QLineEdit(this);
    txtBlock->setObjectName(QStringLiteral("txtBlock"));
    // A 64-bit block number has at most 19 digits, so a number too large can still be typed;
    // cmdGo_Click refuses it when from_chars reports the overflow.
    txtBlock->setMaxLength(20);
    txtBlock->setMaximumWidth(
        txtBlock->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12);
    lblBlock->setBuddy(txtBlock);
    cmdGo = Button(this, "cmdGo", QStringLiteral("&Go"));
    cmdNext = Button(this, "cmdNext", QStringLiteral("&Next >"));
    cmdWhole = Button(this, "cmdWhole", QStringLiteral("&Whole Block"));
    chkCursors = new QCheckBox(QStringLiteral("&Cursors"), this);
    chkCursors->setObjectName(QStringLiteral("chkCursors"));
    chkFollow = new QCheckBox(QStringLiteral("&Follow acquisition"), this);
    chkFollow->setObjectName(QStringLiteral("chkFollow"));
    cmdSavePicture = Button(this, "cmdSavePicture", QStringLiteral("&Save Picture\u2026"));
    cmdCopyPicture = Button(this, "cmdCopyPicture", QStringLiteral("Cop&y Picture"));
    // Two rows, so the window fits a small screen: the file and its blocks, then the view.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdOpen, cmdPrevious, lblBlock, txtBlock,
                                                      cmdGo, cmdNext, chkFollow}) {
        top->addWidget(w);
    }
    top->addStretch(1);
    auto* second = new QHBoxLayout;
    second->addWidget(cmdWhole);
    second->addWidget(chkCursors);
    second->addStretch(1);
    second->addWidget(cmdSavePicture);
    second->addWidget(cmdCopyPicture);

    plotTraces = new TracePlot(this);
    lblCursors = new QLabel(this);
    lblCursors->setObjectName(QStringLiteral("lblCursors"));
    lblCursors->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblCursors->setWordWrap(true);
    tblEntries = new QTableWidget(0, Columns, this);
    tblEntries->setObjectName(QStringLiteral("tblEntries"));
    tblEntries->setHorizontalHeaderLabels(
        {QStringLiteral("Entry (tick to show)"), QStringLiteral("Average"),
         QStringLiteral("RMS about the average"), QStringLiteral("Peak-to-peak"),
         QStringLiteral("At T1"), QStringLiteral("At T2")});
    tblEntries->verticalHeader()->setVisible(false);
    tblEntries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblEntries->setSelectionMode(QAbstractItemView::NoSelection);
    tblEntries->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    tblEntries->horizontalHeader()->setStretchLastSection(true);
    // Rows as tall as their text: four entries show without scrolling.
    const int row = tblEntries->fontMetrics().height() + 6;
    tblEntries->verticalHeader()->setDefaultSectionSize(row);
    tblEntries->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // With a font 16 pixels high a row is 22, so the table stays between 66 and 154 pixels, header
    // included. Spare height goes to the plot, the one widget added to the layout with a stretch.
    tblEntries->setMaximumHeight(row * 7);
    tblEntries->setMinimumHeight(row * 3);
    lblSource = new QLabel(this);
    lblSource->setObjectName(QStringLiteral("lblSource"));
    lblSource->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSource->setWordWrap(true);
    lblNotes = new QLabel(this);
    lblNotes->setObjectName(QStringLiteral("lblNotes"));
    lblNotes->setWordWrap(true);
    lblNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(second);
    layout->addWidget(plotTraces, 1);
    layout->addWidget(lblCursors);
    layout->addWidget(tblEntries);
    layout->addWidget(lblSource);
    layout->addWidget(lblNotes);

    connect(cmdOpen, &QPushButton::clicked, this, [this] { cmdOpen_Click(); });
    connect(cmdPrevious, &QPushButton::clicked, this, [this] { cmdPrevious_Click(); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
    connect(cmdGo, &QPushButton::clicked, this, [this] { cmdGo_Click(); });
    connect(txtBlock, &QLineEdit::returnPressed, this, [this] { cmdGo_Click(); });
    connect(cmdWhole, &QPushButton::clicked, this, [this] { cmdWhole_Click(); });
    // The boxes are connected by clicked and not toggled, so the setChecked calls in Load and
    // OpenFile do not come back through chkFollow_Click.
    connect(chkCursors, &QCheckBox::clicked, this, [this] { chkCursors_Click(); });
    connect(chkFollow, &QCheckBox::clicked, this, [this] { chkFollow_Click(); });
    connect(cmdSavePicture, &QPushButton::clicked, this, [this] { cmdSavePicture_Click(); });
    connect(cmdCopyPicture, &QPushButton::clicked, this, [this] { cmdCopyPicture_Click(); });
    // itemChanged also fires when the code itself fills or rewrites a cell; tblEntries_Changed
    // drops those calls while filling_ is set.
    connect(tblEntries, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { tblEntries_Changed(item->row()); });
    connect(plotTraces, &TracePlot::CursorsChanged, this, [this] { ShowCursors(); });

    const auto shortcut = [this](QKeySequence keys, auto handler) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, handler);
    };
    // A shortcut calls its handler whether or not the matching button is greyed, so the handlers
    // check the file and position again themselves.
    shortcut(QKeySequence(Qt::Key_PageUp), [this] { cmdPrevious_Click(); });
    shortcut(QKeySequence(Qt::Key_PageDown), [this] { cmdNext_Click(); });
    shortcut(QKeySequence::Open, [this] { cmdOpen_Click(); });
    shortcut(QKeySequence::Save, [this] { cmdSavePicture_Click(); });
    shortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), [this] { cmdCopyPicture_Click(); });
    plotTraces->setFocus();
}

bool TraceViewerWindow::Following() const {
    return source_ && chkFollow->isChecked();
}

// Called once the window is built, to take the source's present block with a fresh view. If the
// source has none yet, FollowBlock shows nothing and ShowSource says so.
void TraceViewerWindow::Load() {
    chkFollow->setChecked(static_cast<bool>(source_));
    if (source_) {
        FollowBlock(false);
    }
    ShowSource();
    UpdateButtons();
}

// Ignored while a file is on show, because OpenFile clears the tick. keepView is true here, so a
// zoom survives from one acquired block to the next as long as the number of entries is the same.
void TraceViewerWindow::BlockReady() {
    if (!Following()) {
        return;
    }
    FollowBlock(true);
    ShowSource();
}

void TraceViewerWindow::chkFollow_Click() {
    // Unticking does nothing to the picture: the last block stays on show and BlockReady stops
    // replacing it.
    if (chkFollow->isChecked()) {
        file_.reset();
        blockMessage_.clear();
        // Cleared before FollowBlock, so that EntriesShown returns an empty list and the ticks of
        // the file's entries are not carried over to the acquisition's.
        shownValid_ = false;
        plotTraces->SetBlock(nullptr, false);
        if (source_) {
            FollowBlock(false);
        }
        // Needed even after FollowBlock: if the source had no block, this is what empties the
        // table of the file's rows.
        FillEntries();
    }
    ShowSource();
    UpdateButtons();
}

// The ticks of the block on show, in entry order, or an empty list when there is none. An empty
// list differs in size from the next block's entries, so ShowShown then starts afresh.
std::vector<bool> TraceViewerWindow::EntriesShown() const {
    std::vector<bool> entriesShown;
    for (std::size_t c = 0; shownValid_ && c < shown_.entries.size(); ++c) {
        entriesShown.push_back(plotTraces->EntryShown(c));
    }
    return entriesShown;
}

void TraceViewerWindow::Show(ViewerBlock block, bool keepView) {
    // Read before shown_ is replaced, since EntriesShown takes its count from the old block's
    // entries.
    const std::vector<bool> entriesShown = EntriesShown();
    shown_ = std::move(block);
    ShowShown(keepView, entriesShown);
}

void TraceViewerWindow::FollowBlock(bool keepView) {
    // Must come before source_ writes into shown_, for the count of old entries is gone
    // afterwards.
    const std::vector<bool> entriesShown = EntriesShown();
    // Filled in place, on this thread: nothing draws it before SetBlock has seen it again.
    if (!source_(shown_)) {
        // A source that returns false may still have changed shown_, which the plot points to. If
        // what is left cannot be drawn, the plot has to let go of it and the table is emptied;
        // otherwise the display stays as it is.
        if (shownValid_ && !shown_.Drawable()) {
            shownValid_ = false;
            plotTraces->SetBlock(nullptr, false);
            FillEntries();
        }
        return;
    }
    ShowShown(keepView, entriesShown);
}

void TraceViewerWindow::ShowShown(bool keepView, const std::vector<bool>& entriesShown) {
    // Only the number of entries is compared, not which entries they are. Ticks of {on, off} pass
    // to a new block of two entries; a block of three gets neither the old ticks nor the old view,
    // even with keepView.
    const bool sameEntries = entriesShown.size() == shown_.entries.size();
    shownValid_ = true;
    // The plot keeps the pointer and shown_ is a member, so the address is the same for each
    // block. SetBlock must therefore be called after every change of the contents, or the plot
    // would not know of it.
    plotTraces->SetBlock(&shown_, keepView && sameEntries);
    for (std::size_t c = 0; sameEntries && c < entriesShown.size(); ++c) {
        // Done after SetBlock and before FillEntries, which reads the ticks back from the plot.
        plotTraces->SetEntryShown(c, entriesShown[c]);
    }
    FillEntries();
    ShowCursors();
}

void TraceViewerWindow::FillEntries() {
    // Setting items raises itemChanged; without this flag each new row would be taken for a tick
    // made by the user.
    filling_ = true;
    const std::size_t n = shownValid_ ? shown_.entries.size() : 0;
    tblEntries->setRowCount(static_cast<int>(n));
    for (std::size_t c = 0; c < n; ++c) {
        const int row = static_cast<int>(c);
        auto* name = new QTableWidgetItem(Swatch(c), Text(LegendText(shown_, c)));
        name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        name->setCheckState(plotTraces->EntryShown(c) ? Qt::Checked : Qt::Unchecked);
        // The table takes ownership of the item and deletes the one it replaces, so the rows can
        // be refilled without clearing them first.
        tblEntries->setItem(row, EntryColumn, name);
        // A block may carry fewer statistics than entries; the entries without any show a default
        // ChannelStats instead of reading past the end.
        const VantrelLibrary::ChannelStats s =
            c < shown_.stats.size() ? shown_.stats[c] : VantrelLibrary::ChannelStats{};
        const double values[] = {s.Average, s.Rms, s.PeakToPeak};
        for (int k = 0; k < 3; ++k) {
            auto* item = new QTableWidgetItem(Volts(values[k]));
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Relies on the three value columns following each other in the order of the array:
            // average, RMS, peak-to-peak.
            tblEntries->setItem(row, AverageColumn + k, item);
        }
        // The cursor cells are made empty here and get their text from ShowCursors, which then
        // only rewrites text when a cursor is dragged.
        for (const int column : {T1Column, T2Column}) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled);
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            tblEntries->setItem(row, column, item);
        }
    }
    // ShowCursors sets and clears the flag itself, so calling it inside the loop would end the
    // guard too early.
    filling_ = false;
    ShowCursors();
}

void TraceViewerWindow::tblEntries_Changed(int row) {
    if (filling_ || row < 0 || row >= tblEntries->rowCount()) {
        return;
    }
    const QTableWidgetItem* item = tblEntries->item(row, EntryColumn);
    // Row and entry index are the same number, as FillEntries puts entry c in row c; sorting the
    // table would break this.
    plotTraces->SetEntryShown(static_cast<std::size_t>(row), item->checkState() == Qt::Checked);
}

QString TraceViewerWindow::CursorText() const {
    if (!shownValid_ || !plotTraces->CursorsShown()) {
        return QStringLiteral("Cursors off (tick Cursors; drag a cursor's line to move it).");
    }
    const auto r = ReadCursors(shown_, plotTraces->Cursors());
    if (!r) {
        return {};
    }
    // Each single arg fills the lowest marker left, so the calls must stay in the order %1 to %4;
    // the last one fills %5 to %9 together. When there is no frequency, 1/Δt shows a dash.
    return QStringLiteral(
               "T1 %1 (sample %2)   T2 %3 (sample %4)   \u0394t %5   1/\u0394t %6   "
               "V1 %7   V2 %8   \u0394V %9")
        .arg(Text(ReadoutText(r->t1, "s", 9)))
        .arg(r->sample1)
        .arg(Text(ReadoutText(r->t2, "s", 9)))
        .arg(r->sample2)
        .arg(Text(ReadoutText(r->dt, "s")),
             r->frequency ? Text(ReadoutText(*r->frequency, "Hz", 6, 9)) : QStringLiteral("-"),
             Volts(r->v1), Volts(r->v2), Volts(r->dv));
}

void TraceViewerWindow::ShowCursors() {
    lblCursors->setText(CursorText());
    // Without cursors or a block there is no reading, and the loop below then blanks the T1 and T2
    // cells instead of leaving old values.
    const auto r = shownValid_ && plotTraces->CursorsShown()
                       ? ReadCursors(shown_, plotTraces->Cursors())
                       : std::nullopt;
    filling_ = true;
    for (int row = 0; row < tblEntries->rowCount(); ++row) {
        const auto c = static_cast<std::size_t>(row);
        for (const int column : {T1Column, T2Column}) {
            QTableWidgetItem* item = tblEntries->item(row, column);
            if (item == nullptr) {
                continue;
            }
            const std::vector<double>* at = !r ? nullptr : column == T1Column ? &r->at1 : &r->at2;
            item->setText(at != nullptr && c < at->size() ? Volts((*at)[c]) : QString());
        }
    }
    filling_ = false;
}

// Rewrites both labels from the present state. The extra text lasts for this call only: the next
// ShowSource drops it, while blockMessage_ is shown again each time until another block replaces
// it.
void TraceViewerWindow::ShowSource(const QString& extra) {
    QStringList notes;
    if (file_ != nullptr) {
        const FileIndex& index = file_->Index();
        const QString name = QString::fromStdString(index.csvPath);
        if (index.blocks.empty()) {
            lblSource->setText(name + QStringLiteral(": no rows."));
        } else if (index.recording) {
            // A block's number and its position are separate counts. In a file with blocks 5, 6
            // and 8, position 2 reads "block 8 (3 of 3 in the file)".
            const FileBlock& b = index.blocks[position_];
            lblSource->setText(
                QStringLiteral("%1: block %2 (%3 of %4 in the file), starts at %5, %6 rows at %7")
                    .arg(name)
                    .arg(b.number)
                    .arg(position_ + 1)
                    .arg(index.blocks.size())
                    .arg(Text(ReadoutText(shown_.StartTime(), "s", 9)))
                    .arg(shown_.samples)
                    .arg(Text(ReadoutText(shown_.rate, "Hz", 9, 9))));
        } else {
            lblSource->setText(QStringLiteral("%1: one block, %2 rows at %3")
                                   .arg(name)
                                   .arg(shown_.samples)
                                   .arg(Text(ReadoutText(shown_.rate, "Hz", 9, 9))));
        }
        for (const std::string& n : index.notes) {
            notes << Text(n);
        }
        if (!blockMessage_.isEmpty()) {
            notes << blockMessage_;
        }
    } else if (source_) {
        lblSource->setText(
            shownValid_
                ? QStringLiteral("The acquisition's last block: %1 samples per entry at %2%3.")
                      .arg(shown_.samples)
                      .arg(Text(ReadoutText(shown_.rate, "Hz", 9, 9)),
                           shown_.rateKnown ? QString()
                                            : QStringLiteral(" (as typed: external clock)"))
                : QStringLiteral("No block acquired yet."));
    } else {
        lblSource->setText(QStringLiteral("Open a CSV that Export or Record to CSV wrote."));
    }
    if (!extra.isEmpty()) {
        notes << extra;
    }
    lblNotes->setText(notes.join(QLatin1Char(' ')));
    // With nothing to say the label is hidden, so that it takes no height from the plot.
    lblNotes->setVisible(!notes.isEmpty());
}

void TraceViewerWindow::UpdateButtons() {
    const bool recording = file_ != nullptr && file_->Index().recording;
    const std::size_t blocks = file_ != nullptr ? file_->Index().blocks.size() : 0;
    cmdPrevious->setEnabled(recording && position_ > 0);
    // Written as position_ + 1 < blocks because blocks - 1 would wrap round to a huge number when
    // there are no blocks.
    cmdNext->setEnabled(recording && position_ + 1 < blocks);
    txtBlock->setEnabled(recording);
    cmdGo->setEnabled(recording);
    chkFollow->setEnabled(static_cast<bool>(source_));
    chkFollow->setVisible(static_cast<bool>(source_));
    cmdSavePicture->setEnabled(true);
    cmdCopyPicture->setEnabled(true);
}

// A handler in message_ takes the place of the message box, which would otherwise hold up the
// caller until it is answered.
void TraceViewerWindow::Tell(const QString& text) {
    if (message_) {
        message_(text);
        return;
    }
    QMessageBox::warning(this, windowTitle(), text);
}

// An empty path means the choice was cancelled, and the callers then do nothing. chooser_, when
// set, replaces the file dialogs.
QString TraceViewerWindow::ChoosePath(bool save) {
    if (chooser_) {
        return chooser_(save);
    }
    return save ? QFileDialog::getSaveFileName(this, QStringLiteral("Save Picture"), QString(),
                                               QStringLiteral("PNG pictures (*.png)"))
                : QFileDialog::getOpenFileName(this, QStringLiteral("Open CSV"), QString(),
                                               QStringLiteral("CSV files (*.csv);;All files (*)"));
}

// Builds the callback that a read calls as it goes; returning false asks the read to stop. The
// callback holds a reference to the caller's dialog pointer, so that pointer must outlive the
// read.
ReadProgress TraceViewerWindow::ProgressFor(const QString& label,
                                            std::unique_ptr<QProgressDialog>& dialog) {
    const Clock now = clock_ ? clock_ : [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    };
    const std::chrono::nanoseconds start = now();
    return [this, now, start, label, &dialog](std::uint64_t done, std::uint64_t total) {
        if (dialog == nullptr) {
            // A short read never shows a dialog. Until the dialog exists this callback runs no
            // events either, so neither Cancel nor a close can arrive through it.
            if (now() - start < kProgressAfter) {
                return true;
            }
            dialog =
                std::make_unique<QProgressDialog>(label, QStringLiteral("Cancel"), 0, 1000, this);
            dialog->setObjectName(QStringLiteral("progressRead"));
            dialog->setWindowModality(Qt::WindowModal);
            // The wait has already been made above, so the dialog's own delay is switched off.
            dialog->setMinimumDuration(0);
            // Left on, these two would reset and hide the dialog as soon as the value reached
            // 1000, though the read may not have returned yet.
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->show();
            emit ProgressShown(dialog.get());
        }
        if (dialog->wasCanceled() || closeAfterRead_) {
            return false;
        }
        // Scaled to thousandths: 3 of 8 done gives 375. A total of 0 leaves the bar at 0 and
        // avoids a division by zero.
        dialog->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 0);
        // Lets the dialog redraw and its Cancel button work while the read holds this thread. A
        // close request can arrive here too, and closeEvent only notes it.
        QCoreApplication::processEvents();
        return !dialog->wasCanceled();
    };
}

void TraceViewerWindow::closeEvent(QCloseEvent* event) {
    // The read lets events run; the window goes once it has returned, not under it.
    if (reading_) {
        // The progress callback sees this flag and stops the read; EndRead then asks for the close
        // again.
        closeAfterRead_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TraceViewerWindow::EndRead() {
    reading_ = false;
    setEnabled(true);
    if (closeAfterRead_) {
        closeAfterRead_ = false;
        // Queued and not called directly, because OpenFile and ShowFileBlock still use the
        // window's members after EndRead returns.
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

bool TraceViewerWindow::OpenFile(const QString& path) {
    if (reading_) {
        return false;
    }
    // Read into a local object, so that a refused or cancelled open leaves the present file and
    // picture in place. It becomes file_ only after success.
    auto file = std::make_unique<TraceFile>();
    std::unique_ptr<QProgressDialog> dialog;
    reading_ = true;
    setEnabled(false);
    const OpenResult opened = file->Open(
        path.toStdString(), ProgressFor(QStringLiteral("Reading %1\u2026").arg(path), dialog));
    // The dialog is also a child of the window; it is destroyed before EndRead, which may queue
    // the window's close.
    dialog.reset();
    EndRead();
    if (opened.outcome != ReadOutcome::Read) {
        // Only a refusal interrupts the user with a message. Any other outcome short of success,
        // such as a cancelled read, just goes into the notes.
        if (opened.outcome == ReadOutcome::Refused) {
            Tell(Text(opened.message));
        }
        ShowSource(Text(opened.message));
        return false;
    }
    file_ = std::move(file);
    chkFollow->setChecked(false);
    position_ = 0;
    blockMessage_.clear();
    shownValid_ = false;
    plotTraces->SetBlock(nullptr, false);
    if (!file_->Index().blocks.empty()) {
        // This is a second read with its own dialog, and ShowFileBlock refuses to start while
        // reading_ is set, so EndRead has to come before it.
        ShowFileBlock(0);
    }
    FillEntries();
    ShowSource();
    UpdateButtons();
    return true;
}

bool TraceViewerWindow::ShowFileBlock(std::size_t position) {
    if (file_ == nullptr || position >= file_->Index().blocks.size() || reading_) {
        return false;
    }
    std::unique_ptr<QProgressDialog> dialog;
    reading_ = true;
    setEnabled(false);
    BlockRead read = file_->ReadBlock(
        position,
        ProgressFor(
            QStringLiteral("Reading block %1\u2026").arg(file_->Index().blocks[position].number),
            dialog));
    dialog.reset();
    EndRead();
    // On failure position_ and shown_ are untouched, and the earlier block stays on show.
    if (read.outcome != ReadOutcome::Read) {
        ShowSource(Text(read.message));
        if (read.outcome == ReadOutcome::Refused) {
            Tell(Text(read.message));
        }
        return false;
    }
    // Set only now, with the block in hand, so that position_, blockMessage_ and shown_ describe
    // the same block when ShowSource puts them together.
    position_ = position;
    blockMessage_ = Text(read.message);
    // Blocks of one recording share their rate and length: the view stays as it was.
    Show(std::move(read.block), false);
    ShowSource();
    UpdateButtons();
    return true;
}

void TraceViewerWindow::cmdOpen_Click() {
    const QString path = ChoosePath(false);
    if (!path.isEmpty()) {
        OpenFile(path);
    }
}

void TraceViewerWindow::cmdPrevious_Click() {
    // position_ is unsigned: without this test, going back from 0 would wrap round.
    if (file_ != nullptr && position_ > 0) {
        ShowFileBlock(position_ - 1);
    }
}

void TraceViewerWindow::cmdNext_Click() {
    if (file_ != nullptr && position_ + 1 < file_->Index().blocks.size()) {
        ShowFileBlock(position_ + 1);
    }
}

void TraceViewerWindow::cmdGo_Click() {
    if (file_ == nullptr || !file_->Index().recording) {
        return;
    }
    const std::string typed = txtBlock->text().trimmed().toStdString();
    std::int64_t number = -1;
    const auto r = std::from_chars(typed.data(), typed.data() + typed.size(), number);
    // The whole text must be a number: "12a" stops before the end, "-3" is below 0, and 20 nines
    // overflow, so each is refused. "007" is accepted as 7.
    if (typed.empty() || r.ec != std::errc{} || r.ptr != typed.data() + typed.size() ||
        number < 0) {
        Tell(QStringLiteral("Block: type a block number, a whole number from 0."));
        return;
    }
    if (const auto position = file_->PositionOf(number)) {
        ShowFileBlock(*position);
        return;
    }
    const FileIndex& index = file_->Index();
    // A number that is not in the file may belong to a block noted as lost; that gives a better
    // answer, with the reason if one was recorded.
    for (const LostBlockNote& lost : index.lost) {
        if (lost.block == number) {
            Tell(QStringLiteral("Block %1 was lost during the recording%2.")
                     .arg(number)
                     .arg(lost.reason.empty() ? QString()
                                              : QStringLiteral(": ") + Text(lost.reason)));
            return;
        }
    }
    // The range gives the first and last numbers only. With blocks 5, 6 and 8 and no note of a
    // loss, asking for 7 answers that the blocks are 5 to 8.
    Tell(QStringLiteral("The file holds no block %1; its blocks are %2 to %3.")
             .arg(number)
             .arg(index.blocks.empty() ? 0 : index.blocks.front().number)
             .arg(index.blocks.empty() ? 0 : index.blocks.back().number));
}

void TraceViewerWindow::cmdWhole_Click() {
    plotTraces->ShowWhole();
}

void TraceViewerWindow::chkCursors_Click() {
    plotTraces->SetCursorsShown(chkCursors->isChecked());
    ShowCursors();
}

void TraceViewerWindow::cmdSavePicture_Click() {
    const QString path = ChoosePath(true);
    if (path.isEmpty()) {
        return;
    }
    // Checked before anything is written: saving over the CSV or its sidecar would destroy the
    // data on show.
    if (file_ != nullptr && (SameFile(path, QString::fromStdString(file_->Index().csvPath)) ||
                             SameFile(path, QString::fromStdString(file_->Index().sidecarPath)))) {
        Tell(
            QStringLiteral("The picture is not saved over the file it shows: choose another "
                           "file."));
        return;
    }
    if (saveGuard_) {
        // The guard returns the reason for refusing a path, or an empty string to allow it.
        if (const QString why = saveGuard_(path); !why.isEmpty()) {
            Tell(why);
            return;
        }
    }
    // The PNG is made in memory first, so a picture that cannot be encoded never touches the
    // chosen file.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(plotTraces->Picture())) {
        Tell(QStringLiteral("The picture could not be made: %1.").arg(writer.errorString()));
        return;
    }
    std::string reason;
    // The bytes go over as a std::string, which keeps its length, so zero bytes in the PNG do not
    // cut it short.
    if (!DataExport::WriteFileReplacing(path.toStdString(), png.toStdString(), reason)) {
        Tell(QStringLiteral("The picture could not be saved to %1: %2.").arg(path, Text(reason)));
        return;
    }
    ShowSource(QStringLiteral("Picture saved to %1.").arg(path));
}

void TraceViewerWindow::cmdCopyPicture_Click() {
    QGuiApplication::clipboard()->setImage(plotTraces->Picture());
}

}  // namespace TraceViewer
