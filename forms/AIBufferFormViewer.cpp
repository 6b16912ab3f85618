// The trace viewer, opened from the context menus (Trace Viewer..., Ctrl+G) or with a file
// (--open), and the block it follows: the one the scope shows, shared with it while it is open.
#include <memory>

#include "export/AcquisitionDescription.h"
#include "forms/AIBufferForm.h"
#include "gui/WindowPlacement.h"

namespace Forms {

void AIBufferForm::mnuTraceViewer_Click() {
    if (viewerWindow_ != nullptr && viewerWindow_->isVisible()) {
        VantrelGUIInterface::BringForward(*viewerWindow_);
        return;
    }
    viewerWindow_ = new TraceViewer::TraceViewerWindow(
        [this](TraceViewer::ViewerBlock& block) { return FillViewerBlock(block); });
    viewerWindow_->Load();
    // A picture saved over the recording's own files would lose what it holds.
    viewerWindow_->SetSaveGuard(
        [this](const QString& path) { return RecordingsOwnFile(path, QStringLiteral("png")); });
    connect(this, &AIBufferForm::Unloading, viewerWindow_.data(), &QWidget::close);
    // Placed as the Spectrum window is: resizable, beside this window or over its controls
    // before it would hide the scope.
    const QWidget* const others[] = {dacWindow_.data(), dioWindow_.data(), spectrumWindow_.data()};
    VantrelGUIInterface::PlaceResizableToolWindow(*viewerWindow_, *this, ScopeArea(), others);
    VantrelGUIInterface::ShowInFront(*viewerWindow_);
}

bool AIBufferForm::OpenInViewer(const QString& path) {
    mnuTraceViewer_Click();
    return viewerWindow_->OpenFile(path);
}

bool AIBufferForm::FillViewerBlock(TraceViewer::ViewerBlock& block) {
    ShownBlock& shown = shown_;
    if (!shown.valid) {
        return false;
    }
    const VantrelLibrary::VoltsArray& volts = shown.inWindowArrays ? VoltsData : shown.volts;
    const DataExport::AcquisitionDescription& d = shown.description;
    if (shown.channels < 1 || volts.Channels() != shown.channels ||
        volts.Samples() != shown.samples ||
        d.entries.size() != static_cast<std::size_t>(shown.channels)) {
        return false;
    }
    // Shared where they lie, not copied: the hold keeps them unchanged (see ShownBlock).
    std::shared_ptr<VantrelLibrary::VoltsArray> hold = shown.lent.lock();
    if (hold == nullptr) {
        hold = std::make_shared<VantrelLibrary::VoltsArray>();
        shown.lent = hold;
    }
    // The list's own when it showed volts; with counts shown, the volts' are worked out here.
    std::vector<VantrelLibrary::ChannelStats> stats =
        shown.voltsStatistics.size() == static_cast<std::size_t>(shown.channels)
            ? shown.voltsStatistics
            : VantrelLibrary::AllChannelStatistics(volts, shown.samples);
    // Sample times from the board's own rate; with the external clock only the typed one.
    const std::optional<double> actual =
        d.externalClock ? std::nullopt : DataExport::ActualRate(d.ratePeriodTics);
    TraceViewer::ShareInterleaved(block, d.entries,
                                  TraceViewer::BlockVolts(std::move(hold), volts.Data().data(),
                                                          shown.channels, shown.samples),
                                  std::move(stats), actual.value_or(d.requestedRate));
    block.rateKnown = actual.has_value();
    return true;
}

}  // namespace Forms
