#pragma once
// Host services for tests: messages and questions are recorded, questions are answered from a
// script, "end the program" throws ProgramEnded, and processing pending events runs the test's
// pump.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "component/EventPump.h"
#include "component/HostServices.h"

namespace TestSupport {

struct ProgramEnded {
    int status;
};

struct ShownMessage {
    std::string text;
    std::string title;
    bool operator==(const ShownMessage&) const = default;
};

class RecordingHost final : public VnsrLib::HostServices {
  public:
    explicit RecordingHost(VnsrLib::EventPump* pump = nullptr) : pump_(pump) {}

    void ShowMessage(const std::string& text, const std::string& title) override {
        messages.push_back({text, title});
        if (onMessage) {
            onMessage(messages.back());
        }
    }
    bool AskYesNo(const std::string& text, const std::string& title) override {
        questions.push_back({text, title});
        if (answers.empty()) {
            return false;  // as if the operator closed the box
        }
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    [[noreturn]] void EndProgram(int status) override { throw ProgramEnded{status}; }
    void ProcessPendingEvents() override {
        ++processCount;
        if (pump_ != nullptr) {
            pump_->ProcessPending();
        }
    }

    std::vector<ShownMessage> messages;
    std::vector<ShownMessage> questions;
    // The answers to the next questions, first to last (true is Yes); No once it runs out.
    std::deque<bool> answers;
    // Runs while a message is shown, to look at the program at that moment.
    std::function<void(const ShownMessage&)> onMessage;
    int processCount = 0;

  private:
    VnsrLib::EventPump* pump_;
};

}  // namespace TestSupport
