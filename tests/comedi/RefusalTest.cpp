// Every refusal of the Comedi backend: a non-zero result code and a text that names the value
// and the reason. Nothing is changed to fit.
#include <cerrno>
#include <functional>

#include "tests/comedi/ComediFixture.h"

using namespace ComediTest;
using ComediFake::FakeBoardSetup;
namespace SF = ComediBackend::SubdeviceFlag;

namespace {

// One row of the refusal table. The board is a factory instead of a finished setup, so the loop
// builds it when the row's turn comes, and the text is compared in full, so a changed word or
// number format in the backend fails the row.
struct Case {
    const char* name;
    std::function<FakeBoardSetup()> board;
    std::function<void(ComediFixture&)> act;  // builds and executes the request
    const char* text;
};

// Passed by name in the table, where it converts to the factory type. The expected texts rest on
// this setup: analog input channels 0 to 7, outputs 0 to 7, the ranges +/-10 V and +/-5 V, and no
// TRIG_EXT for start or scan begin.
FakeBoardSetup PlainBoard() {
    return ComediFake::ComediTestSetup();
}

// Adds the digital subdevices to the plain board, so the analog limits stay the same. The rows
// rely on the ports this gives: output ports 0 to 4, where port 0 has 8 lines and takes 0 to 255.
FakeBoardSetup DigitalBoard() {
    return ComediFake::WithDigitalSubdevices(PlainBoard());
}

// The plain board, or the one with digital subdevices, with something changed.
std::function<FakeBoardSetup()> BoardWith(std::function<void(FakeBoardSetup&)> change) {
    // The change is captured by copy because the returned factory runs in the loop, long after the
    // parameter has gone. For the falling edge row the changed board drops one bit of the start
    // argument: 3221225472 is bits 31 and 30 together, and 1073741824 is bit 30 alone.
    return [change] {
        // A new setup is made at each call, so a change made for one row cannot leak into another.
        FakeBoardSetup s = PlainBoard();
        change(s);
        return s;
    };
}
// Needed beside BoardWith because a failing digital read or line direction can only be reached on
// a board that has digital ports; on the plain board the request would be refused for the absent
// subdevice instead.
std::function<FakeBoardSetup()> DigitalBoardWith(std::function<void(FakeBoardSetup&)> change) {
    return [change] {
        FakeBoardSetup s = DigitalBoard();
        change(s);
        return s;
    };
}

// The request is copied into the closure, since the temporaries in the table are destroyed before
// the loop calls act.
std::function<void(ComediFixture&)> Acquires(Acquisition a) {
    return [a](ComediFixture& f) { f.Acquire(a); };
}

// Acquire's request with something changed.
std::function<void(ComediFixture&)> AcquiresChanged(std::function<void(Acquisition&)> change) {
    // Starts from the default request, one entry on channel 0 with gain -1 at 100000 scans/s, and
    // lets the row alter single fields before the builders run. Example: a frequency of 300000 is
    // a period of 3333.3 ns, which becomes 33 tics of 100 ns, or 3300 ns (303030.30303 scans/s).
    // The board's nearest period is 3000 ns, about 9 % away, so the request is refused.
    return [change](ComediFixture& f) {
        Acquisition a;
        change(a);
        f.Acquire(a);
    };
}

// A single value as the tool windows write it.
std::function<void(ComediFixture&)> SingleValue(std::int16_t subsystem, std::int16_t channel,
                                                float gain,
                                                std::optional<double> value = std::nullopt) {
    // Reads leave the value empty and writes give one. The limits apply to the rounded code: -0.6
    // rounds to -1 and is refused, while -0.4 would round to 0 and pass, which is why the row does
    // not use a smaller fraction. Digital values are not rounded, so 2.5 is refused although it
    // lies between 0 and 255.
    return [=](ComediFixture& f) { f.SingleValue(subsystem, channel, gain, value); };
}

// Replaces the default one-entry list and keeps the default rate and sample count. The sign of the
// gain picks the kind of range and its size divides 10 V: gain -4 needs -2.5 to +2.5 V, gain 1
// needs 0 to 10 V, and gain 0 selects nothing.
Acquisition Entries(std::vector<Entry> list) {
    Acquisition a;
    a.list = std::move(list);
    return a;
}

// The request as Acquire builds it, then one property written over.
std::function<void(ComediFixture&)> AcquiresWith(VnsrLib::DispatchId id, Value v) {
    // Reaches values that Acquisition has no field for. Two rows sit just past a limit: 42949673
    // tics are 4294967300 ns, more than 32 unsigned bits hold (4294967295), while 42949672 tics
    // still fit; and 16777218 is the first float after 16777216, because 16777217 has no exact
    // single-precision value and could not be tested.
    return [id, v](ComediFixture& f) {
        f.Build(Acquisition{});
        // Written after Build, since the builders set the request's properties themselves and
        // would replace an earlier value.
        f.SR().SetProperty(id, v);
        // Refresh is what executes the request; up to here only properties have changed.
        f.Refresh();
    };
}

// A fixture that can be created as a local variable. GoogleTest leaves TestBody pure virtual, so
// the empty override is what makes the class concrete. Objects made this way are not run by the
// framework, so SetUp and TearDown are not called on them, and a test has to call Make and Open
// itself.
class RefusalTest : public ComediFixture {
  protected:
    void TestBody() override {}
};

}  // namespace

