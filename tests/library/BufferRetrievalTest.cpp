/*
 * Checks how a finished buffer and a single digital value are read from the service request. A
 * recording control answers property reads and conversion calls with primed values and logs each
 * access as a text line; the tests compare that log with the expected lines, which fixes the order
 * of the calls and the point where a failure ends them. Failures are caught as LibraryError and
 * compared by number or text.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "library/BufferRetrieval.h"
#include "library/RequestBuilders.h"
#include "tests/library/ExpectLibraryError.h"
#include "tests/library/WireLines.h"
#include "tests/support/RecordingControl.h"

using namespace VantrelLibrary;
using namespace WireLines;
using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;
using Lines = std::vector<std::string>;
using TestSupport::RecordingControls;

namespace {

// Builds the log line of one conversion call. The count is the number passed to the driver, while
// the array text, such as "i32[6]", carries the destination's own extent, so the two can differ.
std::string Convert(int buffer, int count, const char* array, int kind) {
    return "SR call " + std::to_string(SrId::BufferToArray) + ' ' + I16(buffer).ToString() +
           " i32 0 " + I32(count).ToString() + " arr " + array + ' ' + I32(kind).ToString() +
           " sng 0 sng 0";
}

// Acts as the board: value number i of the buffer is 100 + i counts, (100 + i) / 4 volts.
void FillInBufferOrder(std::int32_t, VnsrLib::BufferArray destination) {
    std::visit(
        [](auto span) {
            using T = typename decltype(span)::element_type;
            for (std::size_t i = 0; i < span.size(); ++i) {
                // Both branches are compiled for each element type, hence the cast to T in both.
                // Value 3 becomes 103 counts or 25.75 volts.
                span[i] = std::is_same_v<T, double> ? static_cast<T>((100.0 + double(i)) / 4.0)
                                                    : static_cast<T>(100 + i);
            }
        },
        destination);
}

}  // namespace

TEST(MyGetVantrelAIBuffer, ConvertsCountsThenVoltsWithTheBufferSamplesCount) {
    RecordingControls rc;
    SetupBuffers(rc.sr, 1, 3.0f, 2);  // BufferSamples 6.0, read back as 32-bit
    // Drops the lines written by the setup, so that the comparison below sees the retrieval alone.
    rc.log.Clear();
    rc.sr.Results().Answer(SrId::BufferToArray, {I32(1)});
    rc.sr.onBufferToArray = FillInBufferOrder;
    VoltsArray volts(2, 3);
    CountsArray counts(2, 3);

    MyGetVantrelAIBuffer(rc.sr, 2, volts, counts);

    // The last argument follows the array type: 3 goes with the 32-bit counts and 5 with the
    // double volts, and counts are converted first.
    EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::BufferSamples), Convert(2, 6, "i32[6]", 3),
                                     Convert(2, 6, "dbl[6]", 5)}));
    // Value number 3 of the buffer is sample 1 of list entry 1.
    EXPECT_EQ(counts(1, 1), 103);
    EXPECT_EQ(volts(1, 1), 103.0 / 4.0);
    EXPECT_EQ(counts(0, 0), 100);
    // Sample 2 of entry 1 is value 2 * 2 + 1 = 5, the last of the six.
    EXPECT_EQ(counts(1, 2), 105);
}

TEST(MyGetVantrelAIBuffer, OnlyResultOneIsSuccessAndCountsFailureStopsBeforeVolts) {
    // Each value would pass a looser test: -1 and 2 are nonzero, 1.5 truncates to 1, and "1" is
    // the right digit as text.
    const Value failures[] = {I32(0), I32(-1), I32(2), I16(0), Dbl(1.5), Str("1")};
    for (const Value& failure : failures) {
        RecordingControls rc;
        rc.sr.Reads().Answer(SrId::BufferSamples, {I32(6)});
        rc.sr.Results().Answer(SrId::BufferToArray, {failure});
        VoltsArray volts(2, 3);
        CountsArray counts(2, 3);
        const LibraryError e =
            ExpectLibraryError([&] { MyGetVantrelAIBuffer(rc.sr, 0, volts, counts); });
        EXPECT_EQ(e.Number(), 65001);
        EXPECT_EQ(e.Description(),
                  "VBArrayBufferConvert Failure error occurred in the Vantrel API Library "
                  "Function MyGetVantrelAIBuffer. Can't convert Counts data!");
        EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::BufferSamples), Convert(0, 6, "i32[6]", 3)}))
            << failure.ToString();
    }
    for (const Value& failure : failures) {
        RecordingControls rc;
        rc.sr.Reads().Answer(SrId::BufferSamples, {I32(6)});
        // Answers are given out in order, so counts succeed and the volts conversion gets the
        // failure. The log then has three lines: the read and two conversions.
        rc.sr.Results().Answer(SrId::BufferToArray, {I32(1), failure});
        VoltsArray volts(2, 3);
        CountsArray counts(2, 3);
        const LibraryError e =
            ExpectLibraryError([&] { MyGetVantrelAIBuffer(rc.sr, 0, volts, counts); });
        EXPECT_EQ(e.Description(),
                  "VBArrayBufferConvert Failure error occurred in the Vantrel API Library "
                  "Function MyGetVantrelAIBuffer. Can't convert Volts data!");
        EXPECT_EQ(rc.log.Lines().size(), 3u) << failure.ToString();
    }
}

TEST(MyGetVantrelAIBuffer, CountIsPassedAsReadAndTheArraysKeepTheirExtent) {
    // A count beyond the arrays reaches the driver unchanged, with the arrays' own extent;
    // the driver's refusal is a conversion failure.
    RecordingControls rc;
    rc.sr.Reads().Answer(SrId::BufferSamples, {I32(100)});
    rc.sr.Results().Answer(SrId::BufferToArray, {I32(0)});
    VoltsArray volts(2, 3);
    CountsArray counts(2, 3);
    EXPECT_EQ(ExpectLibraryError([&] { MyGetVantrelAIBuffer(rc.sr, 0, volts, counts); }).Code(), 1);
    EXPECT_EQ(rc.log.Lines().back(), Convert(0, 100, "i32[6]", 3));
}

TEST(MyGetVantrelAIBuffer, BufferSamplesOutside32BitsEndsBeforeAnyConversion) {
    // 3e9 and -3e9 lie beyond the 32-bit range, infinity has no integer value, and "6" is refused
    // because it is text, although its digits would fit.
    for (const Value& read :
         {Dbl(3e9), Dbl(-3e9), Str("6"), Sng(std::numeric_limits<float>::infinity())}) {
        RecordingControls rc;
        rc.sr.Reads().Answer(SrId::BufferSamples, {read});
        // The conversion is primed to succeed, so only the check of the count can raise the error.
        rc.sr.Results().Answer(SrId::BufferToArray, {I32(1)});
        VoltsArray volts(2, 3);
        CountsArray counts(2, 3);
        const LibraryError e =
            ExpectLibraryError([&] { MyGetVantrelAIBuffer(rc.sr, 0, volts, counts); });
        EXPECT_EQ(e.Description(),
                  LibraryErrorDescription("MyGetVantrelAIBuffer", 3,
                                          "BufferSamples does not fit a 32-bit integer!"));
        EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::BufferSamples)})) << read.ToString();
    }
}

TEST(GetVantrelDISingleValue, ReadsTheValueOfADigitalInputRequest) {
    struct Case {
        Value io;
        std::int16_t value;
    };
    // A whole number held as a double is accepted like an integer, and -32768 is the lowest value
    // that fits the 16-bit result.
    const Case cases[] = {{I32(0), 0}, {I32(255), 255}, {Dbl(171.0), 171}, {I32(-32768), -32768}};
    for (const auto& c : cases) {
        RecordingControls rc;
        rc.sr.Reads().Answer(SrId::Subsystem, {I32(3)});
        rc.sr.Reads().Answer(SrId::IoValue, {c.io});
        EXPECT_EQ(GetVantrelDISingleValue(rc.sr), c.value);
        EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::Subsystem), SrGet(SrId::IoValue)}));
    }
}

TEST(GetVantrelDISingleValue, OtherSubsystemEndsBeforeReadingTheValue) {
    // 65539 is 65536 + 3, so it would pass for subsystem 3 if it were cut to 16 bits before the
    // comparison.
    for (const Value& subsystem : {I32(4), I32(0), I32(2), I32(65539), Str("3")}) {
        RecordingControls rc;
        rc.sr.Reads().Answer(SrId::Subsystem, {subsystem});
        const LibraryError e = ExpectLibraryError([&] { GetVantrelDISingleValue(rc.sr); });
        EXPECT_EQ(e.Number(), 65002);
        EXPECT_EQ(e.Description(),
                  "Incorrect Subsystem error occurred in the Vantrel API Library Function "
                  "GetVantrelDISingleValue. Service Request Subsystem is not VN_DI!");
        EXPECT_EQ(rc.log.Lines(), (Lines{SrGet(SrId::Subsystem)})) << subsystem.ToString();
    }
}

TEST(GetVantrelDISingleValue, ValueOutside16BitsGivesItsLow16Bits) {
    struct Case {
        Value io;
        std::int16_t value;
    };
    // 70000 - 65536 is 4464, and -32769 + 65536 is 32767. 1e10 leaves 58368 in the low 16 bits,
    // which is -7168 when signed. 65535.5 rounds to 65536, whose low bits are 0, where truncation
    // would give -1. Text gives 0.
    const Case cases[] = {{I32(32768), -32768}, {I32(70000), 4464}, {I32(-32769), 32767},
                          {Dbl(1e10), -7168},   {Dbl(65535.5), 0},  {Str("x"), 0}};
    for (const auto& c : cases) {
        RecordingControls rc;
        rc.sr.Reads().Answer(SrId::Subsystem, {I32(3)});
        rc.sr.Reads().Answer(SrId::IoValue, {c.io});
        EXPECT_EQ(GetVantrelDISingleValue(rc.sr), c.value) << c.io.ToString();
    }
}
