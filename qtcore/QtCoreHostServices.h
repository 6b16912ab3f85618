#pragma once
// What every host on Qt does alike, with or without a display: it ends the program from inside
// a handler and runs pending events on Qt's core loop. How a message is shown or a question
// answered is each host's own.

#include "component/HostServices.h"
#include "qtcore/ProgramExit.h"

namespace Forms {

class QtCoreHostServices : public VnsrLib::HostServices {
  public:
    [[noreturn]] void EndProgram(int status) override;
    void ProcessPendingEvents() override;
};

}  // namespace Forms
