#pragma once
// What the subcommands (acquire, test, boards) run on: Qt's core event loop with the event pump
// and console host services, no display and no widgets. Ctrl+C and SIGTERM only raise a flag:
// the command stops the board, releases the driver and finishes its files.

#include <QCoreApplication>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/BoardChoice.h"
#include "qtcore/ConsoleHostServices.h"
#include "qtcore/QtEventPump.h"

namespace App {

// Exit statuses of the subcommands.
namespace ExitStatus {
inline constexpr int Passed = 0;
inline constexpr int Failed = 1;
inline constexpr int Usage = 2;
inline constexpr int BoardFailed = 3;
}  // namespace ExitStatus

class Headless {
  public:
    Headless(int& argc, char** argv);
    ~Headless();

    // The driver of `board` on this loop's pump; nothing (and a line on `err`) for an unknown
    // name.
    std::unique_ptr<NulbaseApp::BoardDriver> Driver(const std::string& board, std::ostream& err);

    VnsrLib::EventPump& Pump() { return pump_; }
    VnsrLib::HostServices& Host() { return host_; }

    // True once Ctrl+C or SIGTERM arrived.
    static bool StopRequested();

  private:
    QCoreApplication app_;
    Forms::QtEventPump pump_;
    Forms::ConsoleHostServices host_;
};

// The host's name, for the records.
std::string HostName();

}  // namespace App
