#pragma once
// `nulbase test PLAN` and `nulbase test --self-test`: a test plan run headless, one line per
// measurement as it completes, the record written where asked, and an exit status a CI server
// reads: 0 every measurement passed, 1 one failed, 2 a usage or plan error, 3 the board or
// driver failed (the test could not be carried out).

#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "app/RecordDelivery.h"
#include "app/SubcommandParse.h"

namespace App {

class Headless;

struct TestOptions {
    ParseAction action = ParseAction::Run;
    QString text;

    std::string planPath;  // empty with selfTest until the plan is found
    bool selfTest = false;
    std::optional<std::string> board;  // --board: instead of the plan's
    std::optional<std::int16_t> device;
    std::string serial;
    std::string keepDataDir;
    RecordDestinations destinations;
};

TestOptions ParseTestCommand(const QStringList& arguments);

// The shipped self-test plan's path: beside the program's share folder (installed, or the build
// tree's copy), else where the build installs it.
std::string SelfTestPlanPath();

int RunTest(const TestOptions& options, Headless& headless);

}  // namespace App
