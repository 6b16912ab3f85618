#pragma once
// Host services on Qt Widgets: modal OK-only and yes/no message boxes; ending the program and
// the pending events as every host on Qt.

#include "qtcore/QtCoreHostServices.h"

namespace Forms {

class QtHostServices final : public QtCoreHostServices {
  public:
    void ShowMessage(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;
};

}  // namespace Forms
