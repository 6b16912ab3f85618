// The Spectrum window, opened from the context menus (Spectrum..., Ctrl+F), and the block it
// reads: the one the scope shows.
#include <QScreen>

#include "export/AcquisitionDescription.h"
#include "forms/AIBufferForm.h"
#include "gui/WindowPlacement.h"

namespace Forms {

void AIBufferForm::mnuSpectrum_Click() {
    if (spectrumWindow_ != nullptr && spectrumWindow_->isVisible()) {
        spectrumWindow_->setWindowState(spectrumWindow_->windowState() & ~Qt::WindowMinimized);
        spectrumWindow_->raise();
        spectrumWindow_->activateWindow();
        return;
    }
    spectrumWindow_ = new SpectrumForm([this] { return LastBlock(); });
    spectrumWindow_->Load();
    connect(this, &AIBufferForm::Unloading, spectrumWindow_.data(), &QWidget::close);
    // Placed and raised as the other tool windows are; it can be resized, so on a small
    // screen it starts as large as the screen takes, frame included (as thick as ours).
    if (const QScreen* s = screen()) {
        const QSize frame = frameGeometry().size() - geometry().size();
        spectrumWindow_->resize(spectrumWindow_->size()
                                    .boundedTo(s->availableGeometry().size() - frame)
                                    .expandedTo(spectrumWindow_->minimumSizeHint()));
    }
    const QWidget* const others[] = {dacWindow_.data(), dioWindow_.data()};
    VantrelGUIInterface::PlaceToolWindow(*spectrumWindow_, *this, others);
    spectrumWindow_->show();
    spectrumWindow_->raise();
    spectrumWindow_->activateWindow();
}

std::optional<SpectrumBlock> AIBufferForm::LastBlock() const {
    const ShownBlock& shown = shown_;
    if (!shown.valid) {
        return std::nullopt;
    }
    // Acquire moves the shown block out of the window's arrays before it clears them.
    const VantrelLibrary::VoltsArray& volts = shown.inWindowArrays ? VoltsData : shown.volts;
    const DataExport::AcquisitionDescription& d = shown.description;
    if (shown.channels < 1 || volts.Channels() != shown.channels ||
        volts.Samples() != shown.samples ||
        d.entries.size() != static_cast<std::size_t>(shown.channels)) {
        return std::nullopt;
    }
    SpectrumBlock block;
    block.volts = volts.Data();
    block.samples = shown.samples;
    for (const DataExport::ListEntry& e : d.entries) {
        block.entries.push_back({e.channel, e.gain});
    }
    // The board's own rate, from the scan period the request held; with the external clock
    // (or a request that held none) only the typed rate is known.
    const std::optional<double> actual =
        d.externalClock ? std::nullopt : DataExport::ActualRate(d.ratePeriodTics);
    block.rate = actual.value_or(d.requestedRate);
    block.rateAsTyped = !actual;
    return block;
}

}  // namespace Forms
