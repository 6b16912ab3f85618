// The Spectrum window: controls, and the analysis of the chosen entry on each block.
#include "forms/SpectrumForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "export/AcquisitionDescription.h"
#include "forms/FormStyle.h"
#include "forms/RangeText.h"
#include "gui/SpectrumPlot.h"

namespace Forms {

using namespace SignalAnalysis;

namespace {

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

constexpr const char* kNoValue = "\u2014";  // an em dash

QString Fixed(double v, int decimals) {
    if (std::isnan(v)) {
        return QString::fromUtf8(kNoValue);
    }
    if (std::isinf(v)) {
        return v > 0 ? QStringLiteral("\u221e") : QStringLiteral("-\u221e");
    }
    return QString::number(v, 'f', decimals);
}

QString Ordinal(int n) {
    const char* suffix = n == 2 ? "nd" : n == 3 ? "rd" : "th";
    return QString::number(n) + QString::fromLatin1(suffix);
}

}  // namespace

double FullScalePeak(float gain) {
    const auto range = DataExport::InputRangeOfGain(gain);
    return range ? (range->high - range->low) / 2.0 : 0.0;
}

SpectrumForm::SpectrumForm(BlockSource source) : QWidget(nullptr), source_(std::move(source)) {
    setObjectName(QStringLiteral("SpectrumForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Spectrum"));
    BuildControls();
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
        lblValue[k]->setMinimumWidth(
            lblValue[k]->fontMetrics().horizontalAdvance(QStringLiteral("-000000.000")));
        lblUnit[k] = new QLabel(QString::fromLatin1(kRows[i].unit), this);
        figures->addWidget(lblName[k], i, 0);
        figures->addWidget(lblValue[k], i, 1);
        figures->addWidget(lblUnit[k], i, 2);
    }
    lblToneBins = MakeNamed<QLabel>(this, "lblToneBins", QString());
    figures->addWidget(lblToneBins, FigureCount, 0, 1, 3);
    figures->setRowStretch(FigureCount + 1, 1);
    lblBand = MakeNamed<QLabel>(this, "lblBand", QString());
    lblBand->setWordWrap(true);
    figures->addWidget(lblBand, FigureCount + 2, 0, 1, 3);

    auto* middle = new QHBoxLayout;
    middle->addWidget(plotSpectrum, 1);
    middle->addLayout(figures);

    lblWhy = MakeNamed<QLabel>(this, "lblWhy", QString());
    lblWhy->setWordWrap(true);
    cmdClose = MakeNamed<QPushButton>(this, "cmdClose", QStringLiteral("&Close"));
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblWhy, 1);
    bottom->addWidget(cmdClose);

    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(middle, 1);
    all->addLayout(bottom);
    resize(900, 420);
}

void SpectrumForm::Load() {
    cboWindow->setCurrentIndex(0);  // Blackman-Harris
    Analyse();
}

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

WindowKind SpectrumForm::ChosenWindow() const {
    const int i = cboWindow->currentIndex();
    return i >= 0 && i < static_cast<int>(std::size(AllWindows))
               ? AllWindows[static_cast<std::size_t>(i)]
               : WindowKind::BlackmanHarris;
}

void SpectrumForm::ShowEntries(const std::vector<SpectrumEntry>& entries) {
    if (entries == entries_) {
        return;
    }
    // A new list keeps the chosen position while the list still has it.
    const int chosen = cboEntry->currentIndex();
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

void SpectrumForm::Analyse() {
    const WindowKind window = ChosenWindow();
    lblToneBins->setText(QStringLiteral("%1 bins per tone and at DC").arg(ToneBins(window)));
    const std::optional<SpectrumBlock> block = source_();
    if (!block || block->entries.empty()) {
        shown_ = nullptr;
        plotSpectrum->Clear(QStringLiteral("No block yet: acquire one."));
        lblBand->clear();
        ShowNoFigures(QStringLiteral("no block of the current channel list yet"));
        return;
    }
    ShowEntries(block->entries);
    const auto entry = static_cast<std::size_t>(std::max(0, cboEntry->currentIndex()));
    const std::size_t stride = block->entries.size();
    const auto samples = static_cast<std::size_t>(std::max(0, block->samples));
    const SampleView view{samples > 0 && block->volts.size() >= samples * stride
                              ? block->volts.data() + entry
                              : nullptr,
                          samples, stride};
    const SpectrumResult& r =
        analyzer_.Analyze({view, block->rate, FullScalePeak(block->entries[entry].gain), window});
    shown_ = &r;

    if (r.dbfs.empty()) {
        plotSpectrum->Clear(QString::fromUtf8(kNoValue) + QStringLiteral(" ") +
                            QString::fromStdString(r.figures.why));
        lblBand->clear();
    } else {
        std::vector<VantrelGUIInterface::SpectrumMark> marks;
        if (r.figures.Valid()) {
            marks.push_back(
                {r.figures.fundamentalHz, r.dbfs[r.figures.fundamentalBin], QStringLiteral("1")});
            for (const Harmonic& h : r.figures.harmonics) {
                marks.push_back({h.frequencyHz, r.dbfs[h.bin], QString::number(h.order)});
            }
        }
        plotSpectrum->SetSpectrum(r.dbfs, r.binHz, std::move(marks));
        QString band = QStringLiteral("%1 bins of %2 Hz, 0 to %3 Hz")
                           .arg(r.dbfs.size())
                           .arg(QString::number(r.binHz, 'g', 6))
                           .arg(QString::number(plotSpectrum->BandHz(), 'g', 7));
        if (block->rateAsTyped) {
            band += QStringLiteral(
                        "; the board's own rate is not known (external clock): "
                        "frequencies assume the typed %1 samples/s")
                        .arg(QString::number(block->rate, 'g', 7));
        }
        lblBand->setText(band);
    }
    if (r.figures.Valid()) {
        ShowFigures(r.figures);
    } else {
        ShowNoFigures(QString::fromStdString(r.figures.why));
    }
}

void SpectrumForm::ShowNoFigures(const QString& why) {
    for (QLabel* v : lblValue) {
        v->setText(QString::fromUtf8(kNoValue));
    }
    lblUnit[WorstSpurHz]->setText(QString::fromLatin1(kRows[WorstSpurHz].unit));
    lblWhy->setText(QString::fromUtf8(kNoValue) + QStringLiteral(" No figures: ") + why + '.');
}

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
    lblUnit[WorstSpurHz]->setText(
        f.worstSpurHarmonic > 0
            ? QStringLiteral("Hz (%1 harmonic)").arg(Ordinal(f.worstSpurHarmonic))
            : QStringLiteral("Hz"));
    lblValue[Enob]->setText(Fixed(f.enobBits, 2));
    lblWhy->setText(QStringLiteral("Noise measured in %1 bins; DC and each tone's %2 bins "
                                   "left out.")
                        .arg(f.noiseBins)
                        .arg(f.toneBins));
}

}  // namespace Forms