// Runs all rows of the table through the same steps: make the board, open the driver, act, then
// compare code and text. A new refusal that can happen after a successful opening needs only a new
// row; those that happen during the opening have their own tests below.
TEST(ComediRefusals, EveryRefusalHasACodeAndATextNamingTheValueAndTheReason) {
    // The rows are grouped by what is refused: list entries, timing and triggers, request codes,
    // single values, failing calls and devices. Where a list has several entries, the wrong one is
    // placed second in some rows, so that the text must name entry 1 and not simply the first.
    const Case cases[] = {
        {"input mode 1", PlainBoard, Acquires(Entries({{0, -1.0f, 1}})),
         "Input mode 1 (list entry 0) is not supported; use 0 (ground reference), 2 "
         "(differential) or 3 (common reference)."},
        {"differential reference", PlainBoard, Acquires(Entries({{0, -1.0f, 2}})),
         "Input mode 2 (list entry 0) needs the differential reference, which device 0 "
         "(comedi_test) does not offer on its analog input."},
        {"common reference", PlainBoard, Acquires(Entries({{0, -1.0f, 0}, {2, -1.0f, 3}})),
         "Input mode 3 (list entry 1) needs the common reference, which device 0 (comedi_test) "
         "does not offer on its analog input."},
        {"channel beyond the board", PlainBoard, Acquires(Entries({{8, -1.0f, 0}})),
         "Channel 8 (list entry 0) is not on device 0 (comedi_test), whose analog input has "
         "channels 0 to 7."},
        {"negative channel", PlainBoard, Acquires(Entries({{-1, -1.0f, 0}})),
         "Channel -1 (list entry 0) is not on device 0 (comedi_test), whose analog input has "
         "channels 0 to 7."},
        {"no such bipolar range", PlainBoard, Acquires(Entries({{1, -4.0f, 0}})),
         "Gain -4 (list entry 0) needs the range -2.5 to +2.5 V, which device 0 (comedi_test) "
         "lacks on channel 1; its ranges there are -10 to +10 V, -5 to +5 V."},
        {"no unipolar range", PlainBoard, Acquires(Entries({{1, 1.0f, 0}})),
         "Gain 1 (list entry 0) needs the range 0 to 10 V, which device 0 (comedi_test) lacks on "
         "channel 1; its ranges there are -10 to +10 V, -5 to +5 V."},
        {"gain 3", PlainBoard, Acquires(Entries({{0, -3.0f, 0}})),
         "Gain -3 (list entry 0) needs the range -3.333333 to +3.333333 V, which device 0 "
         "(comedi_test) lacks on channel 0; its ranges there are -10 to +10 V, -5 to +5 V."},
        {"gain 0", PlainBoard, Acquires(Entries({{0, -1.0f, 0}, {1, 0.0f, 2}})),
         "The gain (list entry 1) selects no range: a gain must be a number other than 0."},
        {"zero correction",
         PlainBoard,
         AcquiresChanged([](Acquisition& a) { a.zeroCorrection = true; }),
         "Zero correction is not available on a Comedi board, which reports no zero offsets; "
         "turn NulBase off."},
        {"external trigger", PlainBoard,
         AcquiresChanged([](Acquisition& a) { a.triggerPolarity = 0; }),
         "Device 0 (comedi_test) has no external digital trigger: its analog input does not take "
         "TRIG_EXT as the start source."},
        {"external clock", PlainBoard,
         AcquiresChanged([](Acquisition& a) { a.externalClock = true; }),
         "Device 0 (comedi_test) has no external pacer clock: its analog input does not take "
         "TRIG_EXT as the scan begin source."},
        {"faster than the board", PlainBoard,
         AcquiresChanged([](Acquisition& a) { a.frequency = 2000000.0f; }),
         "A scan period of 500 ns (2000000 scans/s) is outside what device 0 (comedi_test) can "
         "time with 1 channel per scan; the nearest it takes is 1000 ns (1000000 scans/s)."},
        {"timer rounding beyond 1 %", PlainBoard,
         AcquiresChanged([](Acquisition& a) { a.frequency = 300000.0f; }),
         "A scan period of 3300 ns (303030.30303 scans/s) is outside what device 0 (comedi_test) "
         "can time with 1 channel per scan; the nearest it takes is 3000 ns (333333.333333 "
         "scans/s)."},
        {"longer list than the board scans", PlainBoard,
         [](ComediFixture& f) {
             // Seventeen identical entries, so neither mixed ranges nor mixed references can be
             // the cause; only the length of the list is left to object to.
             Acquisition a = Entries(std::vector<Entry>(17, Entry{}));
             // Keeps the rate out of the question. At 1000 scans/s each of the 17 channels has
             // about 58800 ns, while the default 100000 scans/s would leave only 588 ns per
             // channel.
             a.frequency = 1000.0f;
             f.Acquire(a);
         },
         "comedi_get_cmd_generic_timed failed on device 0 (comedi_test): Invalid argument."},
        {"mixed ranges on a board with one range per list",
         BoardWith([](FakeBoardSetup& s) { s.oneRangePerList = true; }),
         Acquires(Entries({{0, -1.0f, 0}, {1, -2.0f, 0}})),
         "Device 0 (comedi_test) cannot scan this channel list (channel 0 range 0 aref 0, "
         "channel 1 range 1 aref 0); some boards need one range or one reference for every "
         "entry, or channels in order."},
        {"generic timed command fails",
         BoardWith([](FakeBoardSetup& s) { s.failGenericTimed = true; }),
         Acquires(Acquisition{}),
         "comedi_get_cmd_generic_timed failed on device 0 (comedi_test): Input/output error."},
        {"analog input without commands",
         BoardWith([](FakeBoardSetup& s) { s.subdevices[0].flags &= ~SF::CmdRead; }),
         Acquires(Acquisition{}),
         "Device 0 (comedi_test) cannot acquire a buffered block: its analog input takes no "
         "commands."},
        {"busy", PlainBoard,
         [](ComediFixture& f) {
             // This first request is accepted. The pump is not run afterwards, so the acquisition
             // is still going when the next line executes.
             f.Acquire(Acquisition{});
             // Executes the same properties a second time without rebuilding them, so nothing but
             // the running acquisition can be the reason for the refusal.
             f.Refresh();
         },
         "The analog input is busy with a running acquisition; stop it before starting another."},
        {"timing event 0", PlainBoard, AcquiresWith(SrId::TimingEventKind, Value(std::int16_t{0})),
         "Timing event 0 cannot pace an acquisition; use 8 (internal rate) or 7 (external "
         "clock)."},
        {"no period", PlainBoard, AcquiresWith(SrId::RatePeriod, Value(std::int32_t{-1})),
         "A scan period of -1 tics is not possible; a Comedi command times 1 to 42949672 tics of "
         "100 ns (SecondsToTics gives -1 for a period it cannot time)."},
        {"period beyond a command's nanoseconds", PlainBoard,
         AcquiresWith(SrId::RatePeriod, Value(std::int32_t{42949673})),
         "A scan period of 42949673 tics is not possible; a Comedi command times 1 to 42949672 "
         "tics of 100 ns (SecondsToTics gives -1 for a period it cannot time)."},
        {"start event 0", PlainBoard, AcquiresWith(SrId::StartEventKind, Value(std::int16_t{0})),
         "Start event 0 cannot start an acquisition; use 1 (on command) or 7 (external digital "
         "trigger)."},
        {"trigger polarity 2", PlainBoard,
         [](ComediFixture& f) {
             f.Build(Acquisition{});
             // The plain board has no external trigger at all, yet the expected text is about the
             // polarity. The row therefore also pins the order of the checks: an unknown polarity
             // is reported before the board's start sources are looked at.
             VantrelLibrary::SetStartOnDigitalTrigger(f.SR(), 2);
             f.Refresh();
         },
         "Trigger polarity 2 is not known; use 0 (rising edge) or 1 (falling edge)."},
        {"stop event 0", PlainBoard, AcquiresWith(SrId::StopEventKind, Value(std::int16_t{0})),
         "Stop event 0 cannot end a buffered acquisition; use 5 (buffer full)."},
        {"two buffers", PlainBoard, AcquiresWith(SrId::BufferCount, Value(std::int16_t{2})),
         "Buffer count 2 is not possible; the backend fills exactly 1 buffer per request."},
        {"empty buffer", PlainBoard, AcquiresWith(SrId::BufferSamples, Value(0.0f)),
         "A buffer of 0 samples is not possible; a buffer holds 1 to 16777216 samples."},
        {"buffer beyond a single's exact range", PlainBoard,
         AcquiresWith(SrId::BufferSamples, Value(16777218.0f)),
         "A buffer of 16777218 samples is not possible; a buffer holds 1 to 16777216 samples."},
        {"buffer of part scans", PlainBoard,
         [](ComediFixture& f) {
             // Two channels are needed here, because with a single channel any whole number of
             // samples would be whole scans.
             f.Build(Entries({{0, -1.0f, 0}, {1, -1.0f, 0}}));
             // The property counts the samples of all channels together. Five samples over 2
             // channels are two scans and one sample left over; 4 or 6 would pass this check.
             f.SR().SetProperty(SrId::BufferSamples, Value(5.0f));
             f.Refresh();
         },
         "A buffer of 5 samples does not hold whole scans of 2 channels."},
        {"empty list", PlainBoard, AcquiresWith(SrId::ChannelCount, Value(std::int16_t{0})),
         "The channel list is empty; an acquisition needs at least 1 channel."},
        {"list beyond its memory", PlainBoard,
         AcquiresWith(SrId::ChannelCount, Value(std::int16_t{257})),
         "The channel list has 257 entries; it holds at most 256."},
        {"buffered output", PlainBoard, AcquiresWith(SrId::Subsystem, Value(std::int16_t{2})),
         "The analog output takes single values only, not buffered requests."},
        {"unknown operation", PlainBoard, AcquiresWith(SrId::Operation, Value(std::int16_t{7})),
         "Operation 7 is not known; the driver carries out 0 (start), 1 (stop), 4 (initialise "
         "the device) and 10 (result check)."},
        {"transfer mode 0", PlainBoard, AcquiresWith(SrId::Mode, Value(std::int16_t{0})),
         "Transfer mode 0 cannot carry a transfer; use 1 (polled), 2 (DMA) or 3 (interrupt)."},
        {"request style", PlainBoard, AcquiresWith(SrId::RequestStyle, Value(std::int16_t{5})),
         "Request style 5 is not known; use 0 (buffered) or -16384 (single value)."},
        {"subsystem 9", PlainBoard, AcquiresWith(SrId::Subsystem, Value(std::int16_t{9})),
         "Subsystem 9 is not known; the subsystems are 0 to 5."},
        {"subsystem 5", PlainBoard, AcquiresWith(SrId::Subsystem, Value(std::int16_t{5})),
         "Subsystem 5 (counter/timer) has no transfer to start; transfers run on subsystems 1 to "
         "4."},
        {"no digital subdevice", PlainBoard,
         SingleValue(3, 0, -1.0f),
         "Device 0 (comedi_test) has no digital input subdevice."},
        {"analog output beyond the board", PlainBoard,
         SingleValue(2, 8, -1.0f, 0.0),
         "Analog output 8 is not on device 0 (comedi_test), which has outputs 0 to 7."},
        {"no such output range", PlainBoard,
         SingleValue(2, 0, -4.0f, 0.0),
         "Gain -4 needs the range -2.5 to +2.5 V, which device 0 (comedi_test) lacks on analog "
         "output 0; its ranges there are -10 to +10 V, -5 to +5 V."},
        {"no unipolar output range", PlainBoard,
         SingleValue(2, 0, 1.0f, 0.0),
         "Gain 1 needs the range 0 to 10 V, which device 0 (comedi_test) lacks on analog output "
         "0; its ranges there are -10 to +10 V, -5 to +5 V."},
        {"D/A code beyond the maximum", PlainBoard,
         SingleValue(2, 1, -1.0f, 65536.0),
         "D/A code 65536 is outside 0 to 65535, the codes of device 0 (comedi_test) analog output "
         "1."},
        {"negative D/A code", PlainBoard,
         SingleValue(2, 1, -1.0f, -0.6),
         "D/A code -0.6 is outside 0 to 65535, the codes of device 0 (comedi_test) analog output "
         "1."},
        {"digital port beyond the board",
         DigitalBoard,
         SingleValue(4, 5, -1.0f, 1.0),
         "Digital output port 5 is not on device 0 (comedi_test), which has ports 0 to 4."},
        {"digital value beyond the lines",
         DigitalBoard,
         SingleValue(4, 0, -1.0f, 256.0),
         "Value 256 does not fit digital output port 0: its 8 lines take 0 to 255."},
        {"fractional digital value",
         DigitalBoard,
         SingleValue(4, 0, -1.0f, 2.5),
         "Value 2.5 does not fit digital output port 0: its 8 lines take 0 to 255."},
        {"gain code not from GainToCode", PlainBoard,
         [](ComediFixture& f) {
             f.Build(Acquisition{});
             std::int16_t index = 0;
             // Overwrites the code that the builder stored for entry 0. Asking for an odd gain
             // would not do, because the builders take a gain and not a code, and the gain rows
             // above already cover that path.
             f.SR().SetGainCodeListEntry(index, 100);
             f.Refresh();
         },
         "Gain code 100 (list entry 0) is not one that GainToCode gave."},
        {"falling edge on a board with rising edges only",
         BoardWith([](FakeBoardSetup& s) { s.externalSources = true; s.risingEdgeOnly = true; }),
         AcquiresChanged([](Acquisition& a) { a.triggerPolarity = 1; }),
         "Device 0 (comedi_test) cannot take the start argument (the trigger input) as written: "
         "3221225472 would become 1073741824."},
        {"trigger and clock together",
         BoardWith([](FakeBoardSetup& s) { s.externalSources = true; s.noTriggeredClock = true; }),
         AcquiresChanged([](Acquisition& a) { a.triggerPolarity = 0; a.externalClock = true; }),
         "Device 0 (comedi_test) cannot run this combination: start TRIG_EXT, scan begin "
         "TRIG_EXT, convert TRIG_TIMER, scan end TRIG_COUNT, stop TRIG_COUNT."},
        {"a test that never settles",
         BoardWith([](FakeBoardSetup& s) { s.neverSettles = true; }),
         Acquires(Acquisition{}),
         "Device 0 (comedi_test) did not accept the command after adjusting it "
         "(comedi_command_test gave 4)."},
        {"failing write",
         BoardWith([](FakeBoardSetup& s) { s.failInstructions = true; }),
         SingleValue(2, 0, -1.0f, 5.0),
         "comedi_data_write failed on device 0 (comedi_test): Input/output error."},
        {"failing read",
         BoardWith([](FakeBoardSetup& s) { s.failInstructions = true; }),
         SingleValue(1, 0, -1.0f),
         "comedi_data_read failed on device 0 (comedi_test): Input/output error."},
        {"failing digital read",
         DigitalBoardWith([](FakeBoardSetup& s) { s.failInstructions = true; }),
         SingleValue(3, 0, -1.0f),
         "comedi_dio_bitfield2 failed on device 0 (comedi_test): Input/output error."},
        {"failing line direction",
         DigitalBoardWith([](FakeBoardSetup& s) { s.failInstructions = true; }),
         SingleValue(4, 2, -1.0f, 1.0),
         "comedi_dio_config failed on device 0 (comedi_test): Input/output error."},
        {"device without a file", PlainBoard,
         [](ComediFixture& f) {
             // Device 0 is already open from the loop's Open call. Only /dev/comedi0 exists on
             // this fixture, so device 1 fails with the system's reason for a missing file.
             f.session.DeviceNumber = 1;
             VantrelLibrary::InitializeDevice(f.SR(), 1);
         },
         "Device 1 (/dev/comedi1) cannot be opened: No such file or directory."},
        {"device file without a board",
         [] { return PlainBoard(); },
         [](ComediFixture& f) {
             // comedi loaded with comedi_num_legacy_minors=4: /dev/comedi0 to 3 wait for
             // comedi_config, comedi_test attached itself as /dev/comedi4.
             f.devices->AddUnattached("/dev/comedi1");
             // The second board makes the text list more than one device: the one from Make on
             // /dev/comedi0 and this one on /dev/comedi4, in order of their numbers.
             f.devices->AddBoard("/dev/comedi4", ComediFake::ComediTestSetup());
             VantrelLibrary::InitializeDevice(f.SR(), 1);
         },
         "Device 1 (/dev/comedi1) has no board: the device file is there, but no board is "
         "attached to it; a board is attached to device 0 (/dev/comedi0, comedi_test), device 4 "
         "(/dev/comedi4, comedi_test)."},
        {"device file without a board, and no board anywhere", PlainBoard,
         [](ComediFixture& f) {
             // Open has already used the board on device 0, so the driver is released before the
             // file is exchanged and opened again after it.
             VantrelLibrary::ReleaseDriver(f.SR());
             // Takes the place of the board that Make put on this path. If that board stayed, the
             // text would have a device to suggest and this row would repeat the one above.
             f.devices->AddUnattached("/dev/comedi0");
             VantrelLibrary::OpenDriver(f.SR(), "TRX5520", 0);
             VantrelLibrary::InitializeDevice(f.SR(), 0);
         },
         "Device 0 (/dev/comedi0) has no board: the device file is there, but no board is "
         "attached to it; no /dev/comedi<n> file has one (comedi_config attaches a board to a "
         "file; a driver that attaches itself takes the first file without a board)."},
        {"negative device", PlainBoard,
         [](ComediFixture& f) { VantrelLibrary::InitializeDevice(f.SR(), -1); },
         "Device -1 does not exist: Comedi devices are numbered from 0 (/dev/comedi0)."},
        {"driver released", PlainBoard,
         [](ComediFixture& f) {
             // The request object outlives the driver: building and executing on it afterwards
             // must still end in a result code and a text.
             VantrelLibrary::ReleaseDriver(f.SR());
             f.Acquire(Acquisition{});
         },
         "The TRX5520 driver is not open."},
    };
    for (const Case& c : cases) {
        // A new fixture for each row, destroyed at the end of the pass, so results, events and a
        // running acquisition do not reach the next row.
        RefusalTest f;
        // The row's changes are in the setup before Open runs. Boards with failInstructions must
        // still open without a message, so their error belongs to the request.
        f.Make(c.board());
        f.Open();
        // Makes sure the code and text below come from act and not from the opening. An ASSERT
        // ends the whole test, so the rows after a failed opening are not run, whereas the EXPECT
        // lines below let the loop go on.
        ASSERT_TRUE(f.host.messages.empty()) << c.name;
        c.act(f);
        // Read before the pump runs: a refusal must be there as soon as act returns, without
        // waiting for an event.
        const std::int32_t code = f.ResultCode();
        EXPECT_NE(code, 0) << c.name;
        // The row's name is added to the message because all rows share one test and one source
        // line.
        EXPECT_EQ(f.ResultText(), c.text) << c.name;
        // A refused start raises nothing and leaves the board idle.
        f.pump.RunUntilIdle();
        // The busy row is left out because its first acquisition was rightly started: once the
        // pump has run, it may have delivered its buffer. The name is turned into a string so that
        // the characters are compared and not the pointers.
        if (f.board != nullptr && std::string(c.name) != "busy") {
            EXPECT_FALSE(f.board->Running()) << c.name;
            // Counted after the pump has run dry, so an event that was only posted for later would
            // show up too.
            EXPECT_EQ(f.events.Count("BufferReady"), 0) << c.name;
        }
    }
}

