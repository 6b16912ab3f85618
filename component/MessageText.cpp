/*
 * Turns outside text into one readable line in two passes. Escaped first decodes the whole text,
 * to count its characters and keep those that may be shown, then walks the kept ones again and
 * lets PutEscaped write each as itself or as an escape. The two public functions differ only in
 * the quotes around the result and the escaping of quotes within.
 */
#include "component/MessageText.h"

#include <cstdint>
#include <vector>

namespace VnsrLib {

namespace {
constexpr char kHex[] = "0123456789abcdef";

// One character of the text: a code point, or a single byte that is not UTF-8 (invalid: true).
struct Character {
    std::size_t bytes = 1;
    char32_t code = 0;
    bool invalid = false;
};

// Needs at < s.size(). Every failure consumes a single byte, so decoding resumes at the next one
// and a broken sequence can't swallow the valid text after it.
Character Decode(std::string_view s, std::size_t at) {
    const auto lead = static_cast<unsigned char>(s[at]);
    if (lead < 0x80) {
        return {1, lead, false};
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    // C0 and C1 could only begin overlong forms and F5 upward only codes past U+10FFFF, so those
    // leads are refused along with stray continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {1, lead, true};
    }
    if (at + length > s.size()) {
        return {1, lead, true};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(s[at + i]);
        if ((next & 0xC0) != 0x80) {
            return {1, lead, true};
        }
        // Each continuation byte adds six bits: E2 80 AE goes 0x2, 0x80, 0x202E.
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8 either.
    if (code < least || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return {1, lead, true};
    }
    return {length, code, false};
}

// Characters that move the cursor, reorder the line or hide what follows.
bool Invisible(char32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

void PutEscaped(std::string& out, std::string_view s, std::size_t at, const Character& ch,
                bool inQuotes) {
    const char32_t c = ch.code;
    // The invalid flag is tested first because code then holds a raw byte: a stray 0x85 must
    // become \x85, not pass for the character U+0085.
    if (ch.invalid || (c < 0x20 && c != '\n' && c != '\r' && c != '\t') || c == 0x7F) {
        out += "\\x";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
    } else if (c == '\n') {
        out += "\\n";
    } else if (c == '\r') {
        out += "\\r";
    } else if (c == '\t') {
        out += "\\t";
    } else if (c == '\\') {
        out += "\\\\";
    } else if (c == '"' && inQuotes) {
        out += "\\\"";
    } else if (Invisible(c)) {
        out += "\\u";
        // Four hex digits are enough, as every character Invisible accepts lies below U+10000.
        for (int shift = 12; shift >= 0; shift -= 4) {
            out += kHex[(c >> shift) & 0xF];
        }
    } else {
        out.append(s.substr(at, ch.bytes));
    }
}

std::string Escaped(std::string_view text, bool inQuotes, std::size_t limit) {
    std::vector<Character> characters;
    characters.reserve(text.size() < limit ? text.size() : limit);
    std::size_t count = 0;
    std::string out;
    std::size_t at = 0;
    // Only the characters that are shown are kept; the rest are counted.
    while (at < text.size()) {
        const Character ch = Decode(text, at);
        if (count < limit) {
            characters.push_back(ch);
        }
        ++count;
        at += ch.bytes;
    }
    // With a limit of 40, a text of 40 characters is shown whole and one of 41 shows 24. Either
    // way shown stays within what the first pass kept.
    const std::size_t shown = count <= limit ? count : limit * 3 / 5;
    at = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        PutEscaped(out, text, at, characters[i], inQuotes);
        at += characters[i].bytes;
    }
    if (shown < count) {
        out += "... (" + std::to_string(count) + " characters)";
    }
    return out;
}
}  // namespace

std::string EscapedForMessage(std::string_view text, std::size_t limit) {
    return Escaped(text, false, limit);
}

std::string QuotedForMessage(std::string_view text, std::size_t limit) {
    return "\"" + Escaped(text, true, limit) + "\"";
}

}  // namespace VnsrLib
