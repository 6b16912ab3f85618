/*
 * Lists the runs of one serial from a results database and plots one of its measurements.
 * cmdShow_Click checks the input and reads runs and measurement names on the thread pool; the
 * answer fills the list and the combo box, then calls cboMeasurement_Click, which reads the chosen
 * series the same way. Both reads go through InBackground, which numbers the requests so that only
 * the newest of its kind is applied. Workers use their own copies, and widgets and fields change
 * on the window's thread alone.
 */
#include "forms/HistoryForm.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>

#include "gui/FormStyle.h"
#include "gui/HistoryPlot.h"
#include "results/DatabaseUrl.h"
#include "results/Queries.h"
#include "results/Schema.h"
#include "results/TimeText.h"

#ifndef NULBASE_VERSION
#define NULBASE_VERSION "unknown"
#endif

namespace Forms {

namespace {
// As the command line takes them.
constexpr qsizetype kLongestSerial = 1000;
// Enough for any unit's history; a serial with more shows its newest.
constexpr std::int64_t kMostRuns = 5000;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Cuts the text after the seconds: a date of 10 characters, a separator and a time of 8 make 19,
// so index 10 is the separator and becomes a space. Shorter text is returned unchanged.
QString ShortTime(const std::string& utc) {
    QString t = Q(utc.substr(0, 19));
    if (t.size() == 19) {
        t[10] = QLatin1Char(' ');
    }
    return t;
}
}  // namespace

HistoryForm::HistoryForm(const QString& database) : QWidget(nullptr) {
    setObjectName(QStringLiteral("HistoryForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("History"));
    // Creates the controls, so it has to come before the lines that fill and connect them.
    BuildControls();
    txtDatabase->setText(database);
    connect(cmdShow, &QPushButton::clicked, this, [this] { cmdShow_Click(); });
    // A default button answers Enter only in a dialog, and this is a plain QWidget, so the field
    // needs its own connection.
    connect(txtSerial, &QLineEdit::returnPressed, this, [this] { cmdShow_Click(); });
    connect(cboMeasurement, &QComboBox::currentIndexChanged, this, [this] {
        // Clearing and filling the box also change its index; without the flag that would start a
        // read halfway through.
        if (!filling_) {
            cboMeasurement_Click();
        }
    });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void HistoryForm::BuildControls() {
    setFont(DesignFont(DefaultPointSize));
    auto* grid = new QGridLayout;
    lblDatabase = MakeNamed<QLabel>(this, "lblDatabase", QStringLiteral("&Database:"));
    txtDatabase = new QLineEdit(this);
    txtDatabase->setObjectName(QStringLiteral("txtDatabase"));
    txtDatabase->setToolTip(
        QStringLiteral("sqlite:PATH or a PostgreSQL URI; a password goes in ~/.pgpass, "
                       "never here."));
    // The & in a label's text works as a shortcut only with a buddy, which then gets the focus.
    lblDatabase->setBuddy(txtDatabase);
    lblSerial = MakeNamed<QLabel>(this, "lblSerial", QStringLiteral("&Serial:"));
    txtSerial = new QLineEdit(this);
    txtSerial->setObjectName(QStringLiteral("txtSerial"));
    txtSerial->setMaxLength(static_cast<int>(kLongestSerial));
    lblSerial->setBuddy(txtSerial);
    cmdShow = MakeNamed<QPushButton>(this, "cmdShow", QStringLiteral("S&how"));
    cmdShow->setDefault(true);
    grid->addWidget(lblDatabase, 0, 0);
    grid->addWidget(txtDatabase, 0, 1, 1, 2);
    grid->addWidget(lblSerial, 1, 0);
    grid->addWidget(txtSerial, 1, 1);
    grid->addWidget(cmdShow, 1, 2);

    lstRuns = new QTreeWidget(this);
    lstRuns->setObjectName(QStringLiteral("lstRuns"));
    lstRuns->setRootIsDecorated(false);
    // Lets the view measure one row instead of up to kMostRuns of them; it holds only while the
    // rows are equally tall.
    lstRuns->setUniformRowHeights(true);
    lstRuns->setColumnCount(ColumnCount);
    // The labels must stay in the order of the Column enum, which the rows are filled by.
    lstRuns->setHeaderLabels({QStringLiteral("Started (UTC)"), QStringLiteral("Outcome"),
                              QStringLiteral("Plan"), QStringLiteral("Station"),
                              QStringLiteral("Run id")});
    lstRuns->header()->setStretchLastSection(true);
    // On a small screen the list and the plot give way before the window leaves the screen.
    lstRuns->setMinimumHeight(lstRuns->header()->sizeHint().height() * 3);

    auto* pick = new QHBoxLayout;
    lblMeasurement = MakeNamed<QLabel>(this, "lblMeasurement", QStringLiteral("&Measurement:"));
    cboMeasurement = new QComboBox(this);
    cboMeasurement->setObjectName(QStringLiteral("cboMeasurement"));
    cboMeasurement->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cboMeasurement->setMinimumContentsLength(20);
    lblMeasurement->setBuddy(cboMeasurement);
    pick->addWidget(lblMeasurement);
    pick->addWidget(cboMeasurement, 1);

    plotHistory = new VantrelGUIInterface::HistoryPlot(this);
    plotHistory->Clear(QStringLiteral("Type a serial and press Show."));

    auto* bottom = new QHBoxLayout;
    lblStatus = MakeNamed<QLabel>(this, "lblStatus", QString());
    lblStatus->setWordWrap(true);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdClose = MakeNamed<QPushButton>(this, "cmdClose", QStringLiteral("&Close"));
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(cmdClose, 0, Qt::AlignTop);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->setContentsMargins(6, 6, 6, 6);
    // The inner layouts were made without a parent; adding them here hands them to the window's
    // layout.
    layout->addLayout(grid);
    layout->addWidget(lstRuns, 1);
    layout->addLayout(pick);
    layout->addWidget(plotHistory, 1);
    layout->addLayout(bottom);
    resize(620, 520);
}

void HistoryForm::ShowProblem(const QString& text) {
    lstRuns->clear();
    filling_ = true;
    cboMeasurement->clear();
    filling_ = false;
    measurements_.clear();
    shownSerial_.clear();
    plotHistory->Clear(QStringLiteral("No runs shown."));
    lblStatus->setText(text);
}

// Each call takes the next number and its answer counts only if that number is still the latest.
// With two quick calls, 1 and 2, answer 1 finds request 2 and is dropped, and `reading` stays true
// until answer 2 comes. `pending` is held by reference, so it must be a member of the window.
// Closing the window does not stop the worker, so `work` must own all it uses.
template <typename Result, typename Work, typename Apply>
void HistoryForm::InBackground(Pending& pending, Work work, Apply apply) {
    const int request = ++pending.request;
    pending.reading = true;
    // A child of the window: gone with it, so a late answer is dropped, never applied.
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, request, apply, &pending] {
        // Runs for dropped answers too, so watchers do not pile up. Deletion is deferred because
        // this is the watcher's own signal and its result is still needed below.
        watcher->deleteLater();
        if (request == pending.request) {
            pending.reading = false;
            apply(watcher->result());
        }
    });
    // Set after the connection, so that the end of a quick read cannot be missed.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

namespace {
// Look at `problem` first: if reading the names fails after the runs were read, `runs` is filled
// although the read failed.
struct RunsRead {
    std::vector<TestResults::RunRow> runs;
    std::vector<std::pair<std::string, std::string>> names;
    std::optional<std::string> problem;
};

struct SeriesRead {
    std::vector<VantrelGUIInterface::HistoryPoint> points;
    std::string unit;
    std::optional<std::string> problem;
};

// Whatever the database library throws becomes the window's text, never an escape from the
// pool's thread.
template <typename Read, typename Body>
Read ReadOrSay(Body body) {
    Read read;
    try {
        body(read);
    } catch (const TestResults::DatabaseError& e) {
        // This text is shown as it stands; other exceptions get a lead-in, since their text may
        // not mention the database.
        read.problem = e.what();
    } catch (const std::exception& e) {
        read.problem = std::string("The database could not be read: ") + e.what();
    }
    return read;
}
}  // namespace

void HistoryForm::cmdShow_Click() {
    const QString serial = txtSerial->text();
    if (serial.isEmpty()) {
        ShowProblem(QStringLiteral("Type the serial of the unit whose runs to show."));
        return;
    }
    // Checked here, before any thread starts, so a malformed URL is reported at once.
    auto url = TestResults::ParseDatabaseUrl(txtDatabase->text().toStdString());
    if (!url.url) {
        ShowProblem(QStringLiteral("Database: %1.").arg(Q(url.problem)));
        return;
    }
    lblStatus->setText(QStringLiteral("Reading the database\u2026"));
    // Kept with the request, so editing the field during the read cannot change which database the
    // shown runs are said to come from.
    const QString database = txtDatabase->text();
    // The measurement being read belongs to the runs about to be replaced.
    ++series_.request;
    // The dropped read no longer matches its number and will not reset this itself; Reading()
    // could otherwise stay true.
    series_.reading = false;
    InBackground<RunsRead>(
        runs_,
        [url = *url.url, serial = serial.toStdString()] {
            return ReadOrSay<RunsRead>([&](RunsRead& read) {
                const auto c = TestResults::OpenDatabase(url, false, NULBASE_VERSION);
                TestResults::RunFilter filter;
                filter.serial = serial;
                filter.limit = kMostRuns;
                read.runs = TestResults::ListRuns(*c, filter);
                read.names = TestResults::MeasurementNames(*c, serial);
            });
        },
        [this, database, serial = serial.toStdString()](const RunsRead& read) {
            if (read.problem) {
                ShowProblem(Q(*read.problem));
                return;
            }
            // The former runs stay on screen until the new answer is here.
            lstRuns->clear();
            for (const auto& run : read.runs) {
                // Adds itself to the list, which owns it and deletes it on clear().
                auto* item = new QTreeWidgetItem(lstRuns);
                item->setText(ColStarted, ShortTime(run.startUtc));
                item->setText(ColOutcome, Q(run.outcome));
                item->setText(ColPlan, Q(run.planName));
                item->setText(ColStation, Q(run.hostName));
                item->setText(ColRunId, Q(run.runId));
                if (!run.reason.empty()) {
                    item->setToolTip(ColOutcome, Q(run.reason));
                }
                // Any outcome other than exactly PASS, even an empty one, gets the fail colour.
                item->setForeground(ColOutcome,
                                    run.outcome == "PASS"
                                        ? VantrelGUIInterface::HistoryPlot::PassColour()
                                        : VantrelGUIInterface::HistoryPlot::FailColour());
            }
            // Fits columns 0 to 3; the last one, the run id, stretches over the rest.
            for (int i = 0; i < ColRunId; ++i) {
                lstRuns->resizeColumnToContents(i);
            }
            shownSerial_ = serial;
            shownDatabase_ = database;
            // Index i of the combo box stands for measurements_[i], so both must be replaced
            // together and in the same order.
            measurements_ = read.names;
            filling_ = true;
            cboMeasurement->clear();
            for (const auto& [step, name] : read.names) {
                cboMeasurement->addItem(Q(step) + QStringLiteral(" / ") + Q(name));
            }
            filling_ = false;
            lblStatus->setText(read.runs.empty()
                                   ? QStringLiteral("No runs of this serial.")
                                   : QStringLiteral("%1 run(s).").arg(read.runs.size()));
            // The first item added became current while filling_ muted the signal, so its series
            // is asked for here, once. Without names this clears the plot.
            cboMeasurement_Click();
        });
}

void HistoryForm::cboMeasurement_Click() {
    const int index = cboMeasurement->currentIndex();
    // An empty box has index -1.
    if (index < 0 || static_cast<std::size_t>(index) >= measurements_.size()) {
        plotHistory->Clear(QStringLiteral("No measurements."));
        return;
    }
    // The database and serial of the shown runs are used, not the fields, which may have been
    // edited since. This text already parsed once in cmdShow_Click.
    const auto url = TestResults::ParseDatabaseUrl(shownDatabase_.toStdString());
    if (!url.url) {
        return;
    }
    // The serial and the measurement are copied into the work, since the members may be replaced
    // while it runs.
    InBackground<SeriesRead>(
        series_,
        [url = *url.url, serial = shownSerial_,
         measurement = measurements_[static_cast<std::size_t>(index)]] {
            return ReadOrSay<SeriesRead>([&](SeriesRead& read) {
                const auto c = TestResults::OpenDatabase(url, false, NULBASE_VERSION);
                const auto& [step, name] = measurement;
                for (const auto& p : TestResults::MeasurementSeries(*c, serial, step, name)) {
                    // A start that does not parse keeps its value in the series, at 0 seconds.
                    const auto t = TestResults::FromUtcText(p.startUtc);
                    const double seconds =
                        t ? std::chrono::duration<double>(t->time_since_epoch()).count() : 0.0;
                    read.points.push_back(
                        {seconds, p.value, p.lowerLimit, p.upperLimit, p.outcome == "PASS"});
                    // The last point's unit stands for the whole series; without points it stays
                    // empty.
                    read.unit = p.unit;
                }
            });
        },
        [this](const SeriesRead& read) {
            if (read.problem) {
                // Unlike ShowProblem, this leaves the runs and the choice of measurements, so
                // another one can be picked.
                plotHistory->Clear(QStringLiteral("No values."));
                lblStatus->setText(Q(*read.problem));
                return;
            }
            plotHistory->SetPoints(read.points, Q(read.unit));
        });
}

void HistoryForm::cmdClose_Click() {
    // With WA_DeleteOnClose this also leads to the window's deletion, so a caller must not go on
    // using it.
    close();
}

}  // namespace Forms
