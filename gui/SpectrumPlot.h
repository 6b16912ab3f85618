#pragma once
// The magnitude spectrum of one block in dBFS, 0 Hz to half the rate, with marks on the
// fundamental and its harmonics. It takes arrays; it knows nothing of the driver or of how the
// spectrum was computed.
//
// - A pixel column shows the largest bin that falls into it, so a one-bin spur stays visible
//   however many bins share a column.
// - The dB axis runs from 0 dBFS (higher when a bin is above full scale) down to a floor below
//   the lowest column, in steps of 20 dB.

#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>
#include <span>
#include <vector>

namespace VantrelGUIInterface {

struct SpectrumMark {
    double hz = 0.0;
    double dbfs = 0.0;
    QString label;  // "1" for the fundamental, "2" to "9" for the harmonics
};

// The labels of harmonics that stand too close to be labelled apart, as one: "2,3", "7–9".
QString JoinedLabels(std::vector<int> orders);

// The largest of the bins that fall into each of `columns` equal parts of the band. Bin k lies
// at k / (bins - 1) of the band.
std::vector<double> SpectrumColumns(std::span<const double> dbfs, int columns);

struct DbAxis {
    double top = 0.0;
    double bottom = -120.0;
};
// A text the plot draws: the axes' labels, the dB unit and the marks' labels. `box` is what its
// glyphs take (its advance by the font's height), so boxes that do not meet do not overlap.
struct PlotText {
    QRect box;
    QString text;
    QColor colour;
};

// The axis for these columns: 0 dBFS or the next 20 dB above the highest; 20 dB or more below
// the lowest, at a multiple of 20, never below -360.
DbAxis SpectrumAxis(std::span<const double> columns);

class SpectrumPlot : public QWidget {
    Q_OBJECT
  public:
    explicit SpectrumPlot(QWidget* parent = nullptr);

    // Bins 0 .. n/2 in dBFS, binHz apart. Copied: the caller's arrays may change afterwards.
    void SetSpectrum(std::span<const double> dbfs, double binHz, std::vector<SpectrumMark> marks);
    // No spectrum; `text` says why.
    void Clear(const QString& text);

    double BandHz() const { return bandHz_; }
    const DbAxis& Axis() const { return axis_; }
    const std::vector<SpectrumMark>& Marks() const { return marks_; }
    QString Message() const { return message_; }
    // The plot area inside the axes' labels, and where a frequency and a level lie in it.
    QRect PlotArea() const;
    double XOfHz(double hz) const;
    double YOfDb(double db) const;
    // The texts as they are drawn, in drawing order; empty without a spectrum. Harmonics too
    // close to be labelled apart share one label; no text meets another or a mark's triangle.
    std::vector<PlotText> Texts() const;
    // What each mark's triangle takes, in the order of the marks.
    std::vector<QRect> MarkBoxes() const;
    // The bin a pointer at `x` reads: the one its column shows (the largest of the bins that
    // fall into it), or the nearest where fewer bins than columns; -1 outside the plot or
    // without a spectrum.
    qint64 BinAtX(int x) const;
    qint64 PointerBin() const { return pointerBin_; }

    QSize sizeHint() const override { return {640, 320}; }

  signals:
    // The bin under the pointer changed; -1 when it left the plot.
    void PointerBinChanged(qint64 bin);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void UpdateColumns();
    void SetPointerBin(qint64 bin);
    // The tip of a mark's triangle, above its bin and inside the plot area.
    double MarkTip(const SpectrumMark& m) const;

    std::vector<double> dbfs_;
    double bandHz_ = 0.0;
    std::vector<SpectrumMark> marks_;
    std::vector<double> columns_;
    DbAxis axis_;
    QString message_;
    qint64 pointerBin_ = -1;
};

}  // namespace VantrelGUIInterface
