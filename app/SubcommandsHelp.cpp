// The subcommands' lines of the program's --help, apart from the subcommands themselves so the
// option parser's tests link it alone.
#include "app/Subcommands.h"

namespace App {

QString SubcommandsHelp() {
    return QStringLiteral(
        "\nSubcommands (no display needed; `nulbase SUBCOMMAND --help` for their options):\n"
        "  acquire        Take blocks of analog input and print their statistics; --csv writes "
        "them.\n"
        "  test PLAN      Run a test plan (TOML); --self-test runs the board's own. Exit status "
        "0 pass,\n"
        "                 1 fail, 2 usage or plan error, 3 board or driver failure.\n"
        "  boards         List the devices the sim and comedi boards reach.\n"
        "  results        List, export (--csv) or summarise (--summary) the stored test runs;\n"
        "                 results sync sends the runs waiting in the spool.\n");
}

}  // namespace App
