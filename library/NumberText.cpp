#include "library/NumberText.h"

#include <charconv>
#include <cmath>

#include "component/Value.h"

namespace VantrelLibrary {

namespace {

constexpr int kSingleDigits = 7;
constexpr int kDoubleDigits = 15;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Shortest %G-style text with `digits` significant digits; "-0" never appears.
template <typename F>
std::string GeneralText(F v, int digits) {
    if (v == F{0}) {
        return "0";
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, digits);
    std::string s(buf, res.ptr);
    for (char& c : s) {
        if (c == 'e') {
            c = 'E';
        }
    }
    return s;
}

std::string Signed(std::string plain) {
    // Drop the zero before the point: "0.5" -> ".5", "-0.5" -> "-.5".
    if (plain.rfind("0.", 0) == 0) {
        plain.erase(0, 1);
    } else if (plain.rfind("-0.", 0) == 0) {
        plain.erase(1, 1);
    }
    if (plain.empty() || plain[0] != '-') {
        plain.insert(plain.begin(), ' ');
    }
    return plain;
}

}  // namespace

std::string PlainNumberText(std::int16_t v) {
    return std::to_string(v);
}
std::string PlainNumberText(std::int32_t v) {
    return std::to_string(v);
}
std::string PlainNumberText(std::int64_t v) {
    return std::to_string(v);
}
std::string PlainNumberText(float v) {
    return GeneralText(v, kSingleDigits);
}
std::string PlainNumberText(double v) {
    return GeneralText(v, kDoubleDigits);
}

std::string SignedNumberText(std::int16_t v) {
    return Signed(PlainNumberText(v));
}
std::string SignedNumberText(std::int32_t v) {
    return Signed(PlainNumberText(v));
}
std::string SignedNumberText(std::int64_t v) {
    return Signed(PlainNumberText(v));
}
std::string SignedNumberText(float v) {
    return Signed(PlainNumberText(v));
}
std::string SignedNumberText(double v) {
    return Signed(PlainNumberText(v));
}

double NumericPrefixValue(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (char c : text) {
        if (!IsBlank(c)) {
            s += c;
        }
    }
    if (s.size() >= 2 && s[0] == '&') {
        const char p = static_cast<char>(s[1] | 0x20);
        if (p != 'h' && p != 'o') {
            return 0.0;
        }
        const int base = p == 'h' ? 16 : 8;
        double value = 0.0;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const char c = s[i];
            int d = -1;
            if (IsDigit(c)) {
                d = c - '0';
            } else if (base == 16 && (c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                d = (c | 0x20) - 'a' + 10;
            }
            if (d < 0 || d >= base) {
                break;
            }
            value = value * base + d;
        }
        return value;
    }

    std::size_t i = 0;
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') {
            number += '-';
        }
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        number += s[i++];
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        number += s[i++];
        while (i < s.size() && IsDigit(s[i])) {
            number += s[i++];
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            exponent += s[j++];
        }
        const std::size_t firstDigit = j;
        while (j < s.size() && IsDigit(s[j])) {
            exponent += s[j++];
        }
        if (j > firstDigit) {
            number += exponent;
        }
    }
    double value = 0.0;
    auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ec != std::errc{}) {
        return 0.0;
    }
    return value;
}

std::optional<double> ToDoubleStrict(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) {
        ++b;
    }
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) {
        --e;
    }
    std::string_view t = text.substr(b, e - b);
    std::size_t i = 0;
    std::string number;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-') {
            number += '-';
        }
        ++i;
    }
    std::size_t digits = 0;
    while (i < t.size() && IsDigit(t[i])) {
        number += t[i++];
        ++digits;
    }
    if (i < t.size() && t[i] == '.') {
        number += t[i++];
        while (i < t.size() && IsDigit(t[i])) {
            number += t[i++];
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        number += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            number += t[i++];
        }
        std::size_t expDigits = 0;
        while (i < t.size() && IsDigit(t[i])) {
            number += t[i++];
            ++expDigits;
        }
        if (expDigits == 0) {
            return std::nullopt;
        }
    }
    if (i != t.size()) {
        return std::nullopt;
    }
    double value = 0.0;
    auto res = std::from_chars(number.data(), number.data() + number.size(), value);
    if (res.ptr != number.data() + number.size()) {
        return std::nullopt;
    }
    if (res.ec == std::errc::result_out_of_range) {
        // Too small to hold is zero; too large does not convert.
        if (std::fabs(value) > 1.0) {
            return std::nullopt;
        }
        value = 0.0;
    } else if (res.ec != std::errc{}) {
        return std::nullopt;
    }
    return value;
}

std::optional<float> ToSingleStrict(std::string_view text) {
    auto d = ToDoubleStrict(text);
    if (!d) {
        return std::nullopt;
    }
    const float f = static_cast<float>(*d);
    if (!std::isfinite(f)) {
        return std::nullopt;
    }
    return f;
}

std::optional<std::int32_t> ToInt32Strict(std::string_view text) {
    // Rounded and range-checked as every integer read from the driver is.
    const auto d = ToDoubleStrict(text);
    return d ? VnsrLib::Value(*d).ToInt32() : std::nullopt;
}

std::optional<std::int16_t> ToInt16Strict(std::string_view text) {
    const auto d = ToDoubleStrict(text);
    return d ? VnsrLib::Value(*d).ToInt16() : std::nullopt;
}

double RoundToDecimals(double v, int places) {
    if (!std::isfinite(v) || places < 0) {
        return v;
    }
    // 2^53 and above every double is whole already.
    if (std::fabs(v) >= 9007199254740992.0 || places > 340) {
        return v;
    }
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, places);
    if (res.ec != std::errc{}) {
        return v;
    }
    double out = v;
    std::from_chars(buf, res.ptr, out);
    return out;
}

}  // namespace VantrelLibrary
