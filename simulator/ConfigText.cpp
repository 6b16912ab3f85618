/*
 * Small text helpers for settings parsers. Trim and Split return views into the caller's text,
 * which must outlive them, while Lower and Quoted return strings of their own.
 */
#include "simulator/ConfigText.h"

#include <algorithm>
#include <cctype>

#include "component/MessageText.h"

namespace TrxSim::ConfigText {

std::string_view Trim(std::string_view s) {
    // The cast matters: isspace is undefined for negative char values.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) {
        s.remove_prefix(1);
    }
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.remove_suffix(1);
    }
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Empty parts are kept: "a,,b" gives three, and empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        s.remove_prefix(at + 1);
    }
}

std::string Quoted(std::string_view text) {
    return VnsrLib::QuotedForMessage(text);
}

}  // namespace TrxSim::ConfigText
