/*
 * Parses the arguments of `boards` and prints what each chosen board offers. For one board,
 * ListBoard gathers the candidate numbers, makes the driver, opens it once and then initialises
 * the candidates in turn, describing those that accept and passing over the rest. A board that
 * does not open or reports a library error becomes a line of the listing, so the next board is
 * still tried.
 */
#include "app/BoardsCommand.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <iostream>
#include <sstream>

#include "app/BoardChoice.h"
#include "app/Headless.h"
#include "library/DeviceAccess.h"
#include "library/LibraryError.h"

namespace App {

namespace {
const QString kName = QStringLiteral("boards");

// The index is the bit number given to HasSubsystem, so the order matters and the loop limit of 6
// in ListBoard must match the length.
constexpr const char* kSubsystemNames[] = {"device",        "analog input",   "analog output",
                                           "digital input", "digital output", "counter/timer"};

void ListBoard(const std::string& board, Headless& headless, std::ostream& out) {
    // The backends' complaints about device files that do not open are no news here.
    std::ostringstream quiet;
    const std::vector<std::int16_t> numbers = NulbaseApp::CandidateDevices(board, quiet);
    // The driver may write to `quiet` for as long as it lives, so `quiet` has to be declared
    // before it and be destroyed after it.
    const auto driver = headless.Driver(board, quiet);
    std::size_t found = 0;
    if (driver != nullptr) {
        VnsrLib::VantrelSR& sr = driver->ServiceRequest();
        VnsrLib::VantrelLDD& ldd = driver->DeviceDescriptor();
        try {
            // An empty result means the open failed. Returning here also keeps the "no device"
            // line below from being printed as a second message.
            if (VantrelLibrary::OpenDriver(sr, "TRX5520", VantrelLibrary::False16).empty()) {
                out << board << ": the driver does not open\n";
                return;
            }
            for (const std::int16_t n : numbers) {
                // A status other than 0 means there is nothing to list under this number. The
                // queries below take no device number, so they must follow the initialisation of
                // the device they describe.
                if (VantrelLibrary::InitializeDevice(sr, n) != 0) {
                    continue;
                }
                ++found;
                out << board << " device " << n;
                if (board == "comedi") {
                    out << " (/dev/comedi" << n << ")";
                }
                out << ": " << VantrelLibrary::GetModelName(sr, ldd) << "; subsystems:";
                // The first name follows a space and later ones a comma: bits 0 and 2 alone give
                // "device, digital input" after "subsystems:".
                const char* separator = " ";
                for (std::int16_t bit = 0; bit < 6; ++bit) {
                    if (VantrelLibrary::HasSubsystem(sr, ldd, bit) != VantrelLibrary::False16) {
                        out << separator << kSubsystemNames[bit];
                        separator = ", ";
                    }
                }
                out << '\n';
            }
            VantrelLibrary::ReleaseDriver(sr);
        } catch (const VantrelLibrary::LibraryError& e) {
            out << board << ": " << e.Description() << '\n';
        }
    }
    if (found == 0) {
        out << board << ": no device with a board attached\n";
    }
}
}  // namespace

BoardsOptions ParseBoardsCommand(const QStringList& arguments) {
    BoardsOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Lists the devices --board sim and --board comedi reach: number, model and "
                       "subsystems."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and end."));
    const QCommandLineOption board(QStringLiteral("board"),
                                   QStringLiteral("List only this board: sim or comedi."),
                                   QStringLiteral("name"));
    parser.addOptions({help, board});
    // The refusal sets no text of its own, because o.text was handed to ParseSubcommand for that.
    if (!ParseSubcommand(parser, arguments, kName, {}, o.text)) {
        o.action = ParseAction::Refuse;
        return o;
    }
    // Checked before the other arguments, so --help prints the usage even next to a wrong board
    // name.
    if (parser.isSet(help)) {
        o.action = ParseAction::Print;
        o.text = SubcommandUsage(parser, kName, {});
        return o;
    }
    QString problem;
    if (!parser.positionalArguments().isEmpty()) {
        problem = QStringLiteral("Unexpected argument %1.")
                      .arg(Echoed(parser.positionalArguments().first()));
    } else if (parser.isSet(board)) {
        const QString b = parser.value(board);
        if (b != QLatin1String("sim") && b != QLatin1String("comedi")) {
            problem = QStringLiteral("Unknown board %1; use sim or comedi.").arg(Echoed(b));
        }
        // Replaces the default pair, so only this board is listed. When --board is repeated,
        // value() returns the last one.
        o.boards = {b.toStdString()};
    }
    if (!problem.isEmpty()) {
        o.action = ParseAction::Refuse;
        o.text = SubcommandRefusal(parser, kName, {}, problem);
    }
    return o;
}

int RunBoards(const BoardsOptions& options, Headless& headless) {
    for (const std::string& board : options.boards) {
        ListBoard(board, headless, std::cout);
    }
    // The status does not depend on what was found: a listing without any device also ends with 0.
    return ExitStatus::Passed;
}

}  // namespace App
