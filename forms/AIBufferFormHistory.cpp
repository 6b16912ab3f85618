// The History window, opened from the context menus (History...), on the default results
// database.
#include <QScreen>

#include "forms/AIBufferForm.h"
#include "gui/WindowPlacement.h"
#include "results/DatabaseUrl.h"

namespace Forms {

void AIBufferForm::mnuHistory_Click() {
    if (historyWindow_ != nullptr && historyWindow_->isVisible()) {
        historyWindow_->setWindowState(historyWindow_->windowState() & ~Qt::WindowMinimized);
        historyWindow_->raise();
        historyWindow_->activateWindow();
        return;
    }
    const auto folder = TestResults::DataFolder();
    const QString database =
        folder ? QString::fromStdString(TestResults::DefaultDatabase(*folder).Shown()) : QString();
    historyWindow_ = new HistoryForm(database);
    connect(this, &AIBufferForm::Unloading, historyWindow_.data(), &QWidget::close);
    if (const QScreen* s = screen()) {
        const QSize frame = frameGeometry().size() - geometry().size();
        historyWindow_->resize(historyWindow_->size()
                                   .boundedTo(s->availableGeometry().size() - frame)
                                   .expandedTo(historyWindow_->minimumSizeHint()));
    }
    const QWidget* const others[] = {dacWindow_.data(), dioWindow_.data(), spectrumWindow_.data()};
    VantrelGUIInterface::PlaceToolWindow(*historyWindow_, *this, others);
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

}  // namespace Forms
