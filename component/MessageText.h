#pragma once
// Outside text (an option, an environment variable, a file name, a plan file's line) as a
// message repeats it: one line, readable on any terminal, and short. Every message that quotes
// such text goes through here, so they all show it the same way.

#include <cstddef>
#include <string>
#include <string_view>

namespace VnsrLib {

// Characters (not bytes) a message repeats whole; a longer text keeps its first three fifths
// (24 of 40), then "..." and how many characters it has.
inline constexpr std::size_t MessageTextLimit = 40;
// A file's path is shown whole up to the longest path the system takes.
inline constexpr std::size_t MessagePathLimit = 4096;

// `text` (UTF-8) with what a terminal would act on written as escapes: \n, \r, \t, \\, other
// control characters as \x1b, a byte that is not UTF-8 as \xff, and the invisible characters
// that reorder or break a line (U+0080 to U+009F, U+2028, U+202E and the like) as \u202e.
// Shortened as MessageTextLimit says: "1000000000000000000000000... (10001 characters)".
std::string EscapedForMessage(std::string_view text, std::size_t limit = MessageTextLimit);

// The same in double quotes, with a double quote inside written \".
std::string QuotedForMessage(std::string_view text, std::size_t limit = MessageTextLimit);

// A file's path in a message: quoted as above, whole up to MessagePathLimit characters.
inline std::string QuotedPathForMessage(std::string_view path) {
    return QuotedForMessage(path, MessagePathLimit);
}

}  // namespace VnsrLib
