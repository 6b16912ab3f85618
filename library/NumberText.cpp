#include "library/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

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

int DigitValue(char c, int base) {
    int d = -1;
    if (IsDigit(c)) {
        d = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
        d = (c | 0x20) - 'a' + 10;
    }
    return d < base ? d : -1;
}

// A decimal number as its text gives it, kept exact: digits x 10^exponent.
struct DecimalText {
    bool negative = false;
    std::string digits;         // no leading or trailing zeros; empty for zero
    std::int64_t exponent = 0;  // of the last digit
    // Decimal exponent of the first digit: 2 for 123, -3 for 0.00123.
    std::int64_t Lead() const { return static_cast<std::int64_t>(digits.size()) - 1 + exponent; }
};

// An exponent this large already puts any text beyond every type; larger ones are held here
// so that a thousand-digit exponent cannot overflow.
constexpr std::int64_t kExponentCap = 1'000'000'000;
// Beyond 10^400 no double is near, below 10^-400 none but zero.
constexpr std::int64_t kBeyondDouble = 400;

// Sign, digits with an optional point (at least one digit), then an exponent if it has
// digits. `end` is where the number stops.
std::optional<DecimalText> ScanDecimal(std::string_view s, std::size_t& end) {
    DecimalText n;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        n.negative = s[i] == '-';
        ++i;
    }
    std::size_t mantissaDigits = 0;
    std::int64_t fractionDigits = 0;
    bool inFraction = false;
    for (; i < s.size(); ++i) {
        if (s[i] == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (!IsDigit(s[i])) {
            break;
        }
        ++mantissaDigits;
        fractionDigits += inFraction ? 1 : 0;
        // Leading zeros are dropped; after the point they still count as fraction digits.
        if (s[i] != '0' || !n.digits.empty()) {
            n.digits += s[i];
        }
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    std::int64_t exponent = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        bool negativeExponent = false;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            negativeExponent = s[j] == '-';
            ++j;
        }
        const std::size_t firstDigit = j;
        for (; j < s.size() && IsDigit(s[j]); ++j) {
            exponent = std::min(exponent * 10 + (s[j] - '0'), kExponentCap);
        }
        if (j > firstDigit) {
            i = j;
            exponent = negativeExponent ? -exponent : exponent;
        } else {
            exponent = 0;
        }
    }
    end = i;
    if (n.digits.empty()) {
        return n;
    }
    n.exponent = exponent - fractionDigits;
    const std::size_t last = n.digits.find_last_not_of('0');
    n.exponent += static_cast<std::int64_t>(n.digits.size() - 1 - last);
    n.digits.erase(last + 1);
    return n;
}

// The whole text, blanks and tabs around it allowed.
std::optional<DecimalText> ScanStrict(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) {
        ++b;
    }
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) {
        --e;
    }
    const std::string_view t = text.substr(b, e - b);
    std::size_t end = 0;
    auto n = ScanDecimal(t, end);
    if (!n || end != t.size()) {
        return std::nullopt;
    }
    return n;
}

// The F nearest the decimal value, rounded once; nothing when it is beyond F's range, zero
// when it is too small for F.
template <typename F>
std::optional<F> FloatOf(const DecimalText& n) {
    const F zero = n.negative ? -F{0} : F{0};
    if (n.digits.empty() || n.Lead() < -kBeyondDouble) {
        return zero;
    }
    if (n.Lead() > kBeyondDouble) {
        return std::nullopt;
    }
    const std::string text = (n.negative ? "-" : "") + n.digits + "e" + std::to_string(n.exponent);
    F v{};
    const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // The value is left untouched then; the text says which way it fell out.
        if (n.Lead() >= 0) {
            return std::nullopt;
        }
        return zero;
    }
    if (res.ec != std::errc{} || res.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return v;
}

std::optional<double> DoubleOf(const DecimalText& n) {
    return FloatOf<double>(n);
}
std::optional<float> SingleOf(const DecimalText& n) {
    return FloatOf<float>(n);
}

