#pragma once
// Doubles in their shortest round-trip text, character for character as std::to_chars(p, end,
// v) writes them (the shorter of fixed and exponent form, fixed on a tie; "1e+05", "1.6e-05",
// "0.00030517578125"), only faster: the digits come from fmt's Dragonbox, which finds the same
// shortest nearest digits as libstdc++'s Ryu in about half the time.

#include <cstdint>

namespace DataExport {

// The longest text either function writes: "-2.2250738585072014e-308".
inline constexpr int ShortestTextMax = 24;
// The room both need at p: they write whole blocks beyond the text's end.
inline constexpr int ShortestTextRoom = 48;

// Writes v at p (room for ShortestTextRoom characters) and returns the end.
char* PutShortest(char* p, double v);

// Writes digits x 10^exponent (a non-negative number) as std::to_chars writes the double
// nearest to it, which is exact only when that double reads back as this decimal and the
// decimal has at most 15 significant digits and is below 2^53: the caller makes sure of all
// three.
char* PutDecimal(char* p, std::uint64_t digits, int exponent);

}  // namespace DataExport
