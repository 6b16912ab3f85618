// The results database in the window: the runs of Run Test Plan... stored there, and the
// History window, opened from the context menus (History...), on the same database.
#include <QScreen>

#include "forms/AIBufferForm.h"
#include "gui/WindowPlacement.h"
#include "results/DatabaseUrl.h"
#include "results/StoreOrSpool.h"

#ifndef NULBASE_VERSION
#define NULBASE_VERSION "unknown"
#endif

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
        resultsDatabase_ ? QString::fromStdString(resultsDatabase_->Shown())
        : folder         ? QString::fromStdString(TestResults::DefaultDatabase(*folder).Shown())
                         : QString();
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

void AIBufferForm::SetResultsDatabase(std::optional<TestResults::DatabaseUrl> url,
                                      std::string dataFolder) {
    resultsDatabase_ = std::move(url);
    resultsDataFolder_ = std::move(dataFolder);
}

void AIBufferForm::StoreTestRecord(const TestPlans::TestRecord& record) {
    if (!resultsDatabase_) {
        return;
    }
    const TestResults::StoreReport report =
        TestResults::StoreOrSpool(record, *resultsDatabase_, resultsDataFolder_, NULBASE_VERSION);
    using Result = TestResults::StoreReport::Result;
    // A run stored says nothing; one that waits in the spool, or is lost, says so and why.
    if (report.result == Result::Spooled || report.result == Result::Lost) {
        std::string text;
        for (const std::string& line : report.warnings) {
            text += (text.empty() ? "" : "\n") + line;
        }
        ctx_.Host.ShowMessage(text);
    }
}

}  // namespace Forms
