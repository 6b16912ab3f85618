#pragma once
// What the acquisition window works with; the app (or a test) owns all of it.

#include <string>

#include "component/EventPump.h"
#include "component/HostServices.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"
#include "library/DeviceSession.h"

namespace Forms {

class SaveFileDialog;

struct AIBufferFormContext {
    VnsrLib::VantrelSR& VantrelSR1;
    VnsrLib::VantrelLDD& VantrelLDD1;
    VantrelLibrary::DeviceSession& Session;
    VnsrLib::HostServices& Host;
    VnsrLib::EventPump& Pump;
    SaveFileDialog& CommonDialog1;
    // The board's name as the command line chose it ("sim", "comedi"), for test records.
    std::string BoardName = {};
};

}  // namespace Forms
