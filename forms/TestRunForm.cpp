/*
 * Shows the progress and outcome of a test plan run and collects what the operator asks for,
 * without running anything itself. Start and Save Record go out through the onStart and onSave
 * callbacks. The run reports back through RunStarted, then ShowMeasurement, then RunEnded, and
 * those calls, not the buttons, switch running_ and the controls between busy and idle. Cancelling
 * is a request: it sets a flag for the run to read through CancelRequested(), and the window stays
 * busy until RunEnded.
 */
#include "forms/TestRunForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "plans/RecordFiles.h"

namespace Forms {

namespace {
constexpr int kSerialLength = 200;
}

// The switch has no default, so a compiler can warn about an outcome added without a colour; a
// value outside the three cases falls through to black.
QColor OutcomeColour(TestPlans::Outcome outcome) {
    switch (outcome) {
        case TestPlans::Outcome::Pass:
            return QColor(0, 120, 0);
        case TestPlans::Outcome::Fail:
            return QColor(190, 0, 0);
        case TestPlans::Outcome::Error:
            return QColor(170, 90, 0);
    }
    return QColor(Qt::black);
}

TestRunForm::TestRunForm(QWidget* parent, const QString& planName, const QString& planPath,
                         std::int16_t device)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TestRunForm"));
    setWindowTitle(QStringLiteral("Run Test Plan"));
    auto* grid = new QGridLayout(this);
    lblPlan = new QLabel(QStringLiteral("%1 on device %2").arg(planName).arg(device), this);
    lblPlan->setObjectName(QStringLiteral("lblPlan"));
    lblPlan->setToolTip(planPath);
    lblPlan->setWordWrap(true);
    grid->addWidget(lblPlan, 0, 0, 1, 4);
    auto* serialLabel = new QLabel(QStringLiteral("&Serial number"), this);
    txtSerial = new QLineEdit(this);
    txtSerial->setObjectName(QStringLiteral("txtSerial"));
    txtSerial->setMaxLength(kSerialLength);
    serialLabel->setBuddy(txtSerial);
    grid->addWidget(serialLabel, 1, 0);
    grid->addWidget(txtSerial, 1, 1, 1, 3);
    lstResults = new QListWidget(this);
    lstResults->setObjectName(QStringLiteral("lstResults"));
    lstResults->setMinimumSize(360, 160);
    grid->addWidget(lstResults, 2, 0, 1, 4);
    lblOutcome = new QLabel(this);
    lblOutcome->setObjectName(QStringLiteral("lblOutcome"));
    grid->addWidget(lblOutcome, 3, 0, 1, 4);
    cmdStart = new QPushButton(QStringLiteral("S&tart"), this);
    cmdStart->setObjectName(QStringLiteral("cmdStart"));
    // Enter in the serial number box presses this button.
    cmdStart->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setEnabled(false);
    cmdSave = new QPushButton(QStringLiteral("Save &Record\u2026"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setEnabled(false);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("cmdClose"));
    grid->addWidget(cmdStart, 4, 0);
    grid->addWidget(cmdCancel, 4, 1);
    grid->addWidget(cmdSave, 4, 2);
    grid->addWidget(close, 4, 3);
    connect(cmdStart, &QPushButton::clicked, this, [this] { cmdStart_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { cmdSave_Click(); });
    // Goes through closeEvent, so during a run this button cancels instead of closing.
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Room for a measurement's line whole where the screen has it.
    resize(760, 480);
}

QString TestRunForm::Serial() const {
    return txtSerial->text();
}

void TestRunForm::cmdStart_Click() {
    // An empty std::function throws when called, hence the second test. running_ is not set here:
    // it changes only when RunStarted is called.
    if (running_ || !onStart) {
        return;
    }
    onStart();
}

void TestRunForm::cmdCancel_Click() {
    cancelRequested_ = true;
    cmdCancel->setEnabled(false);
    lblOutcome->setText(QStringLiteral("Cancelling: the board is being stopped\u2026"));
}

void TestRunForm::cmdSave_Click() {
    if (onSave) {
        onSave();
    }
}

void TestRunForm::RunStarted() {
    running_ = true;
    // A cancel left from the previous run would otherwise still be reported for this one.
    cancelRequested_ = false;
    lstResults->clear();
    lblOutcome->setText(QStringLiteral("Running\u2026"));
    // Drops the bold, coloured style that RunEnded put on the last outcome.
    lblOutcome->setStyleSheet(QString());
    cmdStart->setEnabled(false);
    // Serial() reads the box live, so locking it keeps the operator from changing the number in
    // mid-run.
    txtSerial->setEnabled(false);
    cmdSave->setEnabled(false);
    cmdCancel->setEnabled(true);
}

// Constructing the item with the list as parent appends it and gives the list ownership; the
// clear() in RunStarted deletes it.
void TestRunForm::ShowMeasurement(const TestPlans::StepRecord& step,
                                  const TestPlans::MeasurementRecord& m) {
    // The word comes first, so a long line never hides it; the colour only repeats it.
    auto* item = new QListWidgetItem(
        QString::fromStdString(std::string(TestPlans::OutcomeWord(m.outcome)) + "  " + step.name +
                               " / " + TestPlans::MeasurementText(m)),
        lstResults);
    item->setForeground(OutcomeColour(m.outcome));
    lstResults->scrollToItem(item);
}

// Leaves cancelRequested_ and the results as they are, so both can be read until the next
// RunStarted. The reason is added in brackets only when there is one.
void TestRunForm::RunEnded(const TestPlans::TestRecord& record) {
    running_ = false;
    QString text =
        QStringLiteral("Outcome: %1").arg(QLatin1String(TestPlans::OutcomeWord(record.outcome)));
    if (!record.reason.empty()) {
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(record.reason));
    }
    lblOutcome->setText(text);
    // name() gives the colour as #rrggbb, so a pass, QColor(0, 120, 0), becomes "color: #007800".
    lblOutcome->setStyleSheet(
        QStringLiteral("font-weight: bold; color: %1").arg(OutcomeColour(record.outcome).name()));
    cmdStart->setEnabled(true);
    txtSerial->setEnabled(true);
    cmdCancel->setEnabled(false);
    cmdSave->setEnabled(true);
}

void TestRunForm::closeEvent(QCloseEvent* event) {
    // Closing while the plan runs stops it first; the window closes once the board is stopped.
    if (running_) {
        cmdCancel_Click();
        // Without this the window would close while the run still reports to it.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// Escape comes here without passing closeEvent, so the running check is needed in both.
// QDialog::closeEvent also calls this for a visible window, by then with running_ false.
void TestRunForm::reject() {
    // Escape is a cancel while running, a close otherwise.
    if (running_) {
        cmdCancel_Click();
        return;
    }
    QDialog::reject();
}

}  // namespace Forms
