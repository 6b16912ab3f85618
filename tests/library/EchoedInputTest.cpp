/*
 * Checks the text that EchoedInput yields: up to 40 characters come back whole, a longer text
 * becomes its first 24 characters, "..." and its full length, both counted in characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/EchoedInput.h"

using VantrelLibrary::EchoedInput;

TEST(EchoedInput, ShortTextsWholeLongOnesCutWithTheirLength) {
    const std::string forty(40, '7');
    const std::string e = "\xC3\xA9";  // é, two bytes
    std::string fortyAccents;
    for (int i = 0; i < 40; ++i) {
        fortyAccents += e;
    }
    std::string twentyFourAccents;
    for (int i = 0; i < 24; ++i) {
        twentyFourAccents += e;
    }
    struct Case {
        std::string typed;
        std::string want;
    };
    const Case cases[] = {
        {"", ""},
        {"100000", "100000"},
        {forty, forty},
        {forty + "1", std::string(24, '7') + "... (41 characters)"},
        {"1" + std::string(10000, '0'), "1" + std::string(23, '0') + "... (10001 characters)"},
        // Characters, not bytes: 40 accented letters are 80 bytes and still short.
        {fortyAccents, fortyAccents},
        {fortyAccents + "x", twentyFourAccents + "... (41 characters)"},
    };
    for (const auto& c : cases) {
        // The cut at 50 keeps a failure message readable when the input has 10001 characters. It
        // counts bytes, so it shows 25 of the two-byte letters.
        EXPECT_EQ(EchoedInput(c.typed), c.want) << c.typed.substr(0, 50);
    }
}
