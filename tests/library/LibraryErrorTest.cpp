/*
 * Checks how a routine name, a code and a detail become a LibraryError. Each case raises the error
 * through Caught and compares the returned object with the expected number, source and
 * description. The number is 65000 plus the code in wrapping 32-bit arithmetic.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/LibraryError.h"
#include "tests/library/ExpectLibraryError.h"

using namespace VantrelLibrary;

namespace {
LibraryError Caught(const std::string& routine, std::int32_t code, const std::string& detail) {
    return ExpectLibraryError([&] { RaiseLibraryError(routine, code, detail); });
}
}  // namespace

TEST(LibraryError, NumberSourceAndDescriptionPerCode) {
    struct Case {
        std::int32_t code;
        const char* routine;
        const char* detail;
        std::int32_t number;
        const char* description;
    };
    // Codes 0 to 3 put a title of their own before " error occurred"; 4 and -1 have none, so their
    // text starts with the space. An empty detail still leaves the space after the routine's full
    // stop.
    const Case cases[] = {
        {0, "AddTimingEventDefault", "Check the Frequency Argument!", 65000,
         "Divide by Zero  error occurred in the Vantrel API Library Function "
         "AddTimingEventDefault. Check the Frequency Argument!"},
        {1, "MyGetVantrelAIBuffer", "Can't convert Counts data!", 65001,
         "VBArrayBufferConvert Failure error occurred in the Vantrel API Library Function "
         "MyGetVantrelAIBuffer. Can't convert Counts data!"},
        {2, "GetVantrelDISingleValue", "Service Request Subsystem is not VN_DI!", 65002,
         "Incorrect Subsystem error occurred in the Vantrel API Library Function "
         "GetVantrelDISingleValue. Service Request Subsystem is not VN_DI!"},
        {3, "R", "D", 65003,
         "Invalid Size Code error occurred in the Vantrel API Library Function R. D"},
        {4, "R", "D", 65004, " error occurred in the Vantrel API Library Function R. D"},
        {-1, "R", "", 64999, " error occurred in the Vantrel API Library Function R. "},
    };
    for (const auto& c : cases) {
        const LibraryError e = Caught(c.routine, c.code, c.detail);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Number(), c.number) << c.code;
        EXPECT_EQ(e.Source(), "nulbase");
        EXPECT_EQ(e.Description(), c.description) << c.code;
        EXPECT_EQ(std::string(e.what()), c.description);
    }
}

TEST(LibraryError, NumberOfAHugeCodeWrapsInsteadOfOverflowing) {
    // The plain sum is 2147548647, above the 32-bit maximum; subtracting 4294967296 gives the
    // expected negative number.
    const LibraryError e = Caught("R", 2147483647, "");
    EXPECT_EQ(e.Number(), -2147418649);  // 65000 + 2^31 - 1, modulo 2^32
}
