#include "library/EchoedInput.h"

namespace VantrelLibrary {

namespace {
constexpr std::size_t kKeptCharacters = 24;

bool StartsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}
}  // namespace

std::string EchoedInput(std::string_view typed) {
    std::size_t characters = 0;
    std::size_t keptBytes = 0;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (StartsCharacter(typed[i])) {
            if (characters == kKeptCharacters) {
                keptBytes = i;
            }
            ++characters;
        }
    }
    if (characters <= EchoedInputLimit) {
        return std::string(typed);
    }
    return std::string(typed.substr(0, keptBytes)) + "... (" + std::to_string(characters) +
           " characters)";
}

}  // namespace VantrelLibrary
