#pragma once
// The application object: the one place where library errors and the end of the program are
// handled, whatever handler they come from.

#include <QApplication>
#include <QLoggingCategory>
#include <functional>
#include <string>

class QSocketNotifier;

// Off unless asked for (QT_LOGGING_RULES="nulbase.debug=true"): says when the window is up in
// the event loop and when the program ends, so a check can tell a start from a crash.
Q_DECLARE_LOGGING_CATEGORY(lcNulbase)

class NulbaseApplication final : public QApplication {
  public:
    NulbaseApplication(int& argc, char** argv);
    ~NulbaseApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs before the program ends, whichever way it ends (stops and releases the driver);
    // SIGTERM and SIGINT end it this way too, from the event loop.
    void SetBeforeEnd(std::function<void()> hook) { beforeEnd_ = std::move(hook); }
    // Asked first when SIGTERM or SIGINT arrives, with the signal's name; true when the window
    // ends the program itself once its work allows (an export in progress).
    void SetEndRequested(std::function<bool(const std::string&)> hook) {
        endRequested_ = std::move(hook);
    }

    // Notes, from the event loop's first pass, that `window` is up.
    static void ReportRunning(const QWidget& window);

    // Handles what a handler threw: shows a library error, then ends the program.
    [[noreturn]] void EndFromException(std::exception_ptr error);
    // Ends the program with `status` after the before-end hook.
    [[noreturn]] void End(int status);

  private:
    void InstallSignalHandlers();

    std::function<void()> beforeEnd_;
    std::function<bool(const std::string&)> endRequested_;
    QSocketNotifier* signalNotifier_ = nullptr;
    bool ending_ = false;
};
