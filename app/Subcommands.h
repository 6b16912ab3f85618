#pragma once
// The subcommands (acquire, test, boards): each parses its own options (its own file) and runs
// headless on Qt's core loop, before and without any QApplication.

#include <QString>

namespace App {

// True when the first argument names a subcommand.
bool IsSubcommand(int argc, const char* const* argv);

// Parses the subcommand's options and runs it; returns the program's exit status.
int RunSubcommand(int argc, char** argv);

// The subcommands for the program's --help.
QString SubcommandsHelp();

}  // namespace App
