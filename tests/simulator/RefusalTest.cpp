// Requests the board cannot carry out: each gives a non-zero code and a text naming the value
// and the limit, and nothing starts.

#include <functional>
#include <set>

#include "simulator/ResultTable.h"
#include "tests/simulator/SimBoardFixture.h"

namespace SimTest {
namespace {

using VnsrLib::DispatchId;

class Refusals : public SimBoard {
  protected:
    // ASSERT is needed here: after a fatal failure in SetUp gtest skips the test body, which would
    // otherwise compare texts from a board that never came up.
    void SetUp() override { ASSERT_EQ(OpenAndInit(), 0); }
};

// The request as built with this channel/gain list.
std::function<void(Acquisition&)> Listing(std::vector<ListEntry> list) {
    // Captured by value because the returned function outlives the parameter. The assignment
    // replaces the one default entry.
    return [list](Acquisition& a) { a.list = list; };
}

// The cases share one board with no reset between them. That works because WriteAcquisition
// rewrites the properties that `after` overwrites, such as Subsystem, Operation and BufferCount. A
// property newly used in `after` has to be written there too, or its bad value leaks into the
// following cases.
TEST_F(Refusals, AcquisitionsTheBoardCannotRun) {
    struct Case {
        const char* what;
        std::function<void(Acquisition&)> change;        // of the request as built
        std::function<void(VnsrLib::VantrelSR&)> after;  // writes after building it
        std::int32_t code;
        std::string text;
    };
    auto none = [](VnsrLib::VantrelSR&) {};
    auto same = [](Acquisition&) {};
    // Builds an `after` step that overwrites one property, for values an Acquisition cannot
    // express. In "part of a scan" it puts 1,000 into BufferSamples over three channels: 1,000 = 3
    // * 333 + 1 leaves one sample outside the last whole scan.
    auto write = [](DispatchId id, Value v) {
        return [id, v](VnsrLib::VantrelSR& control) { control.SetProperty(id, v); };
    };
    // The rates in the texts come from the period in tics of 100 ns, not from the frequency asked
    // for: 2,000,000 Hz is 5 tics and -1,000 Hz is -10,000 tics.
    const Case cases[] = {
        {"channel 16 single-ended", Listing({{3}, {16}}), none, 305,
         "Channel 16 (list entry 1) is not available in single-ended mode, which has channels 0 "
         "to 15."},
        {"channel 8 differential", Listing({{8, -1.0f, 2}}), none, 305,
         "Channel 8 (list entry 0) is not available in differential mode, which has channels 0 "
         "to 7."},
        {"channel -1", Listing({{-1, -1.0f, 3}}), none, 305,
         "Channel -1 (list entry 0) is not available in pseudo-differential mode, which has "
         "channels 0 to 15."},
        {"input mode 1", Listing({{0}, {1}, {2, 1.0f, 1}}), none, 304,
         "Input mode 1 (list entry 2) is not supported; use 0 (single-ended), 2 (differential) "
         "or 3 (pseudo-differential)."},
        {"gain 3", Listing({{0, 3.0f, 2}}), none, 303,
         "Gain code 8191 (list entry 0) is not available; the board's gain codes are 0 to 7 "
         "(gains -1, -2, -4, -8, 1, 2, 4, 8)."},
        {"2,000,000 samples/s with DMA", [](Acquisition& a) { a.frequency = 2e6f; }, none, 308,
         "2,000,000 samples/s (1 channel at 2,000,000 Hz) exceeds the board's 1,000,000 "
         "samples/s."},
        {"two channels at 600 kHz, quantised",
         [](Acquisition& a) {
             // A period of 1/600,000 s is 16.67 tics and becomes 17, which is 588,235.29 Hz; two
             // channels at that rate make the 1,176,470.59 samples/s of the text.
             a.list = {{0}, {1}};
             a.frequency = 600000.0f;
         },
         none, 308,
         "1,176,470.59 samples/s (2 channels at 588,235.29 Hz) exceeds the board's 1,000,000 "
         "samples/s."},
        {"101 channels on the external clock",
         [](Acquisition& a) {
             // 101 entries at the default 10,000 Hz give 1,010,000 samples/s. The external clock
             // does not lift the limit: WriteAcquisition still writes RatePeriod, and the rate in
             // the text follows from it.
             a.list.assign(101, ListEntry{});
             a.externalClock = true;
         },
         none, 308,
         "1,010,000 samples/s (101 channels at 10,000 Hz) exceeds the board's 1,000,000 "
         "samples/s."},
        {"interrupt above the converter",
         [](Acquisition& a) {
             a.mode = VnsrLib::ModeCode::Interrupt;
             a.frequency = 1.25e6f;
         },
         none, 308,
         "1,250,000 samples/s (1 channel at 1,250,000 Hz) exceeds the board's 1,000,000 "
         "samples/s."},
        {"negative frequency", [](Acquisition& a) { a.frequency = -1000.0f; }, none, 307,
         "A sample period of -10000 tics is not possible; the period must be at least 1 tic (100 "
         "ns)."},
        {"empty list", [](Acquisition& a) { a.list.clear(); }, none, 301,
         "The channel list is empty; an acquisition needs at least 1 channel."},
        {"list beyond the list memory", same, write(SrId::ChannelCount, Value(std::int16_t{300})),
         302, "The channel list has 300 entries; the board holds at most 256."},
        {"no timing event", same, write(SrId::TimingEventKind, Value(std::int16_t{0})), 306,
         "Timing event 0 cannot pace an acquisition; use 8 (internal rate) or 7 (external "
         "clock)."},
        {"no start event", same, write(SrId::StartEventKind, Value(std::int16_t{0})), 309,
         "Start event 0 cannot start an acquisition; use 1 (on command) or 7 (external digital "
         "trigger)."},
        {"trigger polarity 2",
         [](Acquisition& a) {
             // The trigger has to be on, since WriteAcquisition writes TriggerPolarity only then.
             // The 2 stays in that property for the cases that follow, where StartEventKind is
             // back at OnCommand.
             a.trigger = true;
             a.polarity = 2;
         },
         none, 310, "Trigger polarity 2 is not known; use 0 (rising edge) or 1 (falling edge)."},
        {"no stop event", same, write(SrId::StopEventKind, Value(std::int16_t{0})), 311,
         "Stop event 0 cannot end a buffered acquisition; use 5 (buffer full)."},
        {"two buffers", same, write(SrId::BufferCount, Value(std::int16_t{2})), 312,
         "Buffer count 2 is not possible; the board fills exactly 1 buffer per request."},
        {"no buffer", same, write(SrId::BufferSamples, Value(0.0f)), 313,
         "A buffer of 0 samples is not possible; a buffer holds 1 to 16,777,216 samples."},
        {"buffer beyond host memory",
         [](Acquisition& a) {
             // 16 * 1,100,000 is 17,600,000 samples. The low frequency keeps the total at 16,000
             // samples/s, so the rate is no reason for a refusal and the buffer size gets
             // reported.
             a.list.assign(16, ListEntry{});
             a.frequency = 1000.0f;
             a.samples = 1100000;
         },
         none, 313,
         "A buffer of 17,600,000 samples is not possible; a buffer holds 1 to 16,777,216 "
         "samples."},
        {"part of a scan", Listing({{0}, {1}, {2}}), write(SrId::BufferSamples, Value(1000.0f)),
         314, "A buffer of 1,000 samples does not hold whole scans of 3 channels."},
        {"transfer mode 0", [](Acquisition& a) { a.mode = VnsrLib::ModeCode::DeviceLevel; }, none,
         204, "Transfer mode 0 cannot carry a transfer; use 1 (polled), 2 (DMA) or 3 (interrupt)."},
        {"request style 5", same, write(SrId::RequestStyle, Value(std::int16_t{5})), 205,
         "Request style 5 is not known; use 0 (buffered) or -16384 (single value)."},
        {"device 3", [](Acquisition& a) { a.device = 3; }, none, 102,
         "Device 3 is not installed; installed devices: 0."},
        {"buffered analog output", same,
         write(SrId::Subsystem, Value(VnsrLib::SubsystemCode::AnalogOutput)), 206,
         "The analog output takes single values only, not buffered requests."},
        {"buffered digital input", same,
         write(SrId::Subsystem, Value(VnsrLib::SubsystemCode::DigitalInput)), 206,
         "The digital input takes single values only, not buffered requests."},
        {"transfer on the device", same,
         write(SrId::Subsystem, Value(VnsrLib::SubsystemCode::Device)), 203,
         "Subsystem 0 (device) has no transfer to start; transfers run on subsystems 1 to 4."},
        {"transfer on the counter/timer", same,
         write(SrId::Subsystem, Value(VnsrLib::SubsystemCode::CounterTimer)), 203,
         "Subsystem 5 (counter/timer) has no transfer to start; transfers run on subsystems 1 to "
         "4."},
        {"subsystem 9", same, write(SrId::Subsystem, Value(std::int16_t{9})), 202,
         "Subsystem 9 is not known; the board's subsystems are 0 to 5."},
        {"operation 7", same, write(SrId::Operation, Value(std::int16_t{7})), 201,
         "Operation 7 is not known; the driver carries out 0 (start), 1 (stop), 4 (initialise the "
         "device) and 10 (result check)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Acquisition a;
        c.change(a);
        WriteAcquisition(a);
        // Must follow WriteAcquisition, which would overwrite the value again.
        c.after(sr);
        Refresh();
        EXPECT_EQ(ResultCode(), c.code);
        EXPECT_EQ(ResultText(), c.text);
        // Without running the pump, an event queued by a request that had started after all would
        // not be in the log yet.
        pump.RunUntilIdle();
        // Not cleared between cases: the log has to stay empty from SetUp onwards, so one stray
        // event fails the later cases too.
        EXPECT_TRUE(log.events.empty());
    }
}

// Counterpart of the refusals: a value exactly on a limit must be accepted and run to a full
// buffer, which catches a wrong comparison.
TEST_F(Refusals, TheLimitsThemselvesAreAccepted) {
    struct Case {
        const char* what;
        std::function<void(Acquisition&)> change;
    };
    const Case cases[] = {
        {"1,000,000 samples/s", [](Acquisition& a) { a.frequency = 1e6f; }},
        {"channel 15 pseudo-differential", Listing({{15, 8.0f, 3}})},
        {"channel 7 differential", Listing({{7, -8.0f, 2}})},
        {"256 entries",
         [](Acquisition& a) {
             a.list.assign(256, ListEntry{});
             a.frequency = 100.0f;
             a.samples = 2;
         }},
        {"16,777,216 samples",
         [](Acquisition& a) {
             // Two limits are met at once: 16 * 1,048,576 is 16,777,216 samples and 16 * 62,500 Hz
             // is 1,000,000 samples/s. 62,500 Hz is a whole 160 tics, so rounding cannot raise the
             // rate.
             a.list.assign(16, ListEntry{});
             a.frequency = 62500.0f;
             a.samples = 1048576;
         }},
        {"100 channels on the external clock",
         [](Acquisition& a) {
             a.list.assign(100, ListEntry{});
             a.externalClock = true;
             a.samples = 10;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The BufferReady of the case before would otherwise satisfy the check below.
        log.events.clear();
        Acquisition a;
        c.change(a);
        WriteAcquisition(a);
        Refresh();
        EXPECT_EQ(ResultCode(), 0);
        EXPECT_EQ(ResultText(), "OK");
        pump.RunUntilIdle();
        EXPECT_NE(log.Find("BufferReady"), nullptr);
    }
}

// Walks the enumerators by number from 0, so the check is complete only while their values have no
// gaps and OutputValueNotANumber is the last. A result added behind it needs a new upper bound.
TEST(ResultTable, CodesAreDistinctAndOnlySuccessIsZero) {
    std::set<std::int32_t> codes;
    for (int r = 0; r <= static_cast<int>(TrxSim::Result::OutputValueNotANumber); ++r) {
        const auto& e = TrxSim::EntryOf(static_cast<TrxSim::Result>(r));
        EXPECT_EQ(e.code == 0, e.result == TrxSim::Result::Ok) << e.text;
        EXPECT_TRUE(codes.insert(e.code).second) << "code " << e.code << " twice";
        EXPECT_FALSE(e.text.empty());
    }
}

TEST(ResultTable, NumbersInTexts) {
    struct Case {
        double value;
        const char* grouped;
    };
    const Case cases[] = {{0, "0"},
                          {999, "999"},
                          {1000, "1,000"},
                          {-1234567, "-1,234,567"},
                          {30030.03003, "30,030.03"},
                          {2.5, "2.5"},
                          {0.001, "0"},
                          {-0.001, "0"},
                          {1e6, "1,000,000"}};
    for (const Case& c : cases) {
        EXPECT_EQ(TrxSim::GroupedNumber(c.value), c.grouped) << c.value;
    }
}

}  // namespace
}  // namespace SimTest
