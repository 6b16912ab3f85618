#pragma once
// The progress of a long export: nothing for the first second, then a progress dialog with
// Cancel that lets the window's events run.

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>

class QWidget;

namespace Forms {

class ExportProgress {
  public:
    using Clock = std::function<std::chrono::nanoseconds()>;
    static constexpr std::chrono::seconds kShowAfter{1};

    ExportProgress(QWidget* parent, Clock now, QString label);
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    // False once the operator has cancelled.
    bool Update(std::int64_t done, std::int64_t total);

    // Null until shown.
    QProgressDialog* Dialog() const { return dialog_; }

  private:
    QWidget* parent_;
    Clock now_;
    QString label_;
    std::chrono::nanoseconds start_;
    QPointer<QProgressDialog> dialog_;
};

}  // namespace Forms
