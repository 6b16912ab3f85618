/*
 * Hands typed text to EscapedForMessage, which alone shapes the result.
 */
#include "library/EchoedInput.h"

#include "component/MessageText.h"

namespace VantrelLibrary {

std::string EchoedInput(std::string_view typed) {
    return VnsrLib::EscapedForMessage(typed);
}

}  // namespace VantrelLibrary
