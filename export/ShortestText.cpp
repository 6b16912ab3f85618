#include "export/ShortestText.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace DataExport {

namespace {

constexpr std::uint64_t kPowersOfTen[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

// The number of decimal digits of digits > 0.
inline int DigitCount(std::uint64_t digits) {
    // log10(2) ~ 1233 / 4096, from the bit length; one look-up corrects it.
    const int guess = ((64 - std::countl_zero(digits)) * 1233) >> 12;
    return guess + (digits >= kPowersOfTen[guess] ? 1 : 0);
}

// The k digits of `digits` at p (room for 20).
inline void PutDigits(char* p, std::uint64_t digits, int k) {
    std::to_chars(p, p + k, digits);
}

// digits x 10^exponent, digits > 0 without trailing zeros, laid out as to_chars does: the
// shorter of "ddd.ddd" and "d.ddde+XX", the fixed form when both are as long. A whole number
// in fixed form with zeros after its digits is left to the caller (nullptr): to_chars writes
// such a number's exact value, whose last digits are not zeros beyond 2^53. Writes up to
// ShortestTextRoom characters beyond p whatever the text's length, in whole blocks, so the
// copies stay short.
char* LayOut(char* p, std::uint64_t digits, int exponent) {
    const int k = DigitCount(digits);
    const int x = exponent + k - 1;  // the decimal exponent of the first digit
    const int ax = x < 0 ? -x : x;
    const int sciLength = k + (k > 1 ? 1 : 0) + 2 + (ax >= 100 ? 3 : 2);
    const int fixedLength = x >= 0 ? (exponent >= 0 ? k + exponent : k + 1) : k + 1 - x;
    if (fixedLength <= sciLength) {
        if (exponent > 0) {
            return nullptr;
        }
        if (exponent == 0) {
            PutDigits(p, digits, k);
            return p + k;
        }
        if (x >= 0) {
            // The whole part, then the fraction moved one place on for the point.
            const int whole = x + 1;
            PutDigits(p, digits, k);
            char fraction[24];
            std::memcpy(fraction, p + whole, sizeof fraction);
            p[whole] = '.';
            std::memcpy(p + whole + 1, fraction, sizeof fraction - 1);
            return p + k + 1;
        }
        // "0.", the zeros after the point (at most four: beyond, the exponent form is
        // shorter), the digits.
        std::memcpy(p, "0.0000", 6);
        PutDigits(p + 1 - x, digits, k);
        return p + fixedLength;
    }
    // The digits one place on, the first moved back before the point.
    PutDigits(p + 1, digits, k);
    p[0] = p[1];
    p[1] = '.';
    p += k > 1 ? k + 1 : 1;
    *p++ = 'e';
    *p++ = x < 0 ? '-' : '+';
    int rest = ax;
    if (rest >= 100) {
        *p++ = static_cast<char>('0' + rest / 100);
        rest %= 100;
    }
    *p++ = static_cast<char>('0' + rest / 10);
    *p++ = static_cast<char>('0' + rest % 10);
    return p;
}

}  // namespace

char* PutShortest(char* p, double v) {
    if (v == 0.0 || !std::isfinite(v)) {
        // "0", "-0", "inf", "nan" and their signs: rare, and to_chars' own.
        return std::to_chars(p, p + ShortestTextMax, v).ptr;
    }
    char* const start = p;
    const double magnitude = std::fabs(v);
    if (magnitude != v) {
        *p++ = '-';
    }
    const auto decimal = fmt::detail::dragonbox::to_decimal(magnitude);
    std::uint64_t digits = decimal.significand;
    int exponent = decimal.exponent;
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    if (char* const end = LayOut(p, digits, exponent)) {
        return end;
    }
    return std::to_chars(start, start + ShortestTextMax, v).ptr;
}

char* PutDecimal(char* p, std::uint64_t digits, int exponent) {
    if (digits == 0) {
        *p = '0';
        return p + 1;
    }
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    if (char* const end = LayOut(p, digits, exponent)) {
        return end;
    }
    // Below 2^53 a whole number is its own exact value.
    p = std::to_chars(p, p + ShortestTextMax, digits).ptr;
    std::memset(p, '0', static_cast<std::size_t>(exponent));
    return p + exponent;
}

}  // namespace DataExport
