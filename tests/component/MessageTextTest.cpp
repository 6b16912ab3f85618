// Outside text in messages: one line, nothing a terminal acts on, invalid bytes visible, long
// texts cut with their length.
#include <gtest/gtest.h>

#include <string>

#include "component/MessageText.h"

namespace {

using VnsrLib::EscapedForMessage;
using VnsrLib::QuotedForMessage;

TEST(MessageText, EscapesWhatATerminalWouldActOn) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"", ""},
        {"plain text, 1.5 V", "plain text, 1.5 V"},
        {"-h\n", "-h\\n"},
        {"a\tb\rc", "a\\tb\\rc"},
        {"\x1b[31mred", "\\x1b[31mred"},
        {std::string("nul\0byte", 8), "nul\\x00byte"},
        {"del\x7f", "del\\x7f"},
        {"back\\slash", "back\\\\slash"},
        // Bytes that are not UTF-8: a lone continuation, a cut sequence, an overlong slash, a
        // surrogate, past U+10FFFF.
        {"\x80", "\\x80"},
        {"\xc3", "\\xc3"},
        {"ab\xe2\x82", "ab\\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
        // Letters of any script stay; the characters that reorder or break a line do not.
        {"gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x99\x82",
         "gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"abc\xe2\x80\xae"
         "def",
         "abc\\u202edef"},
        {"line\xe2\x80\xa8next", "line\\u2028next"},
        {"c1\xc2\x85", "c1\\u0085"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapedForMessage(c.text), c.escaped) << c.escaped;
    }
}

TEST(MessageText, QuotedTextEscapesItsQuotes) {
    EXPECT_EQ(QuotedForMessage("run \"7\".csv"), "\"run \\\"7\\\".csv\"");
    EXPECT_EQ(QuotedForMessage("a\nb"), "\"a\\nb\"");
    EXPECT_EQ(EscapedForMessage("\"as is\""), "\"as is\"");
}

TEST(MessageText, LongTextsKeepTheirStartAndSayHowLong) {
    const std::string forty(40, 'x');
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {forty, forty},
        {forty + "y", std::string(24, 'x') + "... (41 characters)"},
        {std::string(77 * 1024, 'k'), std::string(24, 'k') + "... (78848 characters)"},
        // An escape counts as the one character it stands for.
        {std::string(40, '\n'),
         [] {
             std::string s;
             for (int i = 0; i < 40; ++i)
                 s += "\\n";
             return s;
         }()},
        // Invalid bytes count one each; a long run of them is cut like any other text.
        {std::string(100, '\xff'),
         [] {
             std::string s;
             for (int i = 0; i < 24; ++i)
                 s += "\\xff";
             return s + "... (100 characters)";
         }()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EscapedForMessage(c.text), c.escaped);
    }
    // A very long text costs no more than its length: one pass, the shown part kept.
    const std::string huge(8 << 20, '\x1b');
    EXPECT_EQ(EscapedForMessage(huge).size(),
              24u * 4 + std::string("... (8388608 characters)").size());
}

}  // namespace

namespace {

// A path is shown whole up to the longest the system takes, then cut the same way.
TEST(MessageText, PathsAreShownWholeUpToTheSystemsLimit) {
    const std::string path = "/tmp/" + std::string(4091, 'p');
    EXPECT_EQ(VnsrLib::QuotedPathForMessage(path), "\"" + path + "\"");
    EXPECT_EQ(VnsrLib::QuotedPathForMessage(path + "q"),
              "\"/tmp/" + std::string(2457 - 5, 'p') + "... (4097 characters)\"");
    EXPECT_EQ(VnsrLib::QuotedPathForMessage("/d/run\n.csv"), "\"/d/run\\n.csv\"");
}

}  // namespace
