#pragma once
// What the library and windows need from the host: messages, a yes/no question, ending the
// program, and letting pending events run.

#include <string>

namespace VnsrLib {

inline constexpr const char* ApplicationTitle = "nulbase";

class HostServices {
  public:
    virtual ~HostServices() = default;
    // A modal message with an OK button only.
    virtual void ShowMessage(const std::string& text,
                             const std::string& title = ApplicationTitle) = 0;
    // A modal question with Yes and No buttons; true for Yes. Closing it answers No.
    virtual bool AskYesNo(const std::string& text, const std::string& title = ApplicationTitle) = 0;
    // Ends the program with `status`. Does not return.
    [[noreturn]] virtual void EndProgram(int status) = 0;
    virtual void ProcessPendingEvents() = 0;
};

}  // namespace VnsrLib
