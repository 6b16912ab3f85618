/*
 * Builds and throws the library's fatal error. RaiseLibraryError joins the code's text, the
 * routine name and the detail into one description. The exception carries that description twice,
 * as what() and as Description(), beside the bare code.
 */
#include "library/LibraryError.h"

#include <utility>

#include "component/HostServices.h"

namespace VantrelLibrary {

// The base class is initialised before the members, so it copies `description` before the last
// initialiser moves it away.
LibraryError::LibraryError(std::int32_t code, std::string description)
    : std::runtime_error(description),
      code_(code),
      source_(VnsrLib::ApplicationTitle),
      description_(std::move(description)) {}

// Code 3 gives 65003.
std::int32_t LibraryError::Number() const {
    // Wraps instead of overflowing for codes near the 32-bit limit; the program's own codes are
    // small.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(LibraryErrorBase) + code_);
}

std::string LibraryErrorCodeText(std::int32_t code) {
    switch (code) {
        case LibraryErrorCode::DivideByZero:
            return "Divide by Zero ";
        case LibraryErrorCode::ArrayConvertFailure:
            return "VBArrayBufferConvert Failure";
        case LibraryErrorCode::IncorrectSubsystem:
            return "Incorrect Subsystem";
        case LibraryErrorCode::InvalidSizeCode:
            return "Invalid Size Code";
        default:
            return "";
    }
}

// For a code without text the result starts directly at " error occurred".
std::string LibraryErrorDescription(const std::string& routineName, std::int32_t code,
                                    const std::string& detail) {
    return LibraryErrorCodeText(code) + " error occurred in the Vantrel API Library Function " +
           routineName + ". " + detail;
}

void RaiseLibraryError(const std::string& routineName, std::int32_t code,
                       const std::string& detail) {
    throw LibraryError(code, LibraryErrorDescription(routineName, code, detail));
}

}  // namespace VantrelLibrary
