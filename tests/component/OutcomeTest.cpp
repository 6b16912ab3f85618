/*
 * Checks that FillOutcome puts its arguments into the {} places in order and passes the code
 * through, and, at compile time, that InEnumOrder tells an ordered result table from a swapped
 * one.
 */
#include <gtest/gtest.h>

#include <array>

#include "component/Outcome.h"

using VnsrLib::FillOutcome;

TEST(Outcome, FillsEachPlaceWithTheNextArgument) {
    struct Case {
        const char* text;
        // The strings behind this list live as long as cases; a Case copied out to outlive it
        // would refer to destroyed strings.
        std::initializer_list<std::string> args;
        const char* filled;
    };
    const Case cases[] = {
        {"Channel {} of {}.", {"3", "16"}, "Channel 3 of 16."},
        {"No places.", {"unused"}, "No places."},
        {"{}{} and {}", {"a", "b"}, "ab and "},  // nothing once the arguments run out
        {"", {}, ""},
    };
    for (const auto& c : cases) {
        const VnsrLib::Outcome o = FillOutcome(305, c.text, c.args);
        EXPECT_EQ(o.code, 305);
        EXPECT_EQ(o.text, c.filled) << c.text;
    }
}

namespace {
enum class Kind { First, Second };
constexpr std::array kInOrder{VnsrLib::ResultEntry<Kind>{Kind::First, 0, "a"},
                              VnsrLib::ResultEntry<Kind>{Kind::Second, 1, "b"}};
// The entries are those of kInOrder; their positions alone differ.
constexpr std::array kOutOfOrder{VnsrLib::ResultEntry<Kind>{Kind::Second, 1, "b"},
                                 VnsrLib::ResultEntry<Kind>{Kind::First, 0, "a"}};
static_assert(VnsrLib::InEnumOrder(kInOrder));
static_assert(!VnsrLib::InEnumOrder(kOutOfOrder));
}  // namespace
