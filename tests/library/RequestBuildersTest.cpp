/*
 * Checks the functions that build a request by writing properties to the service request control.
 * The recording controls log each property read, write and method call as a line of text, and a
 * test compares that log with the lines it expects, so the order of the writes is checked as well
 * as their values. Answers queued beforehand stand for what the driver would return. Small
 * builders are tested first, then the two that combine them into a whole request. The error cases
 * also check how far the log got, which shows what had been written when the error was raised.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "library/RequestBuilders.h"
#include "tests/library/ExpectLibraryError.h"
#include "tests/library/WireLines.h"
#include "tests/support/RecordingControl.h"

using namespace VantrelLibrary;
using namespace WireLines;
using VnsrLib::Value;
namespace SrId = VnsrLib::SrId;
namespace LddId = VnsrLib::LddId;
using Lines = std::vector<std::string>;
using TestSupport::RecordingControls;

namespace {

// The resource test lines for subsystem 1 on device `device` of driver TRX5520.
Lines ResourceTest(VnsrLib::DispatchId property, int device = 0) {
    // The device number and the driver name are read back from the service request and handed to
    // the descriptor control, which can then answer for that device. Clearing the name at the end
    // is part of the expected sequence. The answer to the property read decides whether the
    // resource is present.
    return {SrGet(SrId::DeviceNumber), LddSet(LddId::device, I16(device)),
            SrGet(SrId::Req_DLL_name), LddSet(LddId::Req_DLL_name, Str("TRX5520")),
            LddGet(property),          LddSet(LddId::Req_DLL_name, Str(""))};
}

// Joins groups of expected lines into one flat list, the form in which the log is compared.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// Starts with a driver name in place, because the resource tests read it from the service request.
// The log is cleared afterwards so that this preparation does not show up among the lines a
// builder wrote.
struct Controls : RecordingControls {
    Controls() {
        sr.SetProperty(SrId::Req_DLL_name, Str("TRX5520"));
        log.Clear();
    }
};

}  // namespace

TEST(FieldSetters, WriteTheirPropertiesInOrder) {
    struct Case {
        const char* name;
        std::function<void(VnsrLib::VantrelSR&)> build;
        Lines expected;
    };
    // Each case lists everything its setter writes, so an extra write fails as surely as a missing
    // one. For the digital trigger the argument changes TriggerPolarity and nothing else.
    // SetRequestStyle writes 0 for both nonzero arguments tried here, -1 and 1, and -16384 for 0.
    const Case cases[] = {
        {"SetStartOnCommand",
         [](auto& sr) { SetStartOnCommand(sr); },
         {SrSet(SrId::StartEventKind, I16(1))}},
        {"ClearStartEvent",
         [](auto& sr) { ClearStartEvent(sr); },
         {SrSet(SrId::StartEventKind, I16(0))}},
        {"SetStartOnDigitalTrigger 0",
         [](auto& sr) { SetStartOnDigitalTrigger(sr, 0); },
         {SrSet(SrId::StartEventKind, I16(7)), SrSet(SrId::TriggerA, I16(-1)),
          SrSet(SrId::TriggerC, I16(1)), SrSet(SrId::TriggerB, I16(0)),
          SrSet(SrId::TriggerPolarity, I16(0))}},
        {"SetStartOnDigitalTrigger 1",
         [](auto& sr) { SetStartOnDigitalTrigger(sr, 1); },
         {SrSet(SrId::StartEventKind, I16(7)), SrSet(SrId::TriggerA, I16(-1)),
          SrSet(SrId::TriggerC, I16(1)), SrSet(SrId::TriggerB, I16(0)),
          SrSet(SrId::TriggerPolarity, I16(1))}},
        {"SetStopEvent", [](auto& sr) { SetStopEvent(sr); }, {SrSet(SrId::StopEventKind, I16(5))}},
        {"ClearStopEvent",
         [](auto& sr) { ClearStopEvent(sr); },
         {SrSet(SrId::StopEventKind, I16(0))}},
        {"ClearTimingEvent",
         [](auto& sr) { ClearTimingEvent(sr); },
         {SrSet(SrId::TimingEventKind, I16(0))}},
        {"SetExternalClock",
         [](auto& sr) { SetExternalClock(sr); },
         {SrSet(SrId::TimingEventKind, I16(7)), SrSet(SrId::ClockA, I16(-2)),
          SrSet(SrId::ClockC, I16(1)), SrSet(SrId::ClockB, I16(0)), SrSet(SrId::ClockD, I16(0))}},
        {"SetRequestStyle -1",
         [](auto& sr) { SetRequestStyle(sr, -1); },
         {SrSet(SrId::RequestStyle, I16(0))}},
        {"SetRequestStyle 1",
         [](auto& sr) { SetRequestStyle(sr, 1); },
         {SrSet(SrId::RequestStyle, I16(0))}},
        {"SetRequestStyle 0",
         [](auto& sr) { SetRequestStyle(sr, 0); },
         {SrSet(SrId::RequestStyle, I16(-16384))}},
    };
    for (const auto& c : cases) {
        // Fresh controls for each case keep the lines of one setter out of the log of the next.
        RecordingControls rc;
        c.build(rc.sr);
        EXPECT_EQ(rc.log.Lines(), c.expected) << c.name;
    }
}

TEST(SetupBuffers, WritesTheProductAsASingleCountAndNotify) {
    struct Case {
        std::int16_t buffers;
        float samples;
        std::int16_t channels;
        float total;
        int notify;
    };
    // The total is samples times channels; the number of buffers does not enter it, so 2 buffers
    // of 2.5 samples on 3 channels give 7.5, not 15. BufferNotify is 1 for a positive number of
    // buffers and 0 for zero or a negative one, while BufferCount gets the number as it was
    // passed.
    const Case cases[] = {
        {1, 5000.0f, 4, 20000.0f, 1},
        {0, 0.0f, 0, 0.0f, 0},
        {-1, 100.0f, 2, 200.0f, 0},
        {2, 2.5f, 3, 7.5f, 1},
        {1, 16777216.0f, 1, 16777216.0f, 1},
        // 97 x 172961 = 2^24 + 1, which a single cannot hold: rounded once, to even.
        {1, 172961.0f, 97, 16777216.0f, 1},
    };
    for (const auto& c : cases) {
        RecordingControls rc;
        SetupBuffers(rc.sr, c.buffers, c.samples, c.channels);
        EXPECT_EQ(rc.log.Lines(), (Lines{SrSet(SrId::BufferSamples, Sng(c.total)),
                                         SrSet(SrId::BufferCount, I16(c.buffers)),
                                         SrSet(SrId::BufferNotify, I16(c.notify))}));
    }
}

TEST(SelectRequest, ChoosesTheModeWithTheTestsEachChoiceMakes) {
    // A resource property of 0 or more would be an index, and the cases use 0 for present and -1
    // for absent.
    const Value present = I32(0);
    const Value absent = I32(-1);
    struct Case {
        std::int16_t choice;
        Value dma;
        Value irq;
        Lines tests;
        int mode;
    };
    // Device 3 rather than 0 shows that the resource tests use the device number just written to
    // the service request.
    const Lines dma = ResourceTest(LddId::DmaResource[1], 3);
    const Lines irq = ResourceTest(LddId::InterruptResource[1], 3);
    // Choice 0 takes mode 1 without asking. Choice 2 asks for DMA and takes mode 2 if it is there;
    // if not, it asks for the interrupt too but ends at mode 1 even when that is present. Choice 1
    // asks for both, and the interrupt alone decides between mode 3 and mode 1. The other values
    // tried, 3 and -1, ask for both and still end at mode 1.
    const Case cases[] = {
        {0, present, present, {}, 1},
        {2, present, absent, dma, 2},
        {2, absent, present, Concat({dma, irq}), 1},
        {1, present, present, Concat({dma, irq}), 3},
        {1, absent, present, Concat({dma, irq}), 3},
        {1, present, absent, Concat({dma, irq}), 1},
        {3, present, present, Concat({dma, irq}), 1},
        {-1, present, present, Concat({dma, irq}), 1},
    };
    for (const auto& c : cases) {
        Controls rc;
        // Both answers are set in every case, so it is the log, not a lack of answers, that shows
        // which resource was asked for.
        rc.ldd.Reads().Answer(LddId::DmaResource[1], {c.dma});
        rc.ldd.Reads().Answer(LddId::InterruptResource[1], {c.irq});
        SelectRequest(rc.sr, rc.ldd, 3, 1, c.choice);
        // DeviceNumber and Subsystem have to come before the tests, which read the device number
        // back. The mode follows them because it depends on their answers.
        EXPECT_EQ(rc.log.Lines(),
                  Concat({{SrSet(SrId::DeviceNumber, I16(3)), SrSet(SrId::Subsystem, I16(1))},
                          c.tests,
                          {SrSet(SrId::Mode, I16(c.mode)), SrSet(SrId::Operation, I16(0))}}))
            << "choice " << c.choice;
    }
}

TEST(AddTimingEventDefault, PassesTheSingleNearestToThePeriodToSecondsToTics) {
    struct Case {
        float frequency;
        float period;
    };
    // The period is 1 / frequency rounded to a single: 3 gives 0.33333334. Infinity gives a period
    // of 0 and is not treated as an error, unlike a frequency of 0.
    const Case cases[] = {
        {1000.0f, 1.0f / 1000.0f},
        {-1000.0f, -1.0f / 1000.0f},  // a negative frequency goes through unchanged
        {3.0f, 0.33333334f},
        {std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& c : cases) {
        RecordingControls rc;
        // The same answer for every frequency shows that RatePeriod takes what SecondsToTics
        // returns and is not computed from the period here.
        rc.sr.Results().Answer(SrId::SecondsToTics, {I32(10000)});
        AddTimingEventDefault(rc.sr, c.frequency);
        EXPECT_EQ(rc.log.Lines(),
                  (Lines{SrSet(SrId::TimingEventKind, I16(8)), SrSet(SrId::RateA, I16(253)),
                         SrSet(SrId::RateB, I16(0)), SrSet(SrId::RateC, I16(0)),
                         SrSet(SrId::RateD, I16(1)), SrSecondsToTics(c.period),
                         SrSet(SrId::RatePeriod, I32(10000))}))
            << c.frequency;
    }
    // The logged text of 1/1000 is the shortest that reads back as that single.
    EXPECT_EQ(SrSecondsToTics(1.0f / 1000.0f), "SR call 151 i16 253 sng 0.001");
}

TEST(AddTimingEventDefault, FrequencyOutsideTheLimitsEndsAfterTheRateSettings) {
    struct Case {
        float frequency;
        Value tics;
        std::int32_t code;
        std::size_t linesBeforeError;
        const char* detail;
    };
    // The five rate settings are written before the frequency is checked, so even a bad frequency
    // leaves them in the control. Five lines mean the error came before SecondsToTics, six that it
    // came from its result. For 1e-40 the period would be 1e40, beyond the largest single of about
    // 3.4e38. The text "10000" is refused for its type, although its digits would fit.
    const Case cases[] = {
        {0.0f, I32(1), 0, 5, "Check the Frequency Argument!"},
        {-0.0f, I32(1), 0, 5, "Check the Frequency Argument!"},
        // 1 / frequency does not fit a single.
        {1e-40f, I32(1), 3, 5, "Check the Frequency Argument!"},
        {std::numeric_limits<float>::quiet_NaN(), I32(1), 3, 5, "Check the Frequency Argument!"},
        // SecondsToTics's result does not fit 32 bits: RatePeriod is not written.
        {1e-9f, Dbl(1e16), 3, 6, "SecondsToTics result does not fit a 32-bit integer!"},
        {1000.0f, Str("10000"), 3, 6, "SecondsToTics result does not fit a 32-bit integer!"},
    };
    const Lines rate = {SrSet(SrId::TimingEventKind, I16(8)), SrSet(SrId::RateA, I16(253)),
                        SrSet(SrId::RateB, I16(0)), SrSet(SrId::RateC, I16(0)),
                        SrSet(SrId::RateD, I16(1))};
    for (const auto& c : cases) {
        RecordingControls rc;
        rc.sr.Results().Answer(SrId::SecondsToTics, {c.tics});
        const LibraryError e =
            ExpectLibraryError([&] { AddTimingEventDefault(rc.sr, c.frequency); });
        EXPECT_EQ(e.Number(), 65000 + c.code) << c.frequency;
        EXPECT_EQ(e.Description(),
                  LibraryErrorDescription("AddTimingEventDefault", c.code, c.detail));
        // This must stop the test on a mismatch: std::equal below reads as many log lines as rate
        // has and would run past the end of a shorter log.
        ASSERT_EQ(rc.log.Lines().size(), c.linesBeforeError) << c.frequency;
        EXPECT_TRUE(std::equal(rate.begin(), rate.end(), rc.log.Lines().begin()));
    }
}

TEST(GainCodeWord, InputModeLandsAboveTheGainCode) {
    struct Case {
        std::int16_t mode;
        std::int16_t gainCode;
        int word;
    };
    // The word is gain code + mode x 8192 as a signed 16-bit number. Mode 1 with code 7 gives
    // 8199, which is 0x2007. Mode 3 with 8191 gives 32767 and mode -4 with 0 gives -32768, the two
    // ends of the range. It is a sum, not a joining of bits: mode 3 with code -1 gives 24576 - 1 =
    // 24575.
    const Case cases[] = {
        {2, 5, 5 + 2 * 8192}, {3, 0, 3 * 8192}, {0, 5, 5},       {1, 7, 0x2007},
        {0, -1, -1},          {3, 8191, 32767}, {-4, 0, -32768}, {3, -1, 24575},
    };
    for (const auto& c : cases) {
        // One channel...
        RecordingControls one;
        one.sr.Results().Answer(SrId::GainToCode, {I16(c.gainCode)});
        // A single channel is written as a range whose start and stop are the same, here 4.
        SetupSingleChannel(one.sr, 4, 1, -2.0f, c.mode);
        EXPECT_EQ(one.log.Lines(),
                  (Lines{SrSet(SrId::ChannelListKind, I16(0)), SrSet(SrId::ChannelCount, I16(1)),
                         SrSet(SrId::StartChannel, I16(4)), SrSet(SrId::StopChannel, I16(4)),
                         SrGainToCode(-2.0f), SrSet(SrId::StartGainCode, I16(c.word))}))
            << c.mode << ' ' << c.gainCode;
        // ...and a list entry get the same word.
        RecordingControls list;
        list.sr.Results().Answer(SrId::GainToCode, {I16(c.gainCode)});
        std::vector<std::int16_t> channels{4};
        const std::vector<float> gains{-2.0f};
        const std::vector<std::int16_t> modes{c.mode};
        SetupChannelGainList(list.sr, 2, 1, channels, gains, modes);
        // The last line is enough here, since the gain code entry is the final write of a
        // one-entry list.
        EXPECT_EQ(list.log.Lines().back(), SrGainCodeEntry(0, c.word));
    }
}

TEST(GainCodeWord, OutsideSixteenBitsEndsBeforeTheWordIsWritten) {
    struct Case {
        std::int16_t mode;
        Value gainCode;
        const char* detail;
    };
    // The first case misses by one: 3 x 8192 + 8192 = 32768. Mode 4 with code -1 would add up to
    // 32767 and fit, but 4 x 8192 alone is already too large and ends it. The last two cases fail
    // on the result of GainToCode, by size and by type, and therefore carry the other detail text.
    const Case cases[] = {
        {3, I16(8192), "Check the Gain and Input Mode Arguments!"},
        {4, I16(0), "Check the Gain and Input Mode Arguments!"},
        {4, I16(-1), "Check the Gain and Input Mode Arguments!"},  // 4 x 8192 overflows first
        {-5, I16(0), "Check the Gain and Input Mode Arguments!"},
        {0, I32(40000), "GainToCode result does not fit a 16-bit integer!"},
        {0, Str("5"), "GainToCode result does not fit a 16-bit integer!"},
    };
    for (const auto& c : cases) {
        RecordingControls rc;
        rc.sr.Results().Answer(SrId::GainToCode, {c.gainCode});
        const LibraryError e =
            ExpectLibraryError([&] { SetupSingleChannel(rc.sr, 0, 2, 1.0f, c.mode); });
        EXPECT_EQ(e.Description(), LibraryErrorDescription("SetupSingleChannel", 3, c.detail));
        // The call to GainToCode being the last line proves that no gain code was written after
        // it. The writes before it have already been made.
        EXPECT_EQ(rc.log.Lines().back(), SrGainToCode(1.0f));

        RecordingControls list;
        list.sr.Results().Answer(SrId::GainToCode, {c.gainCode});
        std::vector<std::int16_t> channels{0};
        const std::vector<float> gains{1.0f};
        const std::vector<std::int16_t> modes{c.mode};
        const LibraryError le = ExpectLibraryError(
            [&] { SetupChannelGainList(list.sr, 1, 1, channels, gains, modes); });
        // The same bad input gives the same detail from both builders, but the error names the
        // routine that was called.
        EXPECT_EQ(le.Description(), LibraryErrorDescription("SetupChannelGainList", 3, c.detail));
        EXPECT_EQ(list.log.Lines().back(), SrGainToCode(1.0f));
    }
}

TEST(ChannelLists, OtherSubsystemsWriteGainCodeZeroWithoutGainToCode) {
    // The tests above see GainToCode called for subsystems 1 and 2; for these four neither the
    // gain nor the input mode may reach the control. Mode 3 would otherwise make the word 3 x 8192
    // = 24576 instead of 0.
    for (std::int16_t subsystem : std::vector<std::int16_t>{0, 3, 4, 5}) {
        RecordingControls one;
        // The queued 5 must stay unused: it would appear in StartGainCode if the builder asked for
        // it.
        one.sr.Results().Answer(SrId::GainToCode, {I16(5)});
        SetupSingleChannel(one.sr, 2, subsystem, -1.0f, 3);
        EXPECT_EQ(one.log.Lines(),
                  (Lines{SrSet(SrId::ChannelListKind, I16(0)), SrSet(SrId::ChannelCount, I16(1)),
                         SrSet(SrId::StartChannel, I16(2)), SrSet(SrId::StopChannel, I16(2)),
                         SrSet(SrId::StartGainCode, I16(0))}));

        RecordingControls list;
        std::vector<std::int16_t> channels{1, 2};
        const std::vector<float> gains{-1.0f, 1.0f};
        const std::vector<std::int16_t> modes{3, 3};
        SetupChannelGainList(list.sr, subsystem, 2, channels, gains, modes);
        // A list writes zeros to the start and stop fields and then a channel and a gain code per
        // entry, so the header does not depend on the contents of the list.
        EXPECT_EQ(list.log.Lines(),
                  (Lines{SrSet(SrId::ChannelListKind, I16(0)), SrSet(SrId::ChannelCount, I16(2)),
                         SrSet(SrId::StartChannel, I16(0)), SrSet(SrId::StopChannel, I16(0)),
                         SrSet(SrId::StartGainCode, I16(0)), SrSet(SrId::StopGainCode, I16(0)),
                         SrChannelEntry(0, 1), SrGainCodeEntry(0, 0), SrChannelEntry(1, 2),
                         SrGainCodeEntry(1, 0)}));
    }
}

TEST(ChannelLists, CountZeroOrLessWritesTheHeaderOnly) {
    // The count is written as given, even when negative, and the loop over the entries does not
    // run. That is why empty lists are accepted here.
    for (std::int16_t count : std::vector<std::int16_t>{0, -1, -32768}) {
        RecordingControls rc;
        SetupChannelGainList(rc.sr, 1, count, {}, {}, {});
        EXPECT_EQ(
            rc.log.Lines(),
            (Lines{SrSet(SrId::ChannelListKind, I16(0)), SrSet(SrId::ChannelCount, I16(count)),
                   SrSet(SrId::StartChannel, I16(0)), SrSet(SrId::StopChannel, I16(0)),
                   SrSet(SrId::StartGainCode, I16(0)), SrSet(SrId::StopGainCode, I16(0))}));
    }
}

TEST(ChannelLists, ListsShorterThanTheCountEndBeforeAnyWrite) {
    std::vector<std::int16_t> two{0, 1};
    std::vector<std::int16_t> one{0};
    const std::vector<float> gains2{1.0f, 1.0f};
    const std::vector<float> gains1{1.0f};
    const std::vector<std::int16_t> modes2{0, 0};
    const std::vector<std::int16_t> modes1{0};
    // The spans are views, so the vectors above must stay alive and unchanged in size while the
    // cases are used.
    struct Case {
        std::span<std::int16_t> channels;
        std::span<const float> gains;
        std::span<const std::int16_t> modes;
    };
    // The count is 2 in each case and a different list is one element short, so each of the three
    // lengths must be checked.
    const Case cases[] = {{one, gains2, modes2}, {two, gains1, modes2}, {two, gains2, modes1}};
    for (const auto& c : cases) {
        RecordingControls rc;
        const LibraryError e = ExpectLibraryError(
            [&] { SetupChannelGainList(rc.sr, 1, 2, c.channels, c.gains, c.modes); });
        EXPECT_EQ(e.Description(), LibraryErrorDescription("SetupChannelGainList", 3,
                                                           "Check the Channel Count Argument!"));
        // The lengths are checked before the header is written, so this error leaves the control
        // as it was, unlike the gain code errors above.
        EXPECT_TRUE(rc.log.Lines().empty());
    }
}

TEST(ChannelLists, ChannelNumberReachesTheDriverAsTheListElementItself) {
    // A driver that keeps the addresses it is handed, and writes to the index it gets.
    class WritingSR final : public VnsrLib::VantrelSR {
      public:
        // Holds addresses and not values, because the values would be equal even if the builder
        // passed a copy of the channel.
        std::vector<const std::int16_t*> seen;
        void SetProperty(VnsrLib::DispatchId, const Value&) override {}
        Value GetProperty(VnsrLib::DispatchId) override { return {}; }
        void Refresh() override {}
        Value GainToCode(float&) override { return I16(0); }
        Value SecondsToTics(std::int16_t, float) override { return I32(0); }
        Value BufferToArray(std::int16_t&, std::int32_t, std::int32_t&, VnsrLib::BufferArray,
                            std::int32_t, float, float) override {
            return I32(0);
        }
        void SetChannelListEntry(std::int16_t& index, std::int16_t& channel) override {
            seen.push_back(&channel);
            // The index comes by reference as well, so the builder has to hand over a copy of its
            // counter. With the counter itself, 99 would end the loop after the first channel.
            index = 99;  // must not move the builder's loop
        }
        // Changed in the other direction, to a negative index, which would send a shared counter
        // back before the start of the list.
        void SetGainCodeListEntry(std::int16_t& index, std::int16_t) override { index = -5; }
        void SetEventSink(VnsrLib::VantrelSREvents*) override {}
    };
    WritingSR sr;
    std::vector<std::int16_t> channels{7, 8, 9};
    const std::vector<float> gains{1.0f, 1.0f, 1.0f};
    const std::vector<std::int16_t> modes{0, 0, 0};
    SetupChannelGainList(sr, 1, 3, channels, gains, modes);
    // Stops the test if the number of entries is wrong, since the loop below indexes three of
    // them.
    ASSERT_EQ(sr.seen.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The address must be that of the element in the caller's vector, which is also why the
        // channels are passed as a list that can be written to while gains and modes are const.
        EXPECT_EQ(sr.seen[i], &channels[i]);
    }
}

TEST(SetupBufferedInput, WritesTheWholeRequestInOrder) {
    Controls rc;
    rc.ldd.Reads().Answer(LddId::DmaResource[1], {I32(0)});  // DMA present
    rc.sr.Results().Answer(SrId::SecondsToTics, {I32(10000)});
    // The answers are used in order: 0 for the first gain, -1, and 5 for the second, 2.
    rc.sr.Results().Answer(SrId::GainToCode, {I16(0), I16(5)});
    std::vector<std::int16_t> channels{3, 5};
    const std::vector<float> gains{-1.0f, 2.0f};
    const std::vector<std::int16_t> modes{0, 2};
    // After the frequency come 5000 samples, 2 channels, 1 buffer and transfer choice 2. That
    // choice with DMA present explains the single resource test and Mode 2 in the log.
    // BufferSamples becomes 5000 x 2 = 10000, and the second gain word 5 + 2 x 8192 = 16389.
    SetupBufferedInput(rc.sr, rc.ldd, 0, 1, channels, gains, 1000.0f, 5000.0f, 2, 1, 2, modes);
    // The parts appear in the order transfer mode, clock, start and stop events, channel list,
    // buffers and request style. A change in any of the small builders shows up here as well as in
    // its own test.
    EXPECT_EQ(rc.log.Lines(),
              Concat({{SrSet(SrId::DeviceNumber, I16(0)), SrSet(SrId::Subsystem, I16(1))},
                      ResourceTest(LddId::DmaResource[1]),
                      {
                          SrSet(SrId::Mode, I16(2)),
                          SrSet(SrId::Operation, I16(0)),
                          SrSet(SrId::TimingEventKind, I16(8)),
                          SrSet(SrId::RateA, I16(253)),
                          SrSet(SrId::RateB, I16(0)),
                          SrSet(SrId::RateC, I16(0)),
                          SrSet(SrId::RateD, I16(1)),
                          SrSecondsToTics(0.001f),
                          SrSet(SrId::RatePeriod, I32(10000)),
                          SrSet(SrId::StartEventKind, I16(1)),
                          SrSet(SrId::StopEventKind, I16(5)),
                          SrSet(SrId::ChannelListKind, I16(0)),
                          SrSet(SrId::ChannelCount, I16(2)),
                          SrSet(SrId::StartChannel, I16(0)),
                          SrSet(SrId::StopChannel, I16(0)),
                          SrSet(SrId::StartGainCode, I16(0)),
                          SrSet(SrId::StopGainCode, I16(0)),
                          SrChannelEntry(0, 3),
                          SrGainToCode(-1.0f),
                          SrGainCodeEntry(0, 0),
                          SrChannelEntry(1, 5),
                          SrGainToCode(2.0f),
                          SrGainCodeEntry(1, 5 + 2 * 8192),
                          SrSet(SrId::BufferSamples, Sng(10000.0f)),
                          SrSet(SrId::BufferCount, I16(1)),
                          SrSet(SrId::BufferNotify, I16(1)),
                          SrSet(SrId::RequestStyle, I16(0)),
                      }}));
}

TEST(SetupSingleValue, WritesTheOneValueRequest) {
    struct Case {
        const char* name;
        std::int16_t subsystem;
        std::int16_t channel;
        float gain;
        Lines gainCode;  // GainToCode call and StartGainCode
    };
    // Only the analog output asks GainToCode, and the answer 1 becomes its gain code. The digital
    // subsystems write 0 without a call, although the same answer is queued for them.
    const Case cases[] = {
        {"analog output", 2, 1, -2.0f, {SrGainToCode(-2.0f), SrSet(SrId::StartGainCode, I16(1))}},
        {"digital input", 3, 2, -1.0f, {SrSet(SrId::StartGainCode, I16(0))}},
        {"digital output", 4, 4, -1.0f, {SrSet(SrId::StartGainCode, I16(0))}},
    };
    for (const auto& c : cases) {
        Controls rc;
        rc.sr.Results().Answer(SrId::GainToCode, {I16(1)});
        // Transfer choice 0 selects Mode 1 directly, so the expected lines hold no resource test.
        const std::int16_t transfer = 0;
        const std::int16_t mode = 0;
        SetupSingleValue(rc.sr, rc.ldd, 0, c.subsystem, c.channel, c.gain, transfer, mode);
        // A single value needs no clock, events or buffers, so those fields are set to 0 and not
        // left out: values from an earlier buffered request on the same control would otherwise
        // remain. RequestStyle is -16384 here, where a buffered request has 0.
        EXPECT_EQ(
            rc.log.Lines(),
            Concat({{SrSet(SrId::DeviceNumber, I16(0)), SrSet(SrId::Subsystem, I16(c.subsystem)),
                     SrSet(SrId::Mode, I16(1)), SrSet(SrId::Operation, I16(0)),
                     SrSet(SrId::TimingEventKind, I16(0)), SrSet(SrId::StartEventKind, I16(0)),
                     SrSet(SrId::StopEventKind, I16(0)), SrSet(SrId::ChannelListKind, I16(0)),
                     SrSet(SrId::ChannelCount, I16(1)), SrSet(SrId::StartChannel, I16(c.channel)),
                     SrSet(SrId::StopChannel, I16(c.channel))},
                    c.gainCode,
                    {SrSet(SrId::BufferSamples, Sng(0.0f)), SrSet(SrId::BufferCount, I16(0)),
                     SrSet(SrId::BufferNotify, I16(0)), SrSet(SrId::RequestStyle, I16(-16384))}}))
            << c.name;
    }
}
