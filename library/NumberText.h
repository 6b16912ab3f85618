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
// introduce hexadecimal and octal digits; 0 when the text does not begin with a number (or
// the number lies outside the range of a double). Never fails.
double NumericPrefixValue(std::string_view text);

// Strict conversions: optional blanks around, optional sign, digits with an optional point,
// optional exponent, nothing else. Integers round half to even and must fit their type;
// singles must be finite. No value when the text does not qualify.
std::optional<double> ToDoubleStrict(std::string_view text);
std::optional<float> ToSingleStrict(std::string_view text);
std::optional<std::int32_t> ToInt32Strict(std::string_view text);
std::optional<std::int16_t> ToInt16Strict(std::string_view text);

// `v` rounded to `places` decimals, decided on the exact binary value, ties to even
// (0.078125 -> 0.07812 at 5 places). Non-finite values come back unchanged.
double RoundToDecimals(double v, int places);

}  // namespace VantrelLibrary
