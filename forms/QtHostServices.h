#pragma once
// Host services on Qt: modal OK-only and yes/no message boxes, ending the program, pending
// events.

#include <QObject>
#include <functional>

#include "component/HostServices.h"
#include "qtcore/ProgramExit.h"

namespace Forms {

class QtHostServices final : public VnsrLib::HostServices {
  public:
    void ShowMessage(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
    [[noreturn]] void EndProgram(int status) override;
    void ProcessPendingEvents() override;
};

}  // namespace Forms