// Stands apart from the table because the refusal comes during Open, where the loop allows no
// message.
TEST(ComediRefusals, ADeviceFileWithoutNonBlockingReadsIsNotUsed) {
    RefusalTest f;
    FakeBoardSetup setup = ComediFake::ComediTestSetup();
    setup.noNonBlocking = true;
    f.Make(setup);
    f.Open();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.ResultText(),
              "Device 0 (/dev/comedi0) cannot be opened: no non-blocking reads: Inappropriate "
              "ioctl for device.");
    // The file was opened before the non-blocking mode failed, so it has to be closed again,
    // exactly once.
    EXPECT_EQ(f.board->closes, 1);
}

// One failure is reported in three places: the host's message asks for another device number,
// while the result text and standard error carry the path and the system's reason.
TEST(ComediRefusals, APermissionProblemIsTheDevicesRefusalWithTheSystemsReason) {
    RefusalTest f;
    f.Make();
    // Has to be set before Open, which is the call that meets the error. EACCES is what the system
    // words as "Permission denied".
    f.devices->FailOpen("/dev/comedi0", EACCES);
    f.Open();
    // Stops the test before messages[0] is read from an empty list.
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text,
              "Device:  0 is not valid in your configuration.. Change the Device number on the "
              "form to an existing one.");
    EXPECT_EQ(f.ResultText(), "Device 0 (/dev/comedi0) cannot be opened: Permission denied.");
    // Compares the whole stream, line end included, so a second line or a repeated report fails as
    // well.
    EXPECT_EQ(f.diagnostics.str(), "nulbase: cannot open /dev/comedi0: Permission denied\n");
}

