#pragma once
// The Spectrum window: the magnitude spectrum of one list entry's last block in dBFS and the
// converter figures read from it (SNR, SINAD, THD, SFDR, ENOB). It follows each block while
// it is open; the acquisition window only tells it that a block came.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "analysis/SpectrumAnalyzer.h"
#include "gui/SaveFileDialog.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;

namespace VantrelGUIInterface {
class SpectrumPlot;
}

namespace Forms {

struct SpectrumEntry {
    std::int16_t channel = 0;
    float gain = -1.0f;  // negative: bipolar +/-10/|gain| V; positive: 0 to 10/gain V
    bool operator==(const SpectrumEntry&) const = default;
};

// The last block as the acquisition window holds it, list entries varying fastest.
struct SpectrumBlock {
    std::span<const double> volts;
    std::int32_t samples = 0;
    double rate = 0.0;         // samples per second of each entry
    bool rateAsTyped = false;  // external clock: the board's own rate is not known
    std::vector<SpectrumEntry> entries;
    std::chrono::system_clock::time_point ended{};  // when the block was in
};

// How the window puts files on disk: the acquisition window's dialog and folder, and its
// messages.
struct SpectrumFiles {
    // The chosen path, or nothing when the operator cancelled.
    std::function<std::optional<QString>(const SaveQuestion&)> askPath;
    std::function<void(const QString& path)> saved;
    std::function<void(const QString& message)> failed;
};

// Amplitude of a full-scale sine in an entry's range: half the range's span; 0 for a gain
// with no range.
double FullScalePeak(float gain);

class SpectrumForm : public QWidget {
    Q_OBJECT
  public:
    // The last block, or nothing while there is none of the current list.
    using BlockSource = std::function<std::optional<SpectrumBlock>()>;

    // A top-level window without an owner; it deletes itself when closed.
    explicit SpectrumForm(BlockSource source, SpectrumFiles files = {});

    // Shows the last block, if there is one.
    void Load();
    // A new block is in.
    void BlockReady();

    // Handlers, callable directly (tests) and connected to the controls.
    void cboEntry_Click();
    void cboWindow_Click();
    void cmdClose_Click();
    // The context menu's entries.
    void mnuSaveSpectrumPicture_Click();
    void mnuCopySpectrumPicture_Click();
    void mnuCopyFigures_Click();
    void mnuExportSpectrumCsv_Click();

    // A new context menu (the caller owns it), and its actions by object name:
    // "saveSpectrumPicture", "copySpectrumPicture", "copyFigures", "exportSpectrumCsv".
    QMenu* ContextMenu(QWidget* parent);
    QAction* MenuAction(const QString& name) const;
    // Opens the context menu as the keyboard asks for it (Shift+F10, the Menu key).
    void PopupFromKeyboard();

    // The plot as the operator reads it, with a caption: the entry, window, block, date, the
    // figures and the cautions. In device pixels.
    QImage SpectrumPicture() const;
    // The figures as tab-separated lines (name, value, unit), as a spreadsheet takes them.
    QString FiguresText() const;

    enum Figure {
        FundamentalHz,
        FundamentalDbfs,
        FundamentalVrms,
        NoisePerBin,
        NoiseTotal,
        Snr,
        Sinad,
        Thd,
        Sfdr,
        WorstSpurHz,
        Enob,
        FigureCount,
    };

    // The figures shown for the chosen entry, as computed; null before any.
    const SignalAnalysis::SpectrumResult* Shown() const { return shown_; }

    QLabel* lblEntry = nullptr;
    QComboBox* cboEntry = nullptr;
    QLabel* lblWindow = nullptr;
    QComboBox* cboWindow = nullptr;
    QLabel* lblToneBins = nullptr;
    QLabel* lblBand = nullptr;
    QLabel* lblReadout = nullptr;  // the bin under the pointer
    QLabel* lblCautions = nullptr;
    VantrelGUIInterface::SpectrumPlot* plotSpectrum = nullptr;
    std::array<QLabel*, FigureCount> lblName{};
    std::array<QLabel*, FigureCount> lblValue{};
    std::array<QLabel*, FigureCount> lblUnit{};
    QLabel* lblWhy = nullptr;
    QPushButton* cmdClose = nullptr;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void BuildControls();
    void BuildMenu();
    void ShowReadout(qint64 bin);
    void ShowCautions(const SignalAnalysis::ConverterFigures& f);
    QString EntryText() const;
    QString SuggestedName(const QString& suffix) const;
    std::optional<QString> AskPath(const QString& title, const QString& pattern,
                                   const QString& suffix);
    void Failed(const QString& message);
    void Analyse();
    void ShowEntries(const std::vector<SpectrumEntry>& entries);
    void ShowNoFigures(const QString& why);
    void ShowFigures(const SignalAnalysis::ConverterFigures& f);
    SignalAnalysis::WindowKind ChosenWindow() const;

    BlockSource source_;
    SpectrumFiles files_;
    std::vector<QAction*> actions_;
    // The block the shown spectrum is of.
    std::int32_t samples_ = 0;
    double rate_ = 0.0;
    std::chrono::system_clock::time_point ended_{};
    std::vector<SpectrumEntry> entries_;
    SignalAnalysis::SpectrumAnalyzer analyzer_;
    const SignalAnalysis::SpectrumResult* shown_ = nullptr;
    bool updatingEntries_ = false;
};

}  // namespace Forms
