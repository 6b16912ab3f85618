#pragma once
// The window of a test plan run from the acquisition window: the plan, the unit's serial
// number, each measurement as it completes with its value, limits and a PASS, FAIL or ERROR
// word (coloured too, never by colour alone), the overall outcome, Cancel, and Save Record...

#include <QDialog>
#include <functional>
#include <string>

#include "plans/TestRecord.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace Forms {

class TestRunForm final : public QDialog {
    Q_OBJECT
  public:
    TestRunForm(QWidget* parent, const QString& planName, const QString& planPath,
                std::int16_t device);

    // Set by the acquisition window: runs the plan (Start) and saves the record (Save Record...).
    std::function<void()> onStart;
    std::function<void()> onSave;

    void cmdStart_Click();
    void cmdCancel_Click();
    void cmdSave_Click();

    QString Serial() const;
    bool CancelRequested() const { return cancelRequested_; }
    bool Running() const { return running_; }

    // Called by the run as it goes.
    void RunStarted();
    void ShowMeasurement(const TestPlans::StepRecord& step, const TestPlans::MeasurementRecord& m);
    void RunEnded(const TestPlans::TestRecord& record);

    QLabel* lblPlan = nullptr;
    QLineEdit* txtSerial = nullptr;
    QListWidget* lstResults = nullptr;
    QLabel* lblOutcome = nullptr;
    QPushButton* cmdStart = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdSave = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    bool running_ = false;
    bool cancelRequested_ = false;
};

// The colour that goes with an outcome's word.
QColor OutcomeColour(TestPlans::Outcome outcome);

}  // namespace Forms
