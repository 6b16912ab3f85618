#pragma once
// Host services without a display: messages go to a stream, a question is answered No (nothing
// is written by accident when nobody is there to answer), pending events run on Qt's core loop.

#include <iosfwd>

#include "qtcore/QtCoreHostServices.h"

namespace Forms {

class ConsoleHostServices final : public QtCoreHostServices {
  public:
    explicit ConsoleHostServices(std::ostream& messages);
    void ShowMessage(const std::string& text, const std::string& title) override;
    bool AskYesNo(const std::string& text, const std::string& title) override;

  private:
    std::ostream& messages_;
};

}  // namespace Forms
