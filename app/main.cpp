// nulbase: the acquisition window on the simulated TRX-5520.
#include <iostream>

#include "app/NulbaseApplication.h"
#include "forms/AIBufferForm.h"
#include "forms/QtEventPump.h"
#include "forms/QtHostServices.h"
#include "forms/SaveFileDialog.h"
#include "library/DeviceSession.h"
#include "simulator/SimulatedDriver.h"

int main(int argc, char** argv) {
    NulbaseApplication app(argc, argv);
    Forms::QtEventPump pump;
    Forms::QtHostServices host;
    TrxSim::SimulatedDriver driver(pump, TrxSim::SimConfigFromEnvironment(std::cerr));
    VantrelLibrary::DeviceSession session;
    Forms::QtSaveFileDialog dialog;
    // Outside the try: the end-of-program hooks use the window while a throw is handled.
    Forms::AIBufferForm form(
        {driver.ServiceRequest(), driver.DeviceDescriptor(), session, host, pump, dialog});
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
