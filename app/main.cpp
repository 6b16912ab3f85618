// nulbase: the acquisition window on the simulated TRX-5520, or on real boards through Comedi.
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/BoardChoice.h"
#include "app/NulbaseApplication.h"
#include "forms/AIBufferForm.h"
#include "forms/QtEventPump.h"
#include "forms/QtHostServices.h"
#include "forms/SaveFileDialog.h"
#include "library/DeviceSession.h"

namespace {

// --board NAME or --board=NAME; the last one given counts. Nothing after a line on stderr when
// the option has no value.
std::optional<std::string> BoardArgument(int argc, char** argv) {
    std::string board = NulbaseApp::DefaultBoard;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--board") == 0) {
            if (i + 1 >= argc) {
                std::cerr << "nulbase: --board needs a value: sim or comedi\n";
                return std::nullopt;
            }
            board = argv[++i];
        } else if (std::strncmp(arg, "--board=", 8) == 0) {
            board = arg + 8;
        }
    }
    return board;
}

constexpr int kUsageStatus = 2;

}  // namespace

int main(int argc, char** argv) {
    NulbaseApplication app(argc, argv);
    const std::optional<std::string> board = BoardArgument(argc, argv);
    if (!board) {
        return kUsageStatus;
    }
    Forms::QtEventPump pump;
    Forms::QtHostServices host;
    const std::unique_ptr<NulbaseApp::BoardDriver> driver =
        NulbaseApp::MakeBoardDriver(*board, pump, std::cerr);
    if (driver == nullptr) {
        return kUsageStatus;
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
        return NulbaseApplication::exec();
    } catch (...) {
        app.EndFromException(std::current_exception());
    }
}
