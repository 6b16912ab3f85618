// nulbase: the acquisition window on the simulated TRX-5520, or on real boards through Comedi.
#include <unistd.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/RealFft.h"
#include "analysis/WisdomFile.h"

#include "app/BoardChoice.h"
#include "app/CommandLine.h"
#include "app/NulbaseApplication.h"
#include "app/Subcommands.h"
#include "app/WindowSystemCheck.h"
#include "forms/AIBufferForm.h"
#include "forms/QtHostServices.h"
#include "gui/SaveFileDialog.h"
#include "library/DeviceSession.h"
#include "qtcore/QtEventPump.h"
#include "results/DatabaseUrl.h"

namespace {

// Qt's messages while the QApplication is made: held back, so that a window system that fails
// after all gives one line of ours and status 2 instead of Qt's abort; shown once it started.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
std::vector<HeldMessage> held;
QtMessageHandler qtHandler = nullptr;

void HoldWhileStarting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        // Qt's own reason is in its first platform warning, when there is one.
        QString reason = text.section(QLatin1Char('\n'), 0, 0);
        for (const HeldMessage& m : held) {
            if (m.category.starts_with("qt.qpa")) {
                reason = m.text;
                break;
            }
        }
        const std::string line = App::WindowSystemFailedText(reason.toStdString());
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
        ::_exit(App::CommandLineErrorStatus);
    }
    held.push_back({type, context.category != nullptr ? context.category : "", text});
}

void ShowHeldMessages() {
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage& m : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
        if (qtHandler != nullptr) {
            qtHandler(m.type, context, m.text);
        }
    }
    held.clear();
}

App::WindowSystemFacts Facts(int argc, char** argv) {
    App::WindowSystemFacts facts;
    facts.arguments.assign(argv, argv + argc);
    facts.env = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    facts.pluginsFolders.push_back(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
    // Qt also looks beside the program.
    std::error_code linkError;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", linkError);
    if (!linkError) {
        facts.pluginsFolders.push_back(self.parent_path().string());
    }
    facts.exists = [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
    };
    return facts;
}

// The spectrum's measured plans are made by a program beside this one in the build tree, in
// ../libexec/nulbase once installed; without it the spectrum keeps its estimated plans.
void UseMeasuredSpectrumPlans() {
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& planner :
         {here + QStringLiteral("/nulbase-fft-planner"),
          here + QStringLiteral("/../libexec/nulbase/nulbase-fft-planner")}) {
        if (QFileInfo(planner).isExecutable()) {
            SignalAnalysis::RealFft::UseMeasuredPlans(
                {QFileInfo(planner).canonicalFilePath().toStdString(),
                 SignalAnalysis::DefaultWisdomFile()});
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // acquire, test and boards run on Qt's core loop alone: no display, no widgets.
    if (App::IsSubcommand(argc, argv)) {
        return App::RunSubcommand(argc, argv);
    }
    // Before the QApplication: --help and --version must not need a display.
    const App::CommandLine commandLine = App::ParseCommandLine(App::ArgumentsOf(argc, argv));
    switch (commandLine.action) {
        case App::CommandLine::Action::Print:
            std::cout << commandLine.text.toStdString() << std::flush;
            return 0;
        case App::CommandLine::Action::Refuse:
            std::cerr << commandLine.text.toStdString() << std::flush;
            return App::CommandLineErrorStatus;
        case App::CommandLine::Action::Run:
            break;
    }

    // Before the QApplication too: without a display Qt would abort.
    if (const auto problem = App::WindowSystemProblem(Facts(argc, argv))) {
        std::cerr << *problem << std::flush;
        return App::CommandLineErrorStatus;
    }
    qtHandler = qInstallMessageHandler(HoldWhileStarting);
    NulbaseApplication app(argc, argv);
    ShowHeldMessages();
    UseMeasuredSpectrumPlans();
    Forms::QtEventPump pump;
    Forms::QtHostServices host;
    const std::unique_ptr<NulbaseApp::BoardDriver> driver =
        NulbaseApp::MakeBoardDriver(commandLine.board.toStdString(), pump, std::cerr);
    if (driver == nullptr) {
        return App::CommandLineErrorStatus;
    }
    VantrelLibrary::DeviceSession session;
    Forms::QtSaveFileDialog dialog;
    // Outside the try: the end-of-program hooks use the window while a throw is handled.
    Forms::AIBufferForm form({driver->ServiceRequest(), driver->DeviceDescriptor(), session, host,
                              pump, dialog, commandLine.board.toStdString()});
    dialog.SetParent(&form);
    // The window's test runs go where --db / --no-db say, the default file otherwise.
    if (!commandLine.database.none) {
        const auto folder = TestResults::DataFolder();
        if (commandLine.database.url) {
            form.SetResultsDatabase(commandLine.database.url, folder.value_or(std::string()));
        } else if (folder) {
            form.SetResultsDatabase(TestResults::DefaultDatabase(*folder), *folder);
        }
    }
    app.SetBeforeEnd([&form] { form.ReleaseOnEnd(); });
    app.SetEndRequested([&form](const std::string& signal) { return form.EndRequested(signal); });
    try {
        form.Load();
        form.show();
        NulbaseApplication::ReportRunning(form);
        if (!commandLine.openFile.isEmpty()) {
            form.OpenInViewer(commandLine.openFile);
        }
        return NulbaseApplication::exec();
    } catch (...) {
        app.EndFromException(std::current_exception());
    }
}
