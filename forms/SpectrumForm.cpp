// The Spectrum window: controls, and the analysis of the chosen entry on each block.
#include "forms/SpectrumForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "export/AcquisitionDescription.h"
#include "export/SpectrumCsv.h"
#include "forms/PictureFile.h"
#include "gui/FormStyle.h"
#include "gui/SpectrumPlot.h"
#include "qtcore/RangeText.h"
#include "qtcore/SaveNames.h"

namespace Forms {

using namespace SignalAnalysis;

namespace {

// One line of the figures table. An empty name marks a second value of the line above it, and
// FiguresText then repeats that line's name. Both texts are read as Latin-1, so they must stay
// within it.
struct FigureRow {
    const char* name;
    const char* unit;
};

// In the order of SpectrumForm::Figure.
constexpr FigureRow kRows[SpectrumForm::FigureCount] = {
    {"Fundamental", "Hz"},   {"Amplitude", "dBFS"}, {"", "V rms"},    {"Noise floor", "dBFS/bin"},
    {"Noise", "dBFS total"}, {"SNR", "dB"},         {"SINAD", "dB"},  {"THD (2-9)", "dBc"},
    {"SFDR", "dBc"},         {"Worst spur", "Hz"},  {"ENOB", "bits"},
};

// Not Latin-1, so it is read with fromUtf8 wherever it is shown.
constexpr const char* kNoValue = "\u2014";  // an em dash
const QString kNbsp = QStringLiteral("\u00a0");
const QColor kCautionColour(150, 60, 0);

// One entry of the window's menu. The name becomes the action's object name, by which MenuAction
// finds it, so a change here has to be made there too.
struct MenuRow {
    const char* name;
    const char* text;
    QKeySequence shortcut;
    void (SpectrumForm::*run)();
};

// NaN stands for a figure that has no value and becomes a dash; an infinite one gets its sign.
// Otherwise Fixed(74.256, 2) gives "74.26".
QString Fixed(double v, int decimals) {
    if (std::isnan(v)) {
        return QString::fromUtf8(kNoValue);
    }
    if (std::isinf(v)) {
        return v > 0 ? QStringLiteral("\u221e") : QStringLiteral("-\u221e");
    }
    return QString::number(v, 'f', decimals);
}

// The suffixes are right for 2 to 20; 1 and 21 would need "st".
QString Ordinal(int n) {
    const char* suffix = n == 2 ? "nd" : n == 3 ? "rd" : "th";
    return QString::number(n) + QString::fromLatin1(suffix);
}

// Zero or less means that the spur is no harmonic and leaves the plain unit; 3 gives "Hz (3rd
// harmonic)".
QString WorstSpurUnit(int harmonic) {
    return harmonic > 0 ? QStringLiteral("Hz (%1 harmonic)").arg(Ordinal(harmonic))
                        : QStringLiteral("Hz");
}

}  // namespace

// Half the span of the gain's input range: -5 to 5 V gives 5. A gain without a known range gives
// 0, which Analyse passes on to the analyzer as it is.
double FullScalePeak(float gain) {
    const auto range = DataExport::InputRangeOfGain(gain);
    return range ? (range->high - range->low) / 2.0 : 0.0;
}

// The signals are connected only after the controls are filled, because adding the first item to a
// combo box already changes its index and would start an analysis. Nothing is analysed until Load
// or a later event.
SpectrumForm::SpectrumForm(BlockSource source, SpectrumFiles files)
    : QWidget(nullptr), source_(std::move(source)), files_(std::move(files)) {
    setObjectName(QStringLiteral("SpectrumForm"));
    // Closing the window deletes it, so it has to be created with new, and a plain pointer to it
    // dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Spectrum"));
    BuildControls();
    BuildMenu();
    connect(plotSpectrum, &VantrelGUIInterface::SpectrumPlot::PointerBinChanged, this,
            [this](qint64 bin) { ShowReadout(bin); });
    // ShowEntries changes the index while it refills the list, and Analyse calls ShowEntries;
    // without the flag, the analysis would start again inside itself.
    connect(cboEntry, &QComboBox::currentIndexChanged, this, [this] {
        if (!updatingEntries_) {
            cboEntry_Click();
        }
    });
    connect(cboWindow, &QComboBox::currentIndexChanged, this, [this] { cboWindow_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void SpectrumForm::BuildControls() {
    setFont(DesignFont(DefaultPointSize));
    auto* top = new QHBoxLayout;
    lblEntry = MakeNamed<QLabel>(this, "lblEntry", QStringLiteral("&Entry:"));
    cboEntry = new QComboBox(this);
    cboEntry->setObjectName(QStringLiteral("cboEntry"));
    cboEntry->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    lblEntry->setBuddy(cboEntry);
    lblWindow = MakeNamed<QLabel>(this, "lblWindow", QStringLiteral("&Window:"));
    cboWindow = new QComboBox(this);
    cboWindow->setObjectName(QStringLiteral("cboWindow"));
    // The items stand in the order of AllWindows, since ChosenWindow uses the item's index to look
    // the window up there. The name is passed with its length, so it needs no terminating zero.
    for (WindowKind kind : AllWindows) {
        cboWindow->addItem(QString::fromUtf8(WindowName(kind).data(),
                                             static_cast<qsizetype>(WindowName(kind).size())));
    }
    lblWindow->setBuddy(cboWindow);
    top->addWidget(lblEntry);
    top->addWidget(cboEntry);
    top->addSpacing(12);
    top->addWidget(lblWindow);
    top->addWidget(cboWindow);
    top->addStretch(1);
    lblReadout = MakeNamed<QLabel>(this, "lblReadout", QString());
    lblReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblReadout->setToolTip(
        QStringLiteral("The bin under the pointer: the largest of the bins its "
                       "pixel column shows"));
    top->addWidget(lblReadout);

    plotSpectrum = new VantrelGUIInterface::SpectrumPlot(this);
    plotSpectrum->setObjectName(QStringLiteral("plotSpectrum"));

    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(8);
    for (int i = 0; i < FigureCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        lblName[k] = new QLabel(QString::fromLatin1(kRows[i].name), this);
        lblValue[k] = new QLabel(QString::fromUtf8(kNoValue), this);
        lblValue[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lblValue[k]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The window's menu, not the label's own.
        lblValue[k]->setContextMenuPolicy(Qt::NoContextMenu);
        // Room for a long number, so that the columns stay where they are while values change from
        // block to block.
        lblValue[k]->setMinimumWidth(
            lblValue[k]->fontMetrics().horizontalAdvance(QStringLiteral("-000000.000")));
        lblUnit[k] = new QLabel(QString::fromLatin1(kRows[i].unit), this);
        figures->addWidget(lblName[k], i, 0);
        figures->addWidget(lblValue[k], i, 1);
        figures->addWidget(lblUnit[k], i, 2);
    }
    // As wide as the worst spur's unit gets, so the plot keeps its width when it changes.
    int widestUnit = 0;
    // Measured for each harmonic's wording, since the widest one depends on the font.
    for (int h = FirstHarmonic; h <= LastHarmonic; ++h) {
        widestUnit = std::max(
            widestUnit, lblUnit[WorstSpurHz]->fontMetrics().horizontalAdvance(WorstSpurUnit(h)));
    }
    lblUnit[WorstSpurHz]->setMinimumWidth(widestUnit);
    lblToneBins = MakeNamed<QLabel>(this, "lblToneBins", QString());
    // The row below the last figure, across all three columns.
    figures->addWidget(lblToneBins, FigureCount, 0, 1, 3);
    // An empty row that takes the spare height, so the figures stay together at the top when the
    // window grows.
    figures->setRowStretch(FigureCount + 1, 1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(plotSpectrum, 1);
    middle->addLayout(figures);

    lblBand = MakeNamed<QLabel>(this, "lblBand", QString());
    lblBand->setWordWrap(true);
    lblWhy = MakeNamed<QLabel>(this, "lblWhy", QString());
    lblWhy->setWordWrap(true);
    lblCautions = MakeNamed<QLabel>(this, "lblCautions", QString());
    lblCautions->setWordWrap(true);
    // The palette is copied, changed and set again, because the label hands out its own only for
    // reading.
    QPalette cautionPalette = lblCautions->palette();
    cautionPalette.setColor(QPalette::WindowText, kCautionColour);
    lblCautions->setPalette(cautionPalette);
    cmdClose = MakeNamed<QPushButton>(this, "cmdClose", QStringLiteral("&Close"));
    auto* notes = new QVBoxLayout;
    notes->addWidget(lblBand);
    notes->addWidget(lblWhy);
    notes->addWidget(lblCautions);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(notes, 1);
    bottom->addWidget(cmdClose, 0, Qt::AlignBottom);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(middle, 1);
    all->addLayout(bottom);
    resize(900, 420);
}

// To be called once after construction. The combo box normally stands at index 0 already, so
// setting it sends no signal, and the analysis has to be started here.
void SpectrumForm::Load() {
    cboWindow->setCurrentIndex(0);  // Blackman-Harris
    Analyse();
}

// The block is not handed over: Analyse fetches the current one through source_, so whoever
// announces it must have it ready there first.
void SpectrumForm::BlockReady() {
    Analyse();
}

void SpectrumForm::cboEntry_Click() {
    Analyse();
}

void SpectrumForm::cboWindow_Click() {
    Analyse();
}

void SpectrumForm::cmdClose_Click() {
    close();
}

// An empty selection has index -1 and falls back to Blackman-Harris, as would an index past the
// table.
WindowKind SpectrumForm::ChosenWindow() const {
    const int i = cboWindow->currentIndex();
    return i >= 0 && i < static_cast<int>(std::size(AllWindows))
               ? AllWindows[static_cast<std::size_t>(i)]
               : WindowKind::BlackmanHarris;
}

// Refills the entry list only when it differs, so an open list or a choice is not disturbed by
// each block. The choice is kept by position, not by channel: the third entry stays chosen in a
// new list of four, while a list of two goes back to the first.
void SpectrumForm::ShowEntries(const std::vector<SpectrumEntry>& entries) {
    if (entries == entries_) {
        return;
    }
    // A new list keeps the chosen position while the list still has it.
    const int chosen = cboEntry->currentIndex();
    // Clearing, adding and choosing each can signal a new index; the flag keeps them from counting
    // as the operator's choice.
    updatingEntries_ = true;
    cboEntry->clear();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        cboEntry->addItem(QStringLiteral("%1: channel %2, %3")
                              .arg(i + 1)
                              .arg(entries[i].channel)
                              .arg(RangeText(entries[i].gain)));
    }
    cboEntry->setCurrentIndex(chosen >= 0 && chosen < cboEntry->count() ? chosen : 0);
    updatingEntries_ = false;
    entries_ = entries;
}

// Does the whole update, whichever control or block caused it: fetches the block, brings the entry
// list up to date, analyses the chosen entry and fills plot, notes, figures and readout. There are
// three outcomes: no spectrum, a spectrum without figures, and both. The result is kept through
// shown_, which the readout, the picture and the exports read later.
void SpectrumForm::Analyse() {
    const WindowKind window = ChosenWindow();
    lblToneBins->setText(QStringLiteral("%1 bins per tone and at DC").arg(ToneBins(window)));
    const std::optional<SpectrumBlock> block = source_();
    if (!block || block->entries.empty()) {
        // With no block there is no result to point to; the readout, the copied figures and the
        // export all test for this null.
        shown_ = nullptr;
        samples_ = 0;
        ended_ = {};
        plotSpectrum->Clear(QStringLiteral("No block yet: acquire one."));
        lblBand->clear();
        ShowNoFigures(QStringLiteral("no block of the current channel list yet"));
        return;
    }
    // Has to come before the index is read below: it makes the combo box match this block's
    // entries, so the index is valid for them.
    ShowEntries(block->entries);
    samples_ = block->samples;
    rate_ = block->rate;
    ended_ = block->ended;
    const auto entry = static_cast<std::size_t>(std::max(0, cboEntry->currentIndex()));
    // The volts are interleaved, one value per entry in each scan. With 4 entries, entry 1 has its
    // samples at 1, 5, 9 and so on.
    const std::size_t stride = block->entries.size();
    const auto samples = static_cast<std::size_t>(std::max(0, block->samples));
    // The view starts at the entry's first value and steps by the stride. 1000 samples of 4
    // entries need 4000 volts; if the block holds fewer, the view gets a null pointer, so nothing
    // is read past the end.
    const SampleView view{samples > 0 && block->volts.size() >= samples * stride
                              ? block->volts.data() + entry
                              : nullptr,
                          samples, stride};
    // A reference to the result the analyzer itself keeps, not a copy. The next analysis changes
    // what shown_ points to, so code that lets events run in between must check it again.
    const SpectrumResult& r =
        analyzer_.Analyze({view, block->rate, FullScalePeak(block->entries[entry].gain), window});
    shown_ = &r;

    if (r.dbfs.empty()) {
        plotSpectrum->Clear(QString::fromUtf8(kNoValue) + QStringLiteral(" ") +
                            QString::fromStdString(r.figures.why));
        lblBand->clear();
    } else {
        std::vector<VantrelGUIInterface::SpectrumMark> marks;
        // The marks need valid figures, as their bins come from them; the spectrum is drawn either
        // way. The fundamental is labelled 1 and each harmonic with its order, at the level of its
        // own bin.
        if (r.figures.Valid()) {
            marks.push_back(
                {r.figures.fundamentalHz, r.dbfs[r.figures.fundamentalBin], QStringLiteral("1")});
            for (const Harmonic& h : r.figures.harmonics) {
                marks.push_back({h.frequencyHz, r.dbfs[h.bin], QString::number(h.order)});
            }
        }
        plotSpectrum->SetSpectrum(r.dbfs, r.binHz, std::move(marks));
        // A number keeps its unit on its line.
        QString band = QStringLiteral("%1%4bins of %2%4Hz, 0%4to%4%3%4Hz")
                           .arg(r.dbfs.size())
                           .arg(QString::number(r.binHz, 'g', 6))
                           .arg(QString::number(plotSpectrum->BandHz(), 'g', 7), kNbsp);
        // The frequencies scale with the rate: if 100000 is typed and the clock runs at 50000, a
        // tone of 1000 Hz is shown at 2000 Hz.
        if (block->rateAsTyped) {
            band += QStringLiteral(
                        "; the board's own rate is not known (external clock): "
                        "frequencies assume the typed %1%2samples/s")
                        .arg(QString::number(block->rate, 'g', 7), kNbsp);
        }
        lblBand->setText(band);
    }
    // Asked apart from the spectrum above, since there can be a spectrum from which no figures
    // could be taken.
    if (r.figures.Valid()) {
        ShowFigures(r.figures);
    } else {
        ShowNoFigures(QString::fromStdString(r.figures.why));
    }
    // The pointer may rest on the plot while the block changes, and no move would then refresh its
    // text. It comes after shown_ and the plot are set, as it reads both.
    ShowReadout(plotSpectrum->PointerBin());
    // What there is to save: a picture and the figures' text always, the CSV with a spectrum.
    if (QAction* csv = MenuAction(QStringLiteral("exportSpectrumCsv"))) {
        csv->setEnabled(!r.dbfs.empty());
    }
}

// The reason is a phrase without a full stop, since one is added here.
void SpectrumForm::ShowNoFigures(const QString& why) {
    for (QLabel* v : lblValue) {
        v->setText(QString::fromUtf8(kNoValue));
    }
    // Without this the last block's "(3rd harmonic)" would stay beside the dash.
    lblUnit[WorstSpurHz]->setText(QString::fromLatin1(kRows[WorstSpurHz].unit));
    lblWhy->setText(QString::fromUtf8(kNoValue) + QStringLiteral(" No figures: ") + why + '.');
    lblCautions->clear();
}

// Fills every value from one result, so no figure of an earlier block remains. The levels have
// fixed decimals, while the rms voltage has six significant digits, so that small input ranges
// keep their precision.
void SpectrumForm::ShowFigures(const ConverterFigures& f) {
    lblValue[FundamentalHz]->setText(Fixed(f.fundamentalHz, 3));
    lblValue[FundamentalDbfs]->setText(Fixed(f.fundamentalDbfs, 2));
    lblValue[FundamentalVrms]->setText(QString::number(f.fundamentalVrms, 'g', 6));
    lblValue[NoisePerBin]->setText(Fixed(f.noisePerBinDbfs, 1));
    lblValue[NoiseTotal]->setText(Fixed(f.noiseTotalDbfs, 2));
    lblValue[Snr]->setText(Fixed(f.snrDb, 2));
    lblValue[Sinad]->setText(Fixed(f.sinadDb, 2));
    lblValue[Thd]->setText(Fixed(f.thdDbc, 2));
    lblValue[Sfdr]->setText(Fixed(f.sfdrDbc, 2));
    lblValue[WorstSpurHz]->setText(Fixed(f.worstSpurHz, 3));
    lblUnit[WorstSpurHz]->setText(WorstSpurUnit(f.worstSpurHarmonic));
    lblValue[Enob]->setText(Fixed(f.enobBits, 2));
    lblWhy->setText(QStringLiteral("Noise measured in %1 bins; DC and each tone's %2 bins "
                                   "left out.")
                        .arg(f.noiseBins)
                        .arg(f.toneBins));
    ShowCautions(f);
}

// One line per caution, with its first letter raised and a full stop added. No cautions leave the
// label empty, and SpectrumPicture goes by that; FiguresText takes the texts unchanged from the
// result instead.
void SpectrumForm::ShowCautions(const ConverterFigures& f) {
    QStringList lines;
    for (const Caution& c : f.cautions) {
        QString text = QString::fromStdString(c.text);
        if (!text.isEmpty()) {
            text[0] = text[0].toUpper();
        }
        lines << QStringLiteral("Caution: ") + text + QLatin1Char('.');
    }
    lblCautions->setText(lines.join(QLatin1Char('\n')));
}

// A negative bin means there is none under the pointer. The upper limit is checked against the
// current result, because a bin number can be left over from a longer spectrum.
void SpectrumForm::ShowReadout(qint64 bin) {
    if (shown_ == nullptr || bin < 0 || static_cast<std::size_t>(bin) >= shown_->dbfs.size()) {
        lblReadout->clear();
        return;
    }
    const auto k = static_cast<std::size_t>(bin);
    // The frequency is the bin number times the bin width: bin 80 at 12.5 Hz reads 1000.000 Hz.
    lblReadout->setText(QStringLiteral("%1%4Hz: %2%4dBFS (bin %3)")
                            .arg(Fixed(static_cast<double>(k) * shown_->binHz, 3))
                            .arg(Fixed(shown_->dbfs[k], 2))
                            .arg(bin)
                            .arg(kNbsp));
}

// Makes each action once. The window holds it so that its shortcut works with no menu open, and
// actions_ holds it in menu order for ContextMenu and MenuAction.
void SpectrumForm::BuildMenu() {
    const MenuRow rows[] = {
        {"saveSpectrumPicture", "Save Spectrum Picture\u2026", QKeySequence(Qt::CTRL | Qt::Key_S),
         &SpectrumForm::mnuSaveSpectrumPicture_Click},
        {"copySpectrumPicture", "Copy Spectrum Picture",
         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
         &SpectrumForm::mnuCopySpectrumPicture_Click},
        {"copyFigures", "Copy Figures", QKeySequence(Qt::CTRL | Qt::Key_C),
         &SpectrumForm::mnuCopyFigures_Click},
        {"exportSpectrumCsv", "Export Spectrum as CSV\u2026", QKeySequence(Qt::CTRL | Qt::Key_E),
         &SpectrumForm::mnuExportSpectrumCsv_Click},
    };
    for (const MenuRow& row : rows) {
        auto* action = new QAction(QString::fromUtf8(row.text), this);
        action->setObjectName(QString::fromLatin1(row.name));
        action->setShortcut(row.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        // Context menus leave shortcuts out unless told: the menu is where they are learnt.
        action->setShortcutVisibleInContextMenu(true);
        // Copied because the table is local to this method, and the handler runs long after it is
        // gone.
        const auto run = row.run;
        connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
        addAction(action);
        actions_.push_back(action);
    }
    // The keyboard's way to the menu, wherever the focus is in the window.
    auto* keyboard = new QAction(this);
    keyboard->setObjectName(QStringLiteral("contextMenuFromKeyboard"));
    keyboard->setShortcuts({QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)});
    keyboard->setShortcutContext(Qt::WindowShortcut);
    connect(keyboard, &QAction::triggered, this, [this] { PopupFromKeyboard(); });
    addAction(keyboard);
}

// The actions belong to the window and are only listed in the menu, so a menu can be deleted after
// use without losing them. The caller decides how long the menu lives.
QMenu* SpectrumForm::ContextMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("spectrumMenu"));
    for (QAction* a : actions_) {
        menu->addAction(a);
    }
    return menu;
}

// Gives null for an unknown name, so callers have to test the result.
QAction* SpectrumForm::MenuAction(const QString& name) const {
    for (QAction* a : actions_) {
        if (a->objectName() == name) {
            return a;
        }
    }
    return nullptr;
}

void SpectrumForm::contextMenuEvent(QContextMenuEvent* event) {
    // Takes the same way as the shortcut, so a menu opened by key appears in the same place and
    // with its first row active.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        PopupFromKeyboard();
    } else {
        QMenu* menu = ContextMenu(this);
        // popup returns at once, so the menu cannot be a local variable and deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    event->accept();
}

void SpectrumForm::PopupFromKeyboard() {
    // One key press may arrive both as the shortcut and as a context menu event; the second finds
    // the first one's menu open and does nothing. An open combo box list is left alone in the same
    // way.
    if (QApplication::activePopupWidget() != nullptr) {
        return;
    }
    // By the focus, or in the middle of the plot.
    QWidget* focus = focusWidget();
    // A window is not its own ancestor, so when the focus is on the window itself the plot is used
    // too.
    QWidget* origin = focus != nullptr && isAncestorOf(focus) ? focus : plotSpectrum;
    QMenu* menu = ContextMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(origin->mapToGlobal(origin->rect().center()));
    if (!menu->actions().isEmpty()) {
        // With a row active, the arrow keys and Enter work at once.
        menu->setActiveAction(menu->actions().constFirst());
    }
}

QString SpectrumForm::EntryText() const {
    return cboEntry->currentIndex() >= 0 ? cboEntry->currentText() : QString();
}

QString SpectrumForm::SuggestedName(const QString& suffix) const {
    // A default time means that no block is shown; the name then carries the present time.
    const auto when = ended_ == std::chrono::system_clock::time_point{}
                          ? std::chrono::system_clock::now()
                          : ended_;
    // Named as the acquisition window's saves are, after the one entry shown.
    std::vector<std::int16_t> channels;
    const int entry = cboEntry->currentIndex();
    // The index is -1 before the first block, and the name is then made without a channel.
    if (entry >= 0 && static_cast<std::size_t>(entry) < entries_.size()) {
        channels.push_back(entries_[static_cast<std::size_t>(entry)].channel);
    }
    return SuggestedFileName(QStringLiteral("spectrum"), when, channels, suffix);
}

// Nothing comes back when no dialog was supplied, so callers treat that like a save that was
// called off and leave quietly.
std::optional<QString> SpectrumForm::AskPath(const QString& title, const QString& pattern,
                                             const QString& suffix) {
    if (!files_.askPath) {
        return std::nullopt;
    }
    return files_.askPath({title, pattern, suffix, SuggestedName(suffix)});
}

void SpectrumForm::Failed(const QString& message) {
    if (files_.failed) {
        files_.failed(message);
    }
}

// Draws the plot as it is on screen with a wrapped caption below it: entry, window, samples and
// time on the first line, then the figures with any cautions, or the reason there are none. The
// figures are read from the labels, so the picture shows the same rounding as the window.
QImage SpectrumForm::SpectrumPicture() const {
    // The grabbed picture is in device pixels, while the sizes below are logical ones; the ratio
    // joins the two.
    const QPixmap plot = plotSpectrum->grab();
    const qreal dpr = plot.devicePixelRatio();
    const int width = plotSpectrum->width();

    QStringList lines;
    QStringList parts;
    if (!EntryText().isEmpty()) {
        parts << EntryText();
    }
    parts << cboWindow->currentText();
    if (samples_ > 0) {
        parts << QStringLiteral("%1 samples at %2 samples/s")
                     .arg(samples_)
                     .arg(QString::number(rate_, 'g', 9));
    }
    if (ended_ != std::chrono::system_clock::time_point{}) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(ended_.time_since_epoch())
                .count();
        parts << QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    const QString head = parts.join(QStringLiteral("; "));
    lines << head;
    if (shown_ != nullptr && shown_->figures.Valid()) {
        lines << QStringLiteral("SNR %1 dB, SINAD %2 dB, THD %3 dBc, SFDR %4 dBc, ENOB %5 bits")
                     .arg(lblValue[Snr]->text(), lblValue[Sinad]->text(), lblValue[Thd]->text(),
                          lblValue[Sfdr]->text(), lblValue[Enob]->text());
        if (!lblCautions->text().isEmpty()) {
            lines << lblCautions->text().split(QLatin1Char('\n'));
        }
    } else {
        lines << lblWhy->text();
    }

    const QFont captionFont = font();
    const QFontMetrics fm(captionFont);
    const int margin = 4;
    // Tall enough never to limit the text, so that only the width decides where lines wrap and the
    // measured height is the one needed.
    const QRect textArea(margin, 0, std::max(1, width - 2 * margin), 100000);
    const QString caption = lines.join(QLatin1Char('\n'));
    const int captionHeight =
        fm.boundingRect(textArea, Qt::TextWordWrap | Qt::AlignLeft, caption).height() + 2 * margin;

    // A plot of 600 by 300 with a caption of 48 at ratio 2 makes an image of 1200 by 696.
    QImage image(QSize(width, plotSpectrum->height() + captionHeight) * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(plotSpectrum->palette().color(QPalette::Base));
    QPainter p(&image);
    p.drawPixmap(0, 0, plot);
    p.setFont(captionFont);
    p.setPen(plotSpectrum->palette().color(QPalette::Text));
    // The same width and wrapping as in the measurement above; otherwise the text could take more
    // lines than it has room for.
    p.drawText(QRect(margin, plotSpectrum->height() + margin, width - 2 * margin, captionHeight),
               Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, caption);
    return image;
}

// Tab-separated lines of name, value and unit, which a spreadsheet takes as three columns. An
// empty unit still gets its tab, so every line has the same number of columns.
QString SpectrumForm::FiguresText() const {
    QStringList rows;
    auto row = [&rows](const QString& name, const QString& value, const QString& unit) {
        rows << name + QLatin1Char('\t') + value + QLatin1Char('\t') + unit;
    };
    row(QStringLiteral("Figure"), QStringLiteral("Value"), QStringLiteral("Unit"));
    row(QStringLiteral("Entry"), EntryText(), QString());
    row(QStringLiteral("Window"), cboWindow->currentText(), QString());
    if (samples_ > 0) {
        row(QStringLiteral("Samples"), QString::number(samples_), QString());
        row(QStringLiteral("Rate"), QString::number(rate_, 'g', 9), QStringLiteral("samples/s"));
    }
    // Row 0 has a name, so looking one row back stays within the table; the V rms row comes out as
    // a second "Amplitude".
    for (int i = 0; i < FigureCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // The V rms line has no name of its own in the window.
        const QString name =
            lblName[k]->text().isEmpty() ? lblName[k - 1]->text() : lblName[k]->text();
        row(name, lblValue[k]->text(), lblUnit[k]->text());
    }
    // Ends with the reason when there are no figures, from the result if there is one and in fixed
    // words if there was no block, or else with the cautions.
    if (shown_ != nullptr && !shown_->figures.Valid()) {
        row(QStringLiteral("No figures"), QString::fromStdString(shown_->figures.why), QString());
    } else if (shown_ == nullptr) {
        row(QStringLiteral("No figures"),
            QStringLiteral("no block of the current channel list yet"), QString());
    } else {
        for (const Caution& c : shown_->figures.cautions) {
            row(QStringLiteral("Caution"), QString::fromStdString(c.text), QString());
        }
    }
    return rows.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void SpectrumForm::mnuSaveSpectrumPicture_Click() {
    const std::optional<QString> chosen = AskPath(QStringLiteral("Save Spectrum Picture"),
                                                  QStringLiteral("*.png"), QStringLiteral("png"));
    if (!chosen) {
        return;
    }
    const QString path = *chosen;
    // The picture is made after the dialog has closed, so it shows the block that is in the window
    // then, which may be newer than the one the suggested name was made from.
    const LogFileResult result = WritePictureFile(path, SpectrumPicture());
    if (!result.saved) {
        Failed(QStringLiteral("The spectrum picture could not be saved to %1: %2.")
                   .arg(path, result.reason));
        return;
    }
    // Reported only once the file is written; without a callback the save simply ends here.
    if (files_.saved) {
        files_.saved(path);
    }
}

void SpectrumForm::mnuCopySpectrumPicture_Click() {
    QGuiApplication::clipboard()->setImage(SpectrumPicture());
}

void SpectrumForm::mnuCopyFigures_Click() {
    QGuiApplication::clipboard()->setText(FiguresText());
}

void SpectrumForm::mnuExportSpectrumCsv_Click() {
    // Asked before the dialog, so that the operator does not choose a name for nothing. Analyse
    // disables the menu entry only for a block without a spectrum, so having no block at all is
    // caught here.
    if (shown_ == nullptr || shown_->dbfs.empty()) {
        Failed(QStringLiteral("There is no spectrum to export yet: Acquire a block first."));
        return;
    }
    const std::optional<QString> chosen = AskPath(QStringLiteral("Export Spectrum as CSV"),
                                                  QStringLiteral("*.csv"), QStringLiteral("csv"));
    if (!chosen) {
        return;
    }
    const QString path = *chosen;
    // The dialog may have let a block in: shown_ is the analyzer's result of the latest.
    if (shown_ == nullptr || shown_->dbfs.empty()) {
        Failed(QStringLiteral("There is no spectrum to export: the block shown has none."));
        return;
    }
    std::string reason;
    // Takes the bin width and the levels from the same result, so they belong together, and gives
    // the reason back in words for the message.
    if (!DataExport::WriteSpectrumCsv(path.toStdString(), shown_->binHz, shown_->dbfs, reason)) {
        Failed(QStringLiteral("The spectrum could not be exported to %1: %2.")
                   .arg(path, QString::fromStdString(reason)));
        return;
    }
    if (files_.saved) {
        files_.saved(path);
    }
}

}  // namespace Forms
