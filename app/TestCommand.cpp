/*
 * Parses the options of `nulbase test` and runs one plan on a board. ParseTestCommand checks the
 * command line without touching a board and yields TestOptions holding either a text to show or
 * the settings of a run. RunTest then loads the plan, applies the overrides, prepares the folder
 * for kept data, opens the driver and hands an observer to the PlanRunner. The finished record is
 * summarised, delivered and reduced to an exit status, which failed file output can still raise.
 */
#include "app/TestCommand.h"

#include "app/ResultsCommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <filesystem>
#include <iostream>

#include "app/BoardChoice.h"
#include "app/Headless.h"
#include "export/CsvExport.h"
#include "library/NumberText.h"
#include "plans/PlanParser.h"
#include "plans/PlanRunner.h"
#include "plans/RecordFiles.h"

namespace App {

namespace {

const QString kName = QStringLiteral("test");
// The leading space matters: SubcommandUsage puts this directly after "[options]".
const QString kArguments = QStringLiteral(" PLAN | --self-test");
constexpr const char* kSelfTestFile = "self-test.toml";
constexpr std::size_t kLongestSerial = 200;
// Limits the part taken from the step's name; the number prefix and ".csv" come on top.
constexpr std::size_t kLongestFileStem = 80;

int StatusOf(TestPlans::Outcome outcome) {
    switch (outcome) {
        case TestPlans::Outcome::Pass:
            return ExitStatus::Passed;
        case TestPlans::Outcome::Fail:
            return ExitStatus::Failed;
        case TestPlans::Outcome::Error:
            return ExitStatus::BoardFailed;
    }
    // Reached only for a value outside the enumerators, which then counts as a board failure and
    // not as a pass.
    return ExitStatus::BoardFailed;
}

// A step's name as part of a file name: letters, digits, '.', '-' and '_' only.
std::string FileStem(std::size_t index, const std::string& name) {
    // The one-based number keeps files apart when steps share a name. Index 0 with "Vout 5 V"
    // gives "001-Vout_5_V"; from 1000 on the number simply grows wider.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%03zu-", index + 1);
    std::string stem = prefix;
    // Works byte by byte, so a UTF-8 character of two bytes turns into two underscores.
    for (const char c : name.substr(0, kLongestFileStem)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        stem += plain ? c : '_';
    }
    return stem;
}

}  // namespace

// Prefers the plan installed relative to the program, so /usr/bin leads to
// /usr/share/nulbase/plans, and otherwise returns the folder compiled in, without checking that
// the file exists. Qt needs a QCoreApplication instance to know the program's folder.
std::string SelfTestPlanPath() {
    const QString besideProgram = QCoreApplication::applicationDirPath() +
                                  QStringLiteral("/../share/nulbase/plans/") +
                                  QLatin1String(kSelfTestFile);
    if (QFileInfo::exists(besideProgram)) {
        return QDir::cleanPath(besideProgram).toStdString();
    }
    return std::string(NULBASE_PLANS_DIR) + "/" + kSelfTestFile;
}

// Checks stop at the first problem, and the order decides which one the user sees. Parser errors
// come first, then --help, which therefore works without a plan, then the plan argument and the
// option values.
TestOptions ParseTestCommand(const QStringList& arguments) {
    TestOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs a test plan (TOML) on the board and judges every measurement against its limits.\n"
        "Exit status: 0 every measurement passed, 1 one failed, 2 a usage or plan error, 3 the "
        "board or driver failed or the record could not be written."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption selfTest(QStringLiteral("self-test"),
                                      QStringLiteral("Run the board's built-in self-test plan."));
    const QCommandLineOption board(QStringLiteral("board"),
                                   QStringLiteral("Run on this board (sim or comedi) instead of "
                                                  "the one the plan names."),
                                   QStringLiteral("name"));
    const QCommandLineOption device(QStringLiteral("device"),
                                    QStringLiteral("Test this device instead of the plan's."),
                                    QStringLiteral("n"));
    const QCommandLineOption junit(QStringLiteral("junit"),
                                   QStringLiteral("Write JUnit XML of the run."),
                                   QStringLiteral("file"));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Write the JSON test record."),
                                    QStringLiteral("file"));
    const QCommandLineOption serial(QStringLiteral("serial"),
                                    QStringLiteral("The serial number of the unit tested."),
                                    QStringLiteral("SN"));
    const QCommandLineOption keepData(
        QStringLiteral("keep-data"),
        QStringLiteral("Keep each acquired block as CSV (with its JSON) in this folder."),
        QStringLiteral("dir"));
    parser.addOptions({help, selfTest, board, device, junit, record, serial, keepData});
    // Has to come before parsing, because DatabaseChoiceFrom later reads these options from the
    // same parser.
    AddDatabaseOptions(parser);
    if (!ParseSubcommand(parser, arguments, kName, kArguments, o.text)) {
        o.action = ParseAction::Refuse;
        return o;
    }
    // Returns a copy of the options marked Refuse; fields filled before the problem was found stay
    // set but are not meant for a run.
    const auto refuse = [&](const QString& problem) {
        o.action = ParseAction::Refuse;
        o.text = SubcommandRefusal(parser, kName, kArguments, problem);
        return o;
    };
    if (parser.isSet(help)) {
        o.action = ParseAction::Print;
        o.text = SubcommandUsage(parser, kName, kArguments);
        return o;
    }
    const QStringList plans = parser.positionalArguments();
    o.selfTest = parser.isSet(selfTest);
    // Exactly one of plan and --self-test is required. With both, the comparison is true == true,
    // with neither it is false == false, and both cases are refused. The size test adds the case
    // of several plans, which gets its own message.
    if (o.selfTest == !plans.isEmpty() || plans.size() > 1) {
        return refuse(plans.size() > 1
                          ? QStringLiteral("Unexpected argument %1: one plan at a time.")
                                .arg(Echoed(plans[1]))
                          : QStringLiteral("Name one plan file, or --self-test."));
    }
    if (!o.selfTest) {
        o.planPath = plans.first().toStdString();
    }
    if (parser.isSet(board)) {
        const QString b = parser.value(board);
        if (b != QLatin1String("sim") && b != QLatin1String("comedi")) {
            return refuse(QStringLiteral("Unknown board %1; use sim or comedi.").arg(Echoed(b)));
        }
        o.board = b.toStdString();
    }
    if (parser.isSet(device)) {
        const std::optional<double> n =
            VantrelLibrary::ToDoubleStrict(parser.value(device).toStdString());
        // The range must be checked before the cast, as converting an out-of-range double to an
        // integer is undefined. 1.5 fails the floor comparison, and so would NaN, which equals
        // nothing.
        if (!n || *n != std::floor(*n) || *n < -32768 || *n > 32767) {
            return refuse(
                QStringLiteral("--device must be a whole number from -32768 to 32767, not %1.")
                    .arg(Echoed(parser.value(device))));
        }
        o.device = static_cast<std::int16_t>(*n);
    }
    o.serial = parser.value(serial).toStdString();
    if (o.serial.size() > kLongestSerial) {
        return refuse(QStringLiteral("--serial is %1 characters long; at most %2 are accepted.")
                          .arg(o.serial.size())
                          .arg(kLongestSerial));
    }
    o.destinations.jsonPath = parser.value(record).toStdString();
    o.destinations.junitPath = parser.value(junit).toStdString();
    o.keepDataDir = parser.value(keepData).toStdString();
    // An absent option also yields an empty path, which means no such output. Only an option that
    // was given with an empty value, as in `--record=`, is refused.
    for (const auto& [option, path] :
         {std::pair{&record, o.destinations.jsonPath}, std::pair{&junit, o.destinations.junitPath},
          std::pair{&keepData, o.keepDataDir}}) {
        if (parser.isSet(*option) && path.empty()) {
            return refuse(QStringLiteral("--%1 needs a name.").arg(option->names().first()));
        }
    }
    QString problem;
    const std::optional<DatabaseChoice> database = DatabaseChoiceFrom(parser, problem);
    if (!database) {
        return refuse(problem + QLatin1Char('.'));
    }
    o.destinations.database = *database;
    return o;
}

