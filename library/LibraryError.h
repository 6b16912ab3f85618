#pragma once
// The library's fatal error: number 65000 + code, the application title as source, and a
// description naming the routine. Nothing in the program catches it; the top level shows it and
// ends the program.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace VantrelLibrary {

// Library error codes.
namespace LibraryErrorCode {
inline constexpr std::int32_t DivideByZero = 0;
inline constexpr std::int32_t ArrayConvertFailure = 1;
inline constexpr std::int32_t IncorrectSubsystem = 2;
// Also raised for arguments and read-back values outside the sizes the wire can carry.
inline constexpr std::int32_t InvalidSizeCode = 3;
}  // namespace LibraryErrorCode

inline constexpr std::int32_t LibraryErrorBase = 65000;

class LibraryError : public std::runtime_error {
  public:
    LibraryError(std::int32_t code, std::string description);

    std::int32_t Code() const { return code_; }
    // 65000 + code.
    std::int32_t Number() const;
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }

  private:
    std::int32_t code_;
    std::string source_;
    std::string description_;
};

// The text that opens the description of `code`; empty for codes without one.
std::string LibraryErrorCodeText(std::int32_t code);

// Code text + " error occurred in the Vantrel API Library Function " + routine + ". " + detail.
std::string LibraryErrorDescription(const std::string& routineName, std::int32_t code,
                                    const std::string& detail);

[[noreturn]] void RaiseLibraryError(const std::string& routineName, std::int32_t code,
                                    const std::string& detail);

}  // namespace VantrelLibrary