// The integer nearest the decimal value, halves to even, decided on the digits themselves.
// Nothing beyond 10^18 in magnitude.
std::optional<std::int64_t> NearestInteger(const DecimalText& n) {
    if (n.digits.empty()) {
        return 0;
    }
    if (n.Lead() >= 18) {
        return std::nullopt;
    }
    const auto count = static_cast<std::int64_t>(n.digits.size());
    const std::int64_t wholeDigits = count + n.exponent;
    std::int64_t whole = 0;
    for (std::int64_t k = 0; k < wholeDigits; ++k) {
        whole = whole * 10 + (k < count ? n.digits[static_cast<std::size_t>(k)] - '0' : 0);
    }
    if (wholeDigits >= 0 && wholeDigits < count) {
        const char first = n.digits[static_cast<std::size_t>(wholeDigits)];
        const bool more = wholeDigits + 1 < count;
        if (first > '5' || (first == '5' && (more || whole % 2 != 0))) {
            ++whole;
        }
    }
    return n.negative ? -whole : whole;
}

// Octal digits as hexadecimal digits of the same value.
std::string OctalToHex(std::string_view octal) {
    std::string bits;
    bits.reserve(octal.size() * 3 + 3);
    for (char c : octal) {
        const int d = c - '0';
        bits += (d & 4) ? '1' : '0';
        bits += (d & 2) ? '1' : '0';
        bits += (d & 1) ? '1' : '0';
    }
    bits.insert(0, (4 - bits.size() % 4) % 4, '0');
    std::string hex;
    hex.reserve(bits.size() / 4);
    for (std::size_t i = 0; i < bits.size(); i += 4) {
        const int d = (bits[i] - '0') * 8 + (bits[i + 1] - '0') * 4 + (bits[i + 2] - '0') * 2 +
                      (bits[i + 3] - '0');
        hex += "0123456789abcdef"[d];
    }
    return hex;
}

// The double nearest a whole number given in hexadecimal digits, rounded once; nothing beyond
// the range of a double.
std::optional<double> FromWholeDigits(std::string_view hex) {
    if (hex.empty()) {
        return 0.0;
    }
    double v = 0.0;
    const auto res =
        std::from_chars(hex.data(), hex.data() + hex.size(), v, std::chars_format::hex);
    if (res.ec != std::errc{} || res.ptr != hex.data() + hex.size()) {
        return std::nullopt;
    }
    return v;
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
        std::string digits;
        for (std::size_t i = 2; i < s.size(); ++i) {
            const int d = DigitValue(s[i], base);
            if (d < 0) {
                break;
            }
            // Leading zeros add nothing; the converter need not see thousands of them.
            if (d != 0 || !digits.empty()) {
                digits += static_cast<char>(s[i] | 0x20);
            }
        }
        return FromWholeDigits(base == 16 ? digits : OctalToHex(digits)).value_or(0.0);
    }
    std::size_t end = 0;
    const std::optional<DecimalText> number = ScanDecimal(s, end);
    return number ? DoubleOf(*number).value_or(0.0) : 0.0;
}

std::optional<double> ToDoubleStrict(std::string_view text) {
    const auto number = ScanStrict(text);
    return number ? DoubleOf(*number) : std::nullopt;
}

std::optional<float> ToSingleStrict(std::string_view text) {
    // Straight from the digits: through a double first would round twice.
    const auto number = ScanStrict(text);
    return number ? SingleOf(*number) : std::nullopt;
}

std::optional<std::int32_t> ToInt32Strict(std::string_view text) {
    const auto number = ScanStrict(text);
    const auto v = number ? NearestInteger(*number) : std::nullopt;
    if (!v || *v < INT32_MIN || *v > INT32_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*v);
}

std::optional<std::int16_t> ToInt16Strict(std::string_view text) {
    const auto number = ScanStrict(text);
    const auto v = number ? NearestInteger(*number) : std::nullopt;
    if (!v || *v < INT16_MIN || *v > INT16_MAX) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(*v);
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
