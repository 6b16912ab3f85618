#include "qtcore/ConsoleHostServices.h"

#include <QCoreApplication>
#include <ostream>

namespace Forms {

ConsoleHostServices::ConsoleHostServices(std::ostream& messages) : messages_(messages) {}

void ConsoleHostServices::ShowMessage(const std::string& text, const std::string& title) {
    messages_ << title << ": " << text << '\n' << std::flush;
}

bool ConsoleHostServices::AskYesNo(const std::string& text, const std::string& title) {
    messages_ << title << ": " << text << " (answered No: nobody to ask)\n" << std::flush;
    return false;
}

void ConsoleHostServices::EndProgram(int status) {
    throw ProgramExit{status};
}

void ConsoleHostServices::ProcessPendingEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace Forms
