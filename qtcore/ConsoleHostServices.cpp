/*
 * Writes each message or question to the stream as title, colon and text, flushed at once, and
 * never waits for input. The stream is borrowed and must outlive the object.
 */
#include "qtcore/ConsoleHostServices.h"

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

}  // namespace Forms
