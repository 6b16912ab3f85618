/*
 * Sets up Qt's core application and the signal handling for commands that run without a window.
 * SIGINT and SIGTERM only raise a process-wide flag, so a command has to poll StopRequested() to
 * notice them. Nothing here lowers the flag again.
 */
#include "app/Headless.h"

#include <unistd.h>
#include <QSysInfo>
#include <atomic>
#include <csignal>
#include <iostream>

namespace App {

namespace {
// volatile sig_atomic_t is a type that a signal handler may portably write while the main code
// reads it.
volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int) {
    stopRequested = 1;
}
}  // namespace

Headless::Headless(int& argc, char** argv) : app_(argc, argv), host_(std::cerr) {
    QCoreApplication::setApplicationName(QStringLiteral("nulbase"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NULBASE_VERSION));
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets many interrupted system calls resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // A closed standard output (| head) is a failed write, not the end of the program.
    std::signal(SIGPIPE, SIG_IGN);
}

Headless::~Headless() = default;

std::unique_ptr<NulbaseApp::BoardDriver> Headless::Driver(const std::string& board,
                                                          std::ostream& err) {
    return NulbaseApp::MakeBoardDriver(board, pump_, err);
}

bool Headless::StopRequested() {
    return stopRequested != 0;
}

std::string HostName() {
    return QSysInfo::machineHostName().toStdString();
}

}  // namespace App
