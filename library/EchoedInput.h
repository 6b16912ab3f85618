#pragma once
// The operator's text as a message repeats it: whole when short, cut otherwise, so that a
// pasted page of digits does not fill the screen.

#include <cstddef>
#include <string>
#include <string_view>

namespace VantrelLibrary {

// Characters (not bytes) a message repeats whole.
inline constexpr std::size_t EchoedInputLimit = 40;

// `typed` (UTF-8) itself when it has at most EchoedInputLimit characters; otherwise its first
// characters, "..." and how many characters it has: "1000000000000000000000000... (10001
// characters)". Never cuts a character in two. Control characters and bytes that are not UTF-8
// are escaped, as every message does with outside text (component/MessageText.h).
std::string EchoedInput(std::string_view typed);

}  // namespace VantrelLibrary
