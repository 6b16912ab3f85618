// The context menus of the scope and the statistics list, and the Spectrum window they open.
// One menu serves both, built in this one place.
#include <QAbstractScrollArea>
#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QScreen>

#include "component/DispatchIds.h"
#include "forms/AIBufferForm.h"
#include "gui/PictureBox.h"
#include "gui/WindowPlacement.h"

namespace Forms {

void AIBufferForm::BuildBlockMenus() {
    mnuSpectrum = new QAction(QStringLiteral("Spectrum\u2026"), this);
    mnuSpectrum->setObjectName(QStringLiteral("mnuSpectrum"));
    mnuSpectrum->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    mnuSpectrum->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuSpectrum);  // the shortcut works without the menu
    connect(mnuSpectrum, &QAction::triggered, this, [this] { mnuSpectrum_Click(); });

    for (QWidget* w : {static_cast<QWidget*>(pictureCRT), static_cast<QWidget*>(List2)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        // A list gives the place in its viewport's coordinates.
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        QWidget* origin = area != nullptr ? area->viewport() : w;
        connect(w, &QWidget::customContextMenuRequested, this, [this, w, origin](QPoint at) {
            QMenu* menu = MakeBlockMenu(w);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(origin->mapToGlobal(at));
        });
    }
}

QMenu* AIBufferForm::MakeBlockMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->addAction(mnuSpectrum);
    return menu;
}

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

std::optional<SpectrumBlock> AIBufferForm::LastBlock() {
    if (!blockInArrays_ || blockListGeneration_ != listGeneration_ || ChannelCount < 1 ||
        VoltsData.Channels() != ChannelCount) {
        return std::nullopt;
    }
    SpectrumBlock block;
    block.volts = VoltsData.Data();
    block.samples = VoltsData.Samples();
    for (std::int16_t i = 0; i < ChannelCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        block.entries.push_back({ChannelList[k], GainList[k]});
    }
    // The board's own rate, from the period the request was given in tics; with the external
    // clock (or a request that does not say) only the typed rate is known.
    const std::optional<std::int32_t> tics =
        runExternalClock_ ? std::nullopt
                          : ctx_.VantrelSR1.GetProperty(VnsrLib::SrId::RatePeriod).ToInt32();
    if (tics && *tics > 0) {
        block.rate = VnsrLib::TicsPerSecond / static_cast<double>(*tics);
    } else {
        block.rate = Frequency;
        block.rateAsTyped = true;
    }
    return block;
}

}  // namespace Forms
