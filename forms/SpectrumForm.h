#pragma once
// The Spectrum window: the magnitude spectrum of one list entry's last block in dBFS and the
// converter figures read from it (SNR, SINAD, THD, SFDR, ENOB). It follows each block while
// it is open; the acquisition window only tells it that a block came.

#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "analysis/SpectrumAnalyzer.h"

class QComboBox;
class QLabel;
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
    explicit SpectrumForm(BlockSource source);

    // Shows the last block, if there is one.
    void Load();
    // A new block is in.
    void BlockReady();

    // Handlers, callable directly (tests) and connected to the controls.
    void cboEntry_Click();
    void cboWindow_Click();
    void cmdClose_Click();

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
    VantrelGUIInterface::SpectrumPlot* plotSpectrum = nullptr;
    std::array<QLabel*, FigureCount> lblName{};
    std::array<QLabel*, FigureCount> lblValue{};
    std::array<QLabel*, FigureCount> lblUnit{};
    QLabel* lblWhy = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    void BuildControls();
    void Analyse();
    void ShowEntries(const std::vector<SpectrumEntry>& entries);
    void ShowNoFigures(const QString& why);
    void ShowFigures(const SignalAnalysis::ConverterFigures& f);
    SignalAnalysis::WindowKind ChosenWindow() const;

    BlockSource source_;
    std::vector<SpectrumEntry> entries_;
    SignalAnalysis::SpectrumAnalyzer analyzer_;
    const SignalAnalysis::SpectrumResult* shown_ = nullptr;
    bool updatingEntries_ = false;
};

}  // namespace Forms
