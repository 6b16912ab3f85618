// The results database in the window: the runs of Run Test Plan... stored there, and the
// History window, opened from the context menus (History...), on the same database.
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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
        VantrelGUIInterface::BringForward(*historyWindow_);
        return;
    }
    const auto folder = TestResults::DataFolder();
    const QString database =
        resultsDatabase_ ? QString::fromStdString(resultsDatabase_->Shown())
        : folder         ? QString::fromStdString(TestResults::DefaultDatabase(*folder).Shown())
                         : QString();
    historyWindow_ = new HistoryForm(database);
    connect(this, &AIBufferForm::Unloading, historyWindow_.data(), &QWidget::close);
    VantrelGUIInterface::FitOnScreen(*historyWindow_, *this);
    const QWidget* const others[] = {dacWindow_.data(), dioWindow_.data(), spectrumWindow_.data()};
    VantrelGUIInterface::PlaceToolWindow(*historyWindow_, *this, others);
    VantrelGUIInterface::ShowInFront(*historyWindow_);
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
    if (storePool_ == nullptr) {
        // A child made before any watcher: deleted first, it waits until the last record is in.
        storePool_ = new QThreadPool(this);
        storePool_->setMaxThreadCount(1);
    }
    // A server away can take its whole connect timeout; the window stays live meanwhile.
    ++storing_;
    auto* watcher = new QFutureWatcher<TestResults::StoreReport>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        --storing_;
        const TestResults::StoreReport report = watcher->result();
        using Result = TestResults::StoreReport::Result;
        // A run stored says nothing; one that waits in the spool, or is lost, says so and why.
        if (report.result == Result::Spooled || report.result == Result::Lost) {
            std::string text;
            for (const std::string& line : report.warnings) {
                text += (text.empty() ? "" : "\n") + line;
            }
            ctx_.Host.ShowMessage(text);
        }
    });
    watcher->setFuture(QtConcurrent::run(
        storePool_, [record, url = *resultsDatabase_, folder = resultsDataFolder_] {
            return TestResults::StoreOrSpool(record, url, folder, NULBASE_VERSION);
        }));
}

}  // namespace Forms
