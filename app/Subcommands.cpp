/*
 * Chooses the subcommand named by argv[1] and turns its result into the exit status. IsSubcommand
 * must have accepted the arguments before RunSubcommand is called. The board subcommands go
 * through ParseAndRun, which answers help and refusals first and builds the Headless object only
 * for a real run; results takes a path of its own.
 */
#include "app/Subcommands.h"

#include <cstring>
#include <iostream>

#include "app/AcquireCommand.h"
#include "app/BoardsCommand.h"
#include "app/CommandLine.h"
#include "app/Headless.h"
#include "app/ResultsCommand.h"
#include "app/TestCommand.h"
#include "library/LibraryError.h"

namespace App {

namespace {

// Help goes to standard output with status Passed, a refusal to standard error with status Usage.
// An empty result means the command still has to run.
template <typename Options>
std::optional<int> Answered(const Options& o) {
    switch (o.action) {
        case ParseAction::Print:
            std::cout << o.text.toStdString() << std::flush;
            return ExitStatus::Passed;
        case ParseAction::Refuse:
            std::cerr << o.text.toStdString() << std::flush;
            return ExitStatus::Usage;
        case ParseAction::Run:
            break;
    }
    return std::nullopt;
}

template <typename Options, typename Runner>
int ParseAndRun(const Options& o, int argc, char** argv, Runner run) {
    // Options answer without a board (and without Qt's event loop).
    if (const auto status = Answered(o)) {
        return *status;
    }
    Headless headless(argc, argv);
    // Only LibraryError becomes a message and BoardFailed here; other exception types pass through
    // to the caller.
    try {
        return run(o, headless);
    } catch (const VantrelLibrary::LibraryError& e) {
        std::cerr << "nulbase: error " << e.Number() << ": " << e.Description() << '\n';
        return ExitStatus::BoardFailed;
    }
}

}  // namespace

bool IsSubcommand(int argc, const char* const* argv) {
    if (argc < 2) {
        return false;
    }
    for (const char* name : {"acquire", "test", "boards", "results"}) {
        if (std::strcmp(argv[1], name) == 0) {
            return true;
        }
    }
    return false;
}

int RunSubcommand(int argc, char** argv) {
    // The subcommand's own options: what follows its name, with the program's name in front.
    QStringList arguments = ArgumentsOf(argc, argv);
    // Needs at least two arguments. "nulbase test p.toml" becomes "nulbase p.toml", since the Qt
    // parser skips the first entry as the program's name.
    const QString name = arguments.takeAt(1);
    if (name == QLatin1String("results")) {
        // Reads the database only: no board, no event loop.
        arguments[0] = name;
        return RunResultsCommand(arguments, std::cout, std::cerr);
    }
    if (name == QLatin1String("acquire")) {
        return ParseAndRun(ParseAcquireCommand(arguments), argc, argv, RunAcquire);
    }
    if (name == QLatin1String("test")) {
        return ParseAndRun(ParseTestCommand(arguments), argc, argv, RunTest);
    }
    // The fallback is boards, so a name added to IsSubcommand needs its own branch above.
    return ParseAndRun(ParseBoardsCommand(arguments), argc, argv, RunBoards);
}

}  // namespace App
