// The D/A and DIO windows, opened from the acquisition window's buttons.
#include <span>

#include "forms/AIBufferForm.h"
#include "gui/WindowPlacement.h"

namespace Forms {

namespace {

// Shows the one instance of a tool window, or brings it forward when it is open. A closed
// window is hidden at once and deleted later; it counts as gone from the moment it closes.
// A new one opens beside the acquisition window, clear of the other tool window, and in front:
// it has no owner, so the window manager would not keep it above by itself.
template <typename Window>
void OpenToolWindow(QPointer<Window>& window, AIBufferForm& owner,
                    VantrelLibrary::DeviceSession& session, VnsrLib::HostServices& host,
                    std::span<const QWidget* const> others) {
    if (window != nullptr && window->isVisible()) {
        VantrelGUIInterface::BringForward(*window);
        return;
    }
    window = new Window(session, host);
    window->Load();
    QObject::connect(&owner, &AIBufferForm::Unloading, window.data(), &QWidget::close);
    VantrelGUIInterface::PlaceToolWindow(*window, owner, others);
    VantrelGUIInterface::ShowInFront(*window);
}

}  // namespace

void AIBufferForm::Command1_Click() {
    const QWidget* const others[] = {dioWindow_.data(), spectrumWindow_.data()};
    OpenToolWindow(dacWindow_, *this, ctx_.Session, ctx_.Host, others);
}

void AIBufferForm::Command2_Click() {
    const QWidget* const others[] = {dacWindow_.data(), spectrumWindow_.data()};
    OpenToolWindow(dioWindow_, *this, ctx_.Session, ctx_.Host, others);
}

}  // namespace Forms
