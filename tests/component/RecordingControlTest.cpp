/*
 * Checks that RecordingControls writes the calls made on its sr and ldd controls into one log, in
 * call order, and answers from values scripted beforehand. A property without a script reads back
 * what was written to it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/support/RecordingControl.h"

using namespace VnsrLib;
using TestSupport::RecordingControls;

TEST(RecordingControl, LogsEveryKindOfCallAndAnswersFromTheScript) {
    RecordingControls rc;
    rc.sr.Reads().Answer(SrId::ResultCode, {Value(std::int32_t{5}), Value(std::int32_t{0})});
    rc.sr.Results().Answer(SrId::GainToCode, {Value(std::int16_t{4})});

    rc.sr.SetProperty(SrId::DeviceNumber, Value(std::int16_t{0}));
    EXPECT_EQ(rc.sr.GetProperty(SrId::DeviceNumber), Value(std::int16_t{0}));  // as written
    EXPECT_EQ(rc.sr.GetProperty(SrId::ResultCode), Value(std::int32_t{5}));
    EXPECT_EQ(rc.sr.GetProperty(SrId::ResultCode), Value(std::int32_t{0}));
    EXPECT_EQ(rc.sr.GetProperty(SrId::ResultCode), Value(std::int32_t{0}));  // last repeats
    float gain = 1.0f;
    EXPECT_EQ(rc.sr.GainToCode(gain), Value(std::int16_t{4}));
    rc.sr.Refresh();
    std::int16_t i = 1;
    std::int16_t ch = 14;
    rc.sr.SetChannelListEntry(i, ch);
    std::vector<double> volts(6);
    std::int32_t count = 6;
    std::int16_t buffer = 0;
    rc.sr.BufferToArray(buffer, 0, count, std::span<double>(volts), ConversionKind::Volts, 0.0f,
                        0.0f);
    rc.ldd.SetProperty(LddId::device, Value(std::int16_t{0}));

    // A line holds the control, the kind of call, the dispatch number and then the arguments as
    // type and value. An array shows its type and length, arr dbl[6], not its contents; the i32 5
    // after it is ConversionKind::Volts.
    const std::vector<std::string> expected = {
        "SR set 126 i16 0",
        "SR get 126",
        "SR get 3",
        "SR get 3",
        "SR get 3",
        "SR call 149 sng 1",
        "SR call -550",
        "SR index 163 i16 1 i16 14",
        "SR call 160 i16 0 i32 0 i32 6 arr dbl[6] i32 5 sng 0 sng 0",
        "LDD set 3 i16 0",
    };
    EXPECT_EQ(rc.log.Lines(), expected);
}
