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

// A subsystem code's name for result texts: "analog input"; "" when unknown.
const char* SubsystemName(std::int32_t subsystem);

}  // namespace VnsrLib
