// The Spectrum window, opened from the context menus (Spectrum..., Ctrl+F), and the block it
// reads: the one the scope shows.
#include <QLabel>

#include "export/AcquisitionDescription.h"
#include "forms/AIBufferForm.h"
#include "gui/PictureBox.h"
#include "gui/WindowPlacement.h"

namespace Forms {

void AIBufferForm::mnuSpectrum_Click() {
    if (spectrumWindow_ != nullptr && spectrumWindow_->isVisible()) {
        VantrelGUIInterface::BringForward(*spectrumWindow_);
        return;
    }
    SpectrumFiles files;
    files.askPath = [this](const SaveQuestion& q) { return AskSavePath(q); };
    files.saved = [this](const QString& path) {
        RememberSaveFolder(path);
        ShowSaved(path);
    };
    files.failed = [this](const QString& message) { ctx_.Host.ShowMessage(message.toStdString()); };
    spectrumWindow_ = new SpectrumForm([this] { return LastBlock(); }, std::move(files));
    spectrumWindow_->Load();
    connect(this, &AIBufferForm::Unloading, spectrumWindow_.data(), &QWidget::close);
    // Placed and raised as the other tool windows are; it can be resized, so it takes the
    // room beside this window, or over its controls, before it would hide the scope.
    const QWidget* const others[] = {dacWindow_.data(), dioWindow_.data(), viewerWindow_.data()};
    VantrelGUIInterface::PlaceResizableToolWindow(*spectrumWindow_, *this, ScopeArea(), others);
    VantrelGUIInterface::ShowInFront(*spectrumWindow_);
}

QRect AIBufferForm::ScopeArea() const {
    // The picture with its range and sample labels, from the window's left edge.
    QRect scope = pictureCRT->geometry().united(Label13->geometry()).united(Label14->geometry());
    scope.setLeft(0);
    return scope.translated(mapToGlobal(QPoint(0, 0)));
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
    block.ended = d.blockEnded;
    return block;
}

}  // namespace Forms