// Problems with the plan, the folder or the board's driver end with status Usage before any step
// runs.
int RunTest(const TestOptions& options, Headless& headless) {
    const std::string path = options.selfTest ? SelfTestPlanPath() : options.planPath;
    // Receives the plan's bytes from the parse, so the checksum below is taken from them without
    // reading the file a second time.
    std::string bytes;
    const TestPlans::PlanParse parse = TestPlans::ParsePlanFile(path, &bytes);
    if (!parse.plan) {
        std::cerr << "nulbase test: " << parse.error.Text() << '\n';
        return ExitStatus::Usage;
    }
    // A copy, because --device replaces the plan's device; the checksum still describes the plan
    // file itself.
    TestPlans::TestPlan plan = *parse.plan;
    if (options.device) {
        plan.device = *options.device;
    }
    // Done before the driver is opened, so an unusable folder costs no measurements. A folder that
    // already exists is accepted.
    if (!options.keepDataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.keepDataDir, ec);
        if (ec || !std::filesystem::is_directory(options.keepDataDir)) {
            std::cerr << "nulbase test: --keep-data: the folder \"" << options.keepDataDir
                      << "\" cannot be made: " << ec.message() << '\n';
            return ExitStatus::Usage;
        }
    }
    // The command line wins over the plan, and the record receives the board used, not necessarily
    // the one the plan names.
    const std::string board = options.board.value_or(plan.board);
    const std::unique_ptr<NulbaseApp::BoardDriver> driver = headless.Driver(board, std::cerr);
    if (driver == nullptr) {
        return ExitStatus::Usage;
    }

    TestPlans::RunInfo info;
    info.planFile = path;
    info.planSha256 =
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    info.serial = options.serial;
    info.board = board;
    info.hostName = HostName();
    info.programVersion = NULBASE_VERSION;

    TestPlans::RunObserver observer;
    observer.measured = [](const TestPlans::StepRecord& step,
                           const TestPlans::MeasurementRecord& m) {
        // Flushed per line so that progress shows during the run even when the output is piped.
        std::cout << step.name << " / " << TestPlans::MeasurementLine(m) << '\n' << std::flush;
    };
    observer.cancelled = [] { return Headless::StopRequested(); };
    // The callback below holds references to these two, so they have to outlive the run.
    std::size_t blockIndex = 0;
    bool keptAll = true;
    if (!options.keepDataDir.empty()) {
        observer.blockTaken = [&](const TestPlans::Step& step,
                                  const DataExport::AcquisitionDescription& d,
                                  const VantrelLibrary::VoltsArray& volts,
                                  const VantrelLibrary::CountsArray& counts) {
            // The number counts blocks, not steps: a step that delivers two blocks gets two files
            // with successive numbers.
            const std::string csv =
                options.keepDataDir + "/" + FileStem(blockIndex++, step.name) + ".csv";
            // The view carries pointers and copies no samples, so it is used only inside this
            // callback.
            const DataExport::BlockView view{volts.Channels(), volts.Samples(), volts.Data().data(),
                                             counts.Data().data()};
            const DataExport::ExportResult r = DataExport::ExportBlockCsv(csv, d, view);
            if (r.outcome != DataExport::ExportOutcome::Written) {
                std::cerr << "nulbase test: --keep-data: " << r.message << '\n';
                // A failed export does not stop the run; it is remembered here and raises the exit
                // status at the end.
                keptAll = false;
            }
        };
    }
    // Uses what the driver provides, so the driver is declared earlier and destroyed later.
    TestPlans::PlanRunner runner(driver->ServiceRequest(), driver->DeviceDescriptor(),
                                 headless.Pump());
    const TestPlans::TestRecord record = runner.Run(plan, info, observer);
    std::size_t counts[3] = {0, 0, 0};
    for (const TestPlans::StepRecord& s : record.steps) {
        for (const TestPlans::MeasurementRecord& m : s.measurements) {
            // The outcome's numeric value is the index, so pass, fail and error must stay 0, 1 and
            // 2, in the order the summary prints them.
            ++counts[static_cast<int>(m.outcome)];
        }
    }
    std::cout << record.planName << ": " << TestPlans::OutcomeWord(record.outcome)
              << (record.reason.empty() ? "" : " (" + record.reason + ")") << "; "
              << counts[0] + counts[1] + counts[2] << " measurements: " << counts[0] << " passed, "
              << counts[1] << " failed, " << counts[2] << " errors\n"
              << std::flush;
    const bool delivered = DeliverRecord(record, options.destinations, std::cerr);
    int status = StatusOf(record.outcome);
    // Lost output outranks the verdict: a run with a failed measurement whose record could not be
    // delivered exits with 3 instead of 1.
    if ((!delivered || !keptAll) && status < ExitStatus::BoardFailed) {
        status = ExitStatus::BoardFailed;
    }
    return status;
}

}  // namespace App
