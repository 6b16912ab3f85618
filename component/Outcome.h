#pragma once
// What an execution leaves in ResultCode and ResultText, and the mechanism of a backend's one
// result table. The codes and texts are each backend's own; "{}" in a text is replaced by the
// arguments in order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace VnsrLib {

struct Outcome {
    std::int32_t code = 0;
    std::string text;
};

// A row of a backend's result table, for its own enum of results.
template <class Result>
struct ResultEntry {
    Result result;
    std::int32_t code;
    std::string_view text;
};

// A table in the order of its enum finds a row by the result's value.
template <class Result, std::size_t N>
constexpr bool InEnumOrder(const std::array<ResultEntry<Result>, N>& table) {
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<std::size_t>(table[i].result) != i) {
            return false;
        }
    }
    return true;
}

// The code, and the text with each "{}" replaced by the next argument (by nothing once they
// run out).
Outcome FillOutcome(std::int32_t code, std::string_view text,
                    std::initializer_list<std::string> args);

// A result of a backend's own table, which its EntryOf(Result) finds.
template <class Result>
Outcome MakeOutcome(Result result, std::initializer_list<std::string> args = {}) {
    const ResultEntry<Result>& e = EntryOf(result);
    return FillOutcome(e.code, e.text, args);
}

// A number for result texts: "NaN", "infinity" or "-infinity", or fixed with at most
// `decimals` decimals, no trailing zeros and no "-0".
std::string DecimalText(double value, int decimals);

// A subsystem code's name for result texts: "analog input"; "" when unknown.
const char* SubsystemName(std::int32_t subsystem);

}  // namespace VnsrLib
