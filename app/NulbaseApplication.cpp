/*
 * Leads signals and exceptions from event handlers to one exit, End(). A signal handler writes a
 * byte into a socket pair; the notifier reads it in the event loop, asks the end-requested hook
 * and, unless that defers, ends the program. notify() catches what an event handler throws, and
 * EndFromException picks the message and the status. End() leaves through _Exit, so destructors
 * and atexit handlers do not run and necessary cleanup belongs in the before-end hook.
 */
#include "app/NulbaseApplication.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QIcon>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "export/OutputFile.h"
#include "forms/QtHostServices.h"
#include "library/LibraryError.h"

Q_LOGGING_CATEGORY(lcNulbase, "nulbase", QtInfoMsg)

namespace {
// The signal handler writes to element 0 and the notifier reads from element 1. It is global
// because a signal handler receives nothing but the signal number.
int signalPipe[2] = {-1, -1};

QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/%2.png")
                         .arg(size)
                         .arg(QLatin1String(NULBASE_DESKTOP_ID)),
                     QSize(size, size));
    }
    return icon;
}

void OnSignal(int signal) {
    const char s = static_cast<char>(signal);
    // Only async-signal-safe work here; the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &s, 1);
}
}  // namespace

NulbaseApplication::NulbaseApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("nulbase"));
    setApplicationVersion(QStringLiteral(NULBASE_VERSION));
    // Lets the desktop match the windows to the menu entry and its icon.
    setDesktopFileName(QStringLiteral(NULBASE_DESKTOP_ID));
    setWindowIcon(ProgramIcon());
    InstallSignalHandlers();
}

NulbaseApplication::~NulbaseApplication() = default;

void NulbaseApplication::ReportRunning(const QWidget& window) {
    // The zero timer fires only once the event loop runs. Passing the window as context drops the
    // call if the window is destroyed first, so the captured reference is not used after that.
    QTimer::singleShot(0, &window, [&window] {
        qCDebug(lcNulbase, "running: window \"%s\" %s", qUtf8Printable(window.windowTitle()),
                window.isVisible() ? "shown" : "hidden");
    });
}

void NulbaseApplication::InstallSignalHandlers() {
    // Without the pair no handler is installed, and the signals keep the action they had before.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        return;
    }
    signalNotifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
        char s = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &s, 1);
        const std::string name = s == SIGINT ? "SIGINT" : "SIGTERM";
        // A hook that returns true keeps the program running, and a later signal asks it again.
        // With no hook, or with false, the program ends with status 0.
        if (endRequested_) {
            bool deferred = false;
            try {
                deferred = endRequested_(name);
            } catch (...) {
                EndFromException(std::current_exception());
            }
            if (deferred) {
                return;
            }
        }
        End(0);
    });
    // The handlers go in last, when the socket pair and its notifier exist, so OnSignal does not
    // write to descriptor -1.
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

bool NulbaseApplication::notify(QObject* receiver, QEvent* event) {
    try {
        // Qt does not support exceptions passing through its event loop, so they have to be
        // stopped here.
        return QApplication::notify(receiver, event);
    } catch (...) {
        EndFromException(std::current_exception());
    }
}

void NulbaseApplication::EndFromException(std::exception_ptr error) {
    try {
        // Rethrown only to sort it by type. The first matching handler wins, so the specific types
        // stand before std::exception.
        std::rethrow_exception(error);
    } catch (const Forms::ProgramExit& exit) {
        End(exit.status);
    } catch (const VantrelLibrary::LibraryError& e) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("nulbase"),
                        QStringLiteral("Error %1: %2")
                            .arg(e.Number())
                            .arg(QString::fromStdString(e.Description())),
                        QMessageBox::Ok);
        // exec() runs an event loop of its own, so a signal can still reach End() while the box is
        // open.
        box.exec();
        End(EXIT_FAILURE);
    } catch (const std::exception& e) {
        std::cerr << "nulbase: " << e.what() << '\n';
        End(EXIT_FAILURE);
    } catch (...) {
        End(EXIT_FAILURE);
    }
}

void NulbaseApplication::End(int status) {
    if (!ending_) {
        // Set before the hook runs: if the hook leads back into End(), the second call skips it
        // and goes on to the exit.
        ending_ = true;
        if (beforeEnd_) {
            try {
                beforeEnd_();
            } catch (...) {
                // Ending anyway: the driver may already be gone.
            }
        }
    }
    // No temporary file outlives the program, whichever way it ends.
    DataExport::RemoveTemporariesAtExit();
    qCDebug(lcNulbase, "ending with status %d", status);
    // _Exit does not promise to flush stdio buffers, so pending output is written out first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Ends at once, from whichever handler asked, without unwinding through the event loop.
    std::_Exit(status);
}
