// nulbase: the acquisition window on the simulated TRX-5520, or on real boards through Comedi.
#include <iostream>
#include <string_view>

#include "app/BoardChoice.h"
#include "app/CommandLine.h"
#include "app/NulbaseApplication.h"
#include "app/Subcommands.h"
#include "forms/AIBufferForm.h"
#include "forms/QtHostServices.h"
#include "forms/SaveFileDialog.h"
#include "library/DeviceSession.h"
#include "qtcore/QtEventPump.h"
#include "results/DatabaseUrl.h"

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

    NulbaseApplication app(argc, argv);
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
    Forms::AIBufferForm form(
        {driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, dialog});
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
    try {
        form.Load();
        form.show();
        NulbaseApplication::ReportRunning(form);
        return NulbaseApplication::exec();
    } catch (...) {
        app.EndFromException(std::current_exception());
    }
}
