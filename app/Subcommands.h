#pragma once
// The subcommands (acquire, test, boards, results): each parses its own options (its own file)
// and runs headless, before and without any QApplication; all but results on Qt's core loop.

#include <QString>

namespace App {

// True when the first argument names a subcommand.
bool IsSubcommand(int argc, const char* const* argv);

// Parses the subcommand's options and runs it; returns the program's exit status.
int RunSubcommand(int argc, char** argv);

// The subcommands for the program's --help.
QString SubcommandsHelp();

}  // namespace App
