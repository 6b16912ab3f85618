#pragma once
// The program's options. They are read before the QApplication exists, so --help and --version
// answer without a display; a new option is one entry in CommandLine.cpp and, if it carries a
// setting, one field of CommandLine.

#include <QString>
#include <QStringList>

#include "app/ResultsCommand.h"

namespace App {

inline constexpr int CommandLineErrorStatus = 2;

struct CommandLine {
    enum class Action {
        Run,     // start the program
        Print,   // write `text` to standard output, end with status 0
        Refuse,  // write `text` to standard error, end with CommandLineErrorStatus
    };
    Action action = Action::Run;
    QString text;
    // The board to run on (--board), one of NulbaseApp::BoardNames.
    QString board;
    // A CSV to open in the trace viewer at start (--open); empty for none.
    QString openFile;
    // Where the window's test runs are stored (--db, --no-db; the default file when neither).
    DatabaseChoice database;
};

// `arguments` as main() gets them, the program's name first.
CommandLine ParseCommandLine(const QStringList& arguments);

QStringList ArgumentsOf(int argc, const char* const* argv);

}  // namespace App
