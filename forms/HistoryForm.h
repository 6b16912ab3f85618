#pragma once
// The History window: one unit's runs from the results database, newest first, with their
// outcomes, and one of its measurements over time as a small plot with its limits. The database
// is read off the window's thread: a server away can take its whole connect timeout to say so.

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace VantrelGUIInterface {
class HistoryPlot;
}

namespace Forms {

class HistoryForm : public QWidget {
    Q_OBJECT
  public:
    // A top-level window without an owner; it deletes itself when closed. `database`: the URL
    // it starts with (the default file's, or the one the window was given).
    explicit HistoryForm(const QString& database);

    // Handlers, callable directly (tests) and connected to the controls.
    void cmdShow_Click();
    void cboMeasurement_Click();
    void cmdClose_Click();

    // A read of the database is under way; its answer arrives through the event loop.
    bool Reading() const { return runs_.reading || series_.reading; }

    enum Column { ColStarted, ColOutcome, ColPlan, ColStation, ColRunId, ColumnCount };

    QLabel* lblDatabase = nullptr;
    QLineEdit* txtDatabase = nullptr;
    QLabel* lblSerial = nullptr;
    QLineEdit* txtSerial = nullptr;
    QPushButton* cmdShow = nullptr;
    QTreeWidget* lstRuns = nullptr;
    QLabel* lblMeasurement = nullptr;
    QComboBox* cboMeasurement = nullptr;
    VantrelGUIInterface::HistoryPlot* plotHistory = nullptr;
    QLabel* lblStatus = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    void BuildControls();
    void ShowProblem(const QString& text);
    // Runs `work` on the thread pool and hands its result to `apply` on this thread, unless a
    // later read has been asked for meanwhile or the window has gone.
    struct Pending {
        int request = 0;
        bool reading = false;
    };
    template <typename Result, typename Work, typename Apply>
    void InBackground(Pending& pending, Work work, Apply apply);

    // What the shown runs hold: (step, measurement) per entry of cboMeasurement.
    std::vector<std::pair<std::string, std::string>> measurements_;
    std::string shownSerial_;
    QString shownDatabase_;
    bool filling_ = false;
    // The runs read and the measurement read are dropped only by a later read of their own
    // kind (and a measurement read by a later runs read, whose runs it no longer belongs to).
    Pending runs_;
    Pending series_;
};

}  // namespace Forms
