#pragma once
// `nulbase boards`: what --board sim and --board comedi can reach, one line per device with
// its number, model and subsystems.

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "app/SubcommandParse.h"

namespace App {

class Headless;

struct BoardsOptions {
    ParseAction action = ParseAction::Run;
    QString text;
    std::vector<std::string> boards{"sim", "comedi"};
};

BoardsOptions ParseBoardsCommand(const QStringList& arguments);
int RunBoards(const BoardsOptions& options, Headless& headless);

}  // namespace App
