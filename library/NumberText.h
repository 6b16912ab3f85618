#pragma once
// Numbers to text and text to numbers, as the windows, the statistics list and the data log
// write and read them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace VantrelLibrary {

// A blank in front of zero and positive values, "-" in front of negative ones; no zero before
// the point (" .5", "-.5"); singles to 7 and doubles to 15 significant digits; exponent form
// ("1E-05", "1.234568E+07") when the decimal exponent is below -4 or at least the digit count.
std::string SignedNumberText(std::int16_t v);
std::string SignedNumberText(std::int32_t v);
std::string SignedNumberText(std::int64_t v);
std::string SignedNumberText(float v);
std::string SignedNumberText(double v);

// The same digits without the sign position and with a zero before the point ("0.5", "-10").
std::string PlainNumberText(std::int16_t v);
std::string PlainNumberText(std::int32_t v);
std::string PlainNumberText(std::int64_t v);
std::string PlainNumberText(float v);
std::string PlainNumberText(double v);

// The longest leading numeric part of `text`: blanks anywhere are skipped, "&H" and "&O"
// introduce hexadecimal and octal digits; the double nearest those digits, rounded once. 0 when
// the text does not begin with a number or the number lies outside the range of a double (too
// large, or too small to be anything but 0). Never fails.
double NumericPrefixValue(std::string_view text);

// Strict conversions: optional blanks around, optional sign, digits with an optional point,
// optional exponent, nothing else. No value when the text does not qualify.
// A single or a double is the one nearest the decimal text itself (rounded once, not through a
// wider type); no value when the text is beyond its range, 0 when it is too small for it.
// An integer is the one nearest the decimal text, halves to even decided on every digit
// ("2.5" -> 2, "2.5000000000000001" -> 3), and must fit its type.
std::optional<double> ToDoubleStrict(std::string_view text);
std::optional<float> ToSingleStrict(std::string_view text);
std::optional<std::int32_t> ToInt32Strict(std::string_view text);
std::optional<std::int16_t> ToInt16Strict(std::string_view text);

// `v` rounded to `places` decimals, decided on the exact binary value, ties to even
// (0.078125 -> 0.07812 at 5 places). Non-finite values come back unchanged.
double RoundToDecimals(double v, int places);

}  // namespace VantrelLibrary
