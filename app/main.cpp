// nulbase: the acquisition window on the simulated TRX-5520, or on real boards through Comedi.
#include <QCoreApplication>
#include <QFileInfo>
#include <iostream>

#include "analysis/RealFft.h"
#include "analysis/WisdomFile.h"

#include "app/BoardChoice.h"
#include "app/CommandLine.h"
#include "app/NulbaseApplication.h"
#include "forms/AIBufferForm.h"
#include "forms/QtEventPump.h"
#include "forms/QtHostServices.h"
#include "forms/SaveFileDialog.h"
#include "library/DeviceSession.h"

namespace {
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
    Forms::AIBufferForm form(
        {driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, dialog});
    dialog.SetParent(&form);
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
