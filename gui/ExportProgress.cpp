#include "gui/ExportProgress.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <QWidget>

namespace Forms {

namespace {
constexpr int kSteps = 1000;
}

ExportProgress::ExportProgress(QWidget* parent, Clock now, QString label)
    : parent_(parent), now_(std::move(now)), label_(std::move(label)), start_(now_()) {}

ExportProgress::~ExportProgress() {
    delete dialog_.data();
}

bool ExportProgress::Update(std::int64_t done, std::int64_t total) {
    if (dialog_ == nullptr) {
        if (now_() - start_ < kShowAfter) {
            return true;
        }
        dialog_ = new QProgressDialog(QString(), QStringLiteral("Cancel"), 0, kSteps, parent_);
        dialog_->setObjectName(QStringLiteral("exportProgress"));
        // The dialog is as wide as its label: a long path is shortened in the middle so that
        // the dialog and its Cancel stay on the screen, and the tooltip gives it whole.
        auto* label = new QLabel(dialog_);
        const QScreen* screen =
            parent_ != nullptr ? parent_->screen() : QGuiApplication::primaryScreen();
        const int most = screen != nullptr ? screen->availableGeometry().width() * 2 / 3 : 600;
        label->setText(label->fontMetrics().elidedText(label_, Qt::ElideMiddle, most));
        label->setToolTip(label_);
        dialog_->setLabel(label);
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(0);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->show();
    }
    const double part = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    dialog_->setValue(static_cast<int>(part * kSteps));
    QCoreApplication::processEvents();
    return dialog_ != nullptr && !dialog_->wasCanceled();
}

}  // namespace Forms
