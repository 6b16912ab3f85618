#pragma once
// The pieces of NULBASE_SIM's text that every key's parser reads: settings split and trimmed,
// numbers read whole, and the one error that refuses the text.

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TrxSim::ConfigText {

std::string_view Trim(std::string_view s);
std::string Lower(std::string_view s);
std::vector<std::string_view> Split(std::string_view s, char sep);
// A value as the message about it shows it: escaped, and cut when long.
std::string Quoted(std::string_view text);

template <typename T>
std::optional<T> Number(std::string_view s) {
    T v{};
    const auto* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, v);
    if (s.empty() || ec != std::errc{} || ptr != end) {
        return std::nullopt;
    }
    return v;
}

// Thrown by a parser with the line the operator reads.
struct ParseError {
    std::string what;
};

}  // namespace TrxSim::ConfigText