TEST(ComediRefusals, ADeviceFileWithoutABoardSaysSoOnStandardErrorAndClosesWhatItLookedAt) {
    // As on the kernel with comedi_num_legacy_minors=4: "No such device" for /dev/comedi0 to 3.
    RefusalTest f;
    // No board is made, which leaves /dev/comedi0 free for the file without one.
    f.Make(std::nullopt);
    f.devices->AddUnattached("/dev/comedi0");
    // Leaves gaps at 1 and 3. The board on device 4 is still expected in the text, so the search
    // must not end at the first missing number, and device 2 must not be listed, as it has no
    // board.
    f.devices->AddUnattached("/dev/comedi2");
    auto board = f.devices->AddBoard("/dev/comedi4", ComediFake::ComediTestSetup());
    f.Open();
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text,
              "Device:  0 is not valid in your configuration.. Change the Device number on the "
              "form to an existing one.");
    // Only the board's file is offered as an alternative; the number in the text is the one the
    // user can enter on the form.
    EXPECT_EQ(f.diagnostics.str(),
              "nulbase: cannot open /dev/comedi0: No such device: no board is attached to it; a "
              "board is attached to device 4 (/dev/comedi4, comedi_test)\n");
    // The file looked at is closed again; the board's own open comes when it is chosen.
    EXPECT_EQ(board->opens, 1);
    // Together with the count of opens this shows that the look left no handle behind.
    EXPECT_EQ(board->closes, 1);
    // Looking for a board must not change how its file reads; that setting belongs to a device
    // that is really used.
    EXPECT_FALSE(board->nonBlocking);
}
