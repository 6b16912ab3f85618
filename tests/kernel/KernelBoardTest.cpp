// The backend on the kernel's comedi_test driver (Debian 12's kernel, comedilib 0.11). The
// numbers here are the driver's: amplitude 1 V and period 0.1 s by default; its converter codes
// are maxdata / 2 = 32767 for 0 V and 32767 -/+ (65535 x 1 V / the range's span, truncated):
// 3276 codes on +/-10 V, 6553 on +/-5 V; timers in whole microseconds.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <thread>

#include "comedi/ComediCalls.h"
#include "library/ChannelStatistics.h"
#include "tests/kernel/KernelFixture.h"

using namespace KernelTest;
namespace SF = ComediBackend::SubdeviceFlag;
namespace Sub = VnsrLib::SubsystemCode;

namespace {

using KernelBoard = KernelFixture;

// Turns literals into std::string, so the comparison with the recorded event names goes by text,
// order and length: an extra or missing event fails just as a wrong one does.
std::vector<std::string> Names(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

std::string Dev(std::int16_t device) {
    return std::to_string(device);
}

// The codes comedi_test gives on a range of `span` volts for its 1 V waveforms, as counts
// (code - 32768).
struct Levels {
    // Counts are codes less 32768, so 0 V, which is code 32767, comes out as -1 and the low and
    // high levels lie evenly about -1 rather than about 0.
    std::int32_t low, high, flat;
};
Levels LevelsOn(double span) {
    const auto amplitude = static_cast<std::int32_t>(65535.0 * 1e6 / (span * 1e6));
    return {32767 - amplitude - 32768, 32767 + amplitude - 32768, -1};
}

}  // namespace

// Checks the board first through the library's queries, where -1 stands for present and 0 for
// absent, and then through a second handle on the same device file. The later tests build their
// expected counts, periods and texts on the ranges, code span and timing confirmed here.
TEST_F(KernelBoard, TheBoardIsTheDriversComediTest) {
    auto& ldd = driver->DeviceDescriptor();
    EXPECT_EQ(VantrelLibrary::GetModelName(SR(), ldd), "comedi_test");
    EXPECT_EQ(VantrelLibrary::HasSubsystem(SR(), ldd, Sub::AnalogInput), -1);
    EXPECT_EQ(VantrelLibrary::HasSubsystem(SR(), ldd, Sub::AnalogOutput), -1);
    EXPECT_EQ(VantrelLibrary::HasSubsystem(SR(), ldd, Sub::DigitalInput), 0);
    EXPECT_EQ(VantrelLibrary::HasSubsystem(SR(), ldd, Sub::DigitalOutput), 0);
    EXPECT_EQ(VantrelLibrary::HasSubsystem(SR(), ldd, Sub::CounterTimer), 0);
    EXPECT_EQ(VantrelLibrary::HasDmaResource(SR(), ldd, Sub::AnalogInput), -1);

    auto calls = OpenBeside(device);
    // An assertion rather than an expectation, because every later line of the test dereferences
    // the handle.
    ASSERT_NE(calls, nullptr);
    const int aiFlags = calls->SubdeviceFlags(0);
    const int aoFlags = calls->SubdeviceFlags(1);
    ComediBackend::Command mask;
    // Each field of the mask holds one bit per trigger source the board accepts at that stage. The
    // checks below compare whole fields, so a source that is gained fails as well as one that is
    // lost.
    ASSERT_EQ(calls->GetCmdSrcMask(0, mask), 0);
    std::cout << std::hex << "measured: analog input flags 0x" << aiFlags
              << ", analog output flags 0x" << aoFlags << "; sources start 0x" << mask.start_src
              << " scan begin 0x" << mask.scan_begin_src << " convert 0x" << mask.convert_src
              << " scan end 0x" << mask.scan_end_src << " stop 0x" << mask.stop_src << std::dec
              << "; buffer " << calls->BufferSize(0) << " bytes, at most "
              << calls->MaxBufferSize(0) << "\n";
    // Ground reference only; readable, takes commands.
    EXPECT_EQ(aiFlags & (SF::Ground | SF::Common | SF::Diff), static_cast<int>(SF::Ground));
    EXPECT_NE(aiFlags & static_cast<int>(SF::CmdRead), 0);
    EXPECT_EQ(mask.start_src, 0x02u);               // TRIG_NOW
    EXPECT_EQ(mask.scan_begin_src, 0x04u | 0x10u);  // TRIG_FOLLOW | TRIG_TIMER
    EXPECT_EQ(mask.convert_src, 0x02u | 0x10u);     // TRIG_NOW | TRIG_TIMER
    // comedilib's generic timing, asked again on the same handle: scans follow each other, the
    // conversions at period / entries rounded to the microsecond; more than 16 entries fail.
    struct Generic {
        unsigned entries, periodNs, convertNs;
    };
    // The conversion time is the period over the entries, rounded to whole microseconds: 10000 / 3
    // = 3333 ns gives 3000, 1000000 / 3 = 333333 ns gives 333000, and 10000 / 8 = 1250 ns gives
    // 1000.
    for (const Generic& g : {Generic{1, 1000000, 1000000}, Generic{3, 10000, 3000},
                             Generic{3, 1000000, 333000}, Generic{8, 10000, 1000}}) {
        ComediBackend::Command cmd;
        ASSERT_EQ(calls->GetCmdGenericTimed(0, cmd, g.entries, g.periodNs), 0) << g.entries;
        EXPECT_EQ(cmd.scan_begin_src, 0x04u) << g.entries;  // TRIG_FOLLOW
        EXPECT_EQ(cmd.convert_src, 0x10u) << g.entries;     // TRIG_TIMER
        EXPECT_EQ(cmd.convert_arg, g.convertNs) << g.entries << " x " << g.periodNs;
        EXPECT_EQ(cmd.scan_end_arg, g.entries);
    }
    ComediBackend::Command tooLong;
    // 17 is the first count past the limit of 16 entries. The error number is read straight after
    // the failing call, before another call can replace it.
    EXPECT_EQ(calls->GetCmdGenericTimed(0, tooLong, 17, 1000000), -1);
    EXPECT_EQ(calls->Errno(), EINVAL);
    // Before anything is written, each output holds maxdata / 2: the inputs read count -1.
    for (std::int16_t c : {std::int16_t{0}, std::int16_t{7}}) {
        // Code 32767 less 32768 is the expected -1. This needs outputs 0 and 7 to be untouched,
        // and AnalogOutputReadsBackOnTheInputOfTheSameNumber writes to both, so keep this test
        // ahead of that one.
        ASSERT_EQ(SingleValue(Sub::AnalogInput, c, -1.0f), 0) << ResultText();
        EXPECT_EQ(SR().GetProperty(VnsrLib::SrId::IoValue).ToInt32(), -1) << c;
    }
    EXPECT_EQ(calls->ChannelCount(0), 8);
    EXPECT_EQ(calls->ChannelCount(1), 8);
    EXPECT_EQ(calls->MaxData(0, 0), 65535u);
    EXPECT_EQ(calls->MaxData(1, 0), 65535u);
    for (unsigned sub : {0u, 1u}) {
        // Asserted because the next two lines index ranges 0 and 1. Their order matters too: index
        // 0 is the wide range and index 1 the narrow one, on the input and the output alike.
        ASSERT_EQ(calls->RangeCount(sub, 0), 2) << sub;
        EXPECT_EQ(calls->GetRange(sub, 0, 0), (ComediBackend::Range{-10.0, 10.0})) << sub;
        EXPECT_EQ(calls->GetRange(sub, 0, 1), (ComediBackend::Range{-5.0, 5.0})) << sub;
    }
}

TEST_F(KernelBoard, TheBuffersSizeIsWholePagesWithinItsMaximumAndNotWhileItRuns) {
    auto calls = OpenBeside(device);
    ASSERT_NE(calls, nullptr);
    // Kept so that the last line can put the board back as it was; the size belongs to the board's
    // subdevice and not to this handle, so later tests would otherwise meet the changed one.
    const int before = calls->BufferSize(0);
    const int most = calls->MaxBufferSize(0);
    // 65537 is one byte more than 16 pages (65536), so the smallest request that needs a 17th page
    // shows that sizes are rounded up and that the call returns the size really set.
    EXPECT_EQ(calls->SetBufferSize(0, 65537), 69632);  // 17 pages of 4096
    // One page beyond the maximum is refused outright instead of being cut down to the maximum.
    EXPECT_EQ(calls->SetBufferSize(0, static_cast<unsigned>(most) + 4096), -1);
    EXPECT_EQ(calls->Errno(), EPERM);
    Acquisition a;
    // 100000 scans at the default 100 kHz last a second, long enough for the run to be still going
    // when the resize below is tried.
    a.samples = 100000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    // The run belongs to the driver's own handle, yet the resize through this second handle is
    // refused, since the subdevice is what is busy.
    EXPECT_EQ(calls->SetBufferSize(0, 131072), -1);
    EXPECT_EQ(calls->Errno(), EBUSY);
    // The run has to be stopped and its end seen before the size is restored, or the restoring
    // call would meet the same EBUSY.
    VantrelLibrary::StopRequest(SR());
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(calls->SetBufferSize(0, static_cast<unsigned>(before)), before);
}

TEST_F(KernelBoard, EveryChannelCountRateAndRangeRunsAtExactlyItsScanPeriod) {
    // 1 to 8 channels x 1, 10, 25, 50, 100 and 200 thousand scans/s x +/-10 and +/-5 V, 20 ms of
    // scans each: every period is a whole number of microseconds, which the board's scan timer
    // keeps exactly.
    const float rates[] = {1000.0f, 10000.0f, 25000.0f, 50000.0f, 100000.0f, 200000.0f};
    // A negative gain asks for a bipolar range of 10 V over the gain: -1 is +/-10 V and -2 is +/-5
    // V, the two ranges this board has.
    const float gains[] = {-1.0f, -2.0f};
    for (std::int16_t n = 1; n <= 8; ++n) {
        for (float rate : rates) {
            for (float gain : gains) {
                const std::string name = std::to_string(n) + " channels at " +
                                         std::to_string(static_cast<int>(rate)) + " gain " +
                                         std::to_string(static_cast<int>(gain));
                Acquisition a;
                a.list.clear();
                // The list takes channels 0 to n - 1 in order, so an entry's index in the fetched
                // data equals its channel number, which the level checks below rely on.
                for (std::int16_t c = 0; c < n; ++c) {
                    a.list.push_back({c, gain, 0});
                }
                a.frequency = rate;
                // A fiftieth of the rate is 20 ms of scans: 20 at 1000 scans/s and 4000 at 200000.
                // The floor of 10 would matter just for rates below 500.
                a.samples = std::max(10.0f, rate / 50.0f);
                events.Clear();
                ASSERT_EQ(Acquire(a), 0) << name << ": " << ResultText();
                // RatePeriod counts in units of 100 ns while the text gives nanoseconds. At 200000
                // scans/s the period is 5000 ns, so 50 is expected from the one and "5000 ns" in
                // the other.
                const auto periodNs = static_cast<std::int64_t>(std::lround(1e9 / rate));
                EXPECT_EQ(RatePeriod(), periodNs / 100) << name;
                EXPECT_NE(ResultText().find("a scan every " + std::to_string(periodNs) + " ns"),
                          std::string::npos)
                    << name << ": " << ResultText();
                ASSERT_TRUE(WaitDone()) << name;
                // Fixes the whole sequence, so an overrun at the faster settings, or a second
                // BufferReady, ends the test here instead of showing up as odd levels below.
                ASSERT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}))
                    << name;
                Fetch();
                // Gain -1 spans 20 V and gain -2 spans 10 V, so the same 1 V waveform takes about
                // twice as many codes on the second.
                const Levels l = LevelsOn(gain == -1.0f ? 20.0 : 10.0);
                for (std::int32_t s = 0; s < counts.Samples(); ++s) {
                    if (n > 0) {
                        ASSERT_GE(counts(0, s), l.low) << name << " sawtooth sample " << s;
                        // The upper bound is strict while the lower one is inclusive: the sawtooth
                        // starts from its low level and jumps back before it reaches the high one.
                        ASSERT_LT(counts(0, s), l.high) << name << " sawtooth sample " << s;
                    }
                    if (n > 1) {
                        // Only the two extremes are allowed, so a value in between would mean that
                        // channels were mixed up or a sample was shifted.
                        ASSERT_TRUE(counts(1, s) == l.low || counts(1, s) == l.high)
                            << name << " square sample " << s << ": " << counts(1, s);
                    }
                    // From channel 2 on the inputs stay at 0 V, and each sample must be exactly
                    // count -1.
                    for (std::int16_t c = 2; c < n; ++c) {
                        ASSERT_EQ(counts(c, s), l.flat) << name << " channel " << c;
                    }
                }
            }
        }
    }
}

TEST_F(KernelBoard, ContinuousBlocksFollowEachOtherFromRequestDone) {
    int started = 0;
    std::vector<std::int32_t> results;
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
    a.samples = 1000;
    // Starts the next block from inside the RequestDone handler, which is the case under test: the
    // board must already be free when that event is delivered. The count is raised before the
    // call, and at 20 the handler stops adding blocks.
    events.onDone = [&] {
        if (started < 20) {
            ++started;
            results.push_back(Acquire(a));
        }
    };
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    ++started;
    // Waits for the 20th RequestDone rather than the first, pumping events meanwhile, because each
    // handler call needs the loop to deliver the end of the block before it.
    ASSERT_TRUE(pump.RunUntil([&] { return events.Count("RequestDone") >= 20; }, 30s))
        << events.Count("RequestDone");
    // 19 results and not 20: the first block was started directly and asserted above, and the
    // handler started the others.
    EXPECT_EQ(results, std::vector<std::int32_t>(19, 0));
    EXPECT_EQ(events.Count("BufferReady"), 20);
    EXPECT_EQ(events.Count("DataOverrun"), 0);
    // The handler refers to this test's local variables, whereas events belongs to the fixture and
    // outlives them, so it must be detached before they go.
    events.onDone = nullptr;
}

TEST_F(KernelBoard, EveryRefusalOfTheBoardHasItsText) {
    const std::string d = Dev(device);
    struct Case {
        const char* name;
        std::function<void(KernelFixture&)> act;
        std::string text;
    };
    // The acquisition is captured by value because it is often a temporary, gone by the time the
    // loop at the end calls the function.
    auto acquires = [](Acquisition a) { return [a](KernelFixture& f) { f.Acquire(a); }; };
    auto entries = [](std::vector<Entry> list, float rate = 100000.0f) {
        Acquisition a;
        a.list = std::move(list);
        a.frequency = rate;
        return a;
    };
    Acquisition triggered;
    triggered.triggerPolarity = 0;
    Acquisition clocked;
    clocked.externalClock = true;
    Acquisition corrected;
    corrected.zeroCorrection = true;
    // List entries are numbered from 0 in the texts, and a gain's range is 10 V over the gain, so
    // -4 needs 2.5 V. Periods are first cut to units of 100 ns: 300 kHz is 3333.3 ns, taken as
    // 3300 ns, which is the 303030.30303 scans/s in the text, and the nearest whole microsecond is
    // 3000 ns.
    const Case cases[] = {
        {"input mode 1", acquires(entries({{0, -1.0f, 1}})),
         "Input mode 1 (list entry 0) is not supported; use 0 (ground reference), 2 "
         "(differential) or 3 (common reference)."},
        {"differential", acquires(entries({{0, -1.0f, 2}})),
         "Input mode 2 (list entry 0) needs the differential reference, which device " + d +
             " (comedi_test) does not offer on its analog input."},
        {"common reference", acquires(entries({{0, -1.0f, 0}, {2, -1.0f, 3}})),
         "Input mode 3 (list entry 1) needs the common reference, which device " + d +
             " (comedi_test) does not offer on its analog input."},
        {"channel 8", acquires(entries({{8, -1.0f, 0}})),
         "Channel 8 (list entry 0) is not on device " + d +
             " (comedi_test), whose analog input has channels 0 to 7."},
        {"gain -4", acquires(entries({{1, -4.0f, 0}})),
         "Gain -4 (list entry 0) needs the range -2.5 to +2.5 V, which device " + d +
             " (comedi_test) lacks on channel 1; its ranges there are -10 to +10 V, -5 to +5 V."},
        {"unipolar", acquires(entries({{1, 1.0f, 0}})),
         "Gain 1 (list entry 0) needs the range 0 to 10 V, which device " + d +
             " (comedi_test) lacks on channel 1; its ranges there are -10 to +10 V, -5 to +5 V."},
        {"zero correction", acquires(corrected),
         "Zero correction is not available on a Comedi board, which reports no zero offsets; "
         "turn NulBase off."},
        {"external trigger", acquires(triggered),
         "Device " + d +
             " (comedi_test) has no external digital trigger: its analog input does not take "
             "TRIG_EXT as the start source."},
        {"external clock", acquires(clocked),
         "Device " + d +
             " (comedi_test) has no external pacer clock: its analog input does not take "
             "TRIG_EXT as the scan begin source."},
        {"2 MHz", acquires(entries({{0, -1.0f, 0}}, 2000000.0f)),
         "A scan period of 500 ns (2000000 scans/s) is outside what device " + d +
             " (comedi_test) can time with 1 channel per scan; the nearest it takes is 1000 ns "
             "(1000000 scans/s)."},
        {"300 kHz", acquires(entries({{0, -1.0f, 0}}, 300000.0f)),
         "A scan period of 3300 ns (303030.30303 scans/s) is outside what device " + d +
             " (comedi_test) can time with 1 channel per scan; the nearest it takes is 3000 ns "
             "(333333.333333 scans/s)."},
        {"3 channels at 300 kHz",
         acquires(entries({{0, -1.0f, 0}, {1, -1.0f, 0}, {2, -1.0f, 0}}, 300000.0f)),
         "A scan period of 3300 ns (303030.30303 scans/s) is outside what device " + d +
             " (comedi_test) can time with 3 channels per scan; the nearest it takes is 3000 ns "
             "(333333.333333 scans/s)."},
        {"17 entries", acquires(entries(std::vector<Entry>(17, Entry{}), 1000.0f)),
         "comedi_get_cmd_generic_timed failed on device " + d +
             " (comedi_test): Invalid argument."},
        {"busy",
         [](KernelFixture& f) {
             Acquisition a;
             // A second of data keeps the first run going, so that the Refresh below asks for
             // another start while the input is busy; the text checked is that of the second
             // request.
             a.samples = 100000;
             f.Acquire(a);
             f.SR().Refresh();
         },
         "The analog input is busy with a running acquisition; stop it before starting another."},
        {"analog output 8",
         [](KernelFixture& f) { f.SingleValue(Sub::AnalogOutput, 8, -1.0f, 0.0); },
         "Analog output 8 is not on device " + d + " (comedi_test), which has outputs 0 to 7."},
        {"output gain -4",
         [](KernelFixture& f) { f.SingleValue(Sub::AnalogOutput, 0, -4.0f, 0.0); },
         "Gain -4 needs the range -2.5 to +2.5 V, which device " + d +
             " (comedi_test) lacks on analog output 0; its ranges there are -10 to +10 V, -5 to "
             "+5 V."},
        {"D/A code 65536",
         [](KernelFixture& f) { f.SingleValue(Sub::AnalogOutput, 1, -1.0f, 65536.0); },
         "D/A code 65536 is outside 0 to 65535, the codes of device " + d +
             " (comedi_test) analog output 1."},
        {"digital input", [](KernelFixture& f) { f.SingleValue(Sub::DigitalInput, 0, -1.0f); },
         "Device " + d + " (comedi_test) has no digital input subdevice."},
        {"digital output",
         [](KernelFixture& f) { f.SingleValue(Sub::DigitalOutput, 0, -1.0f, 1.0); },
         "Device " + d + " (comedi_test) has no digital output subdevice."},
        {"no such device file",
         [](KernelFixture& f) { VantrelLibrary::InitializeDevice(f.SR(), 40); },
         "Device 40 (/dev/comedi40) cannot be opened: No such file or directory."},
    };
    for (const Case& c : cases) {
        events.Clear();
        // Only the request is made here and its return value dropped, as the acts differ in kind;
        // the result code and text left on the control are what all cases have in common.
        c.act(*this);
        EXPECT_NE(ResultCode(), 0) << c.name;
        EXPECT_EQ(ResultText(), c.text) << c.name;
        // The busy case leaves its run going, and without this stop every later acquisition in the
        // table would be refused as busy. Pumping for 20 ms then lets pending events arrive, so
        // that the BufferReady count means something.
        VantrelLibrary::StopRequest(SR());
        pump.RunFor(20ms);
        EXPECT_EQ(events.Count("BufferReady"), 0) << c.name;
    }
}

TEST_F(KernelBoard, ADeviceFileWithoutABoardSaysWhichFilesHaveOne) {
    const std::vector<std::int16_t> unattached = UnattachedDevices();
    if (unattached.empty()) {
        GTEST_SKIP() << "every device file has a board (comedi loaded without legacy minors)";
    }
    for (std::int16_t u : unattached) {
        // Emptied for each device, since the comparison at the end of the loop takes the stream's
        // whole content.
        diagnostics.str("");
        EXPECT_NE(VantrelLibrary::InitializeDevice(SR(), u), 0);
        // This clause ends both messages: the result text closes it with a full stop, the
        // diagnostic line with a newline.
        const std::string attached = "a board is attached to device " + Dev(device) + " (" +
                                     PathOf(device) + ", comedi_test)";
        EXPECT_EQ(ResultText(), "Device " + Dev(u) + " (" + PathOf(u) +
                                    ") has no board: the device file is there, but no board is "
                                    "attached to it; " +
                                    attached + ".");
        EXPECT_EQ(diagnostics.str(), "nulbase: cannot open " + PathOf(u) +
                                         ": No such device: no board is attached to it; " +
                                         attached + "\n");
        std::cout << "measured: " << ResultText() << "\n";
    }
}

TEST_F(KernelBoard, StopMidRunCancelsAndTheBoardIsFreeAgain) {
    Acquisition a;
    a.samples = 100000;  // a second
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunFor(100ms);
    EXPECT_EQ(VantrelLibrary::StopRequest(SR()), 0);
    ASSERT_TRUE(WaitDone(2s));
    // Pumps on after RequestDone so that a late BufferReady or a second RequestDone would be
    // recorded before the sequence is compared.
    pump.RunFor(50ms);
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "RequestDone"}));
    auto calls = OpenBeside(device);
    ASSERT_NE(calls, nullptr);
    // Asked through a separate handle, so it shows the board's own state and not just what the
    // backend believes about its run.
    EXPECT_EQ(calls->SubdeviceFlags(0) & static_cast<int>(SF::Busy), 0);
    events.Clear();
    // A short complete run on the same driver proves that the cancelled one left nothing behind
    // that blocks or disturbs the next.
    a.samples = 1000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
}

TEST_F(KernelBoard, TheBufferHoldsASecondAndAStallBeyondItOverruns) {
    // 2 channels at 100 kHz: 400,000 bytes a second. The kernel buffer is made small first; the
    // backend grows it to a second and a quarter (whole pages), so a second's stall loses
    // nothing and three seconds overrun: EPIPE once the buffered data are read.
    auto calls = OpenBeside(device);
    ASSERT_NE(calls, nullptr);
    const int defaultSize = calls->BufferSize(0);
    ASSERT_EQ(calls->SetBufferSize(0, 65536), 65536);
    Acquisition a;
    a.list = {{0, -1.0f, 0}, {1, -1.0f, 0}};
    a.samples = 200000;  // two seconds
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    // Read after Acquire has returned and through the second handle: the backend has to enlarge
    // the buffer while starting, before the run makes it busy.
    const int grown = calls->BufferSize(0);
    std::cout << "measured: default buffer " << defaultSize << " bytes, grown to " << grown
              << " for 400000 bytes a second\n";
    ASSERT_EQ(diagnostics.str(), "");
    // 500,000 / 4096 is 122.07, so 123 pages, which is 503,808 bytes.
    EXPECT_EQ(grown, 503808);         // 500,000 in whole pages of 4096
    // Sleeps instead of pumping, so nothing is read meanwhile. One second brings 400,000 bytes,
    // which fit into 503,808; the run lasts two seconds and so is still going when the loop
    // resumes.
    std::this_thread::sleep_for(1s);  // the event loop held up
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
    EXPECT_EQ(diagnostics.str(), "");

    events.Clear();
    a.samples = 400000;  // four seconds
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    // Three seconds would bring 1,200,000 bytes, while the buffer is full after about 1.26 s. The
    // run is four seconds long so that the overflow falls well inside it.
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(WaitDone());
    // DataOverrun comes in place of BufferReady, but RequestDone still follows, so code waiting
    // for the end of a request is not left hanging.
    EXPECT_EQ(events.Names(), Names({"RequestStarted", "DataOverrun", "RequestDone"}));
    std::cout << "measured: " << diagnostics.str();
    // A sample takes two bytes, so a full buffer is grown / 2 = 251904 samples, all read before
    // the loss is reported. The total is 400000 scans of 2 channels.
    EXPECT_EQ(diagnostics.str(), "nulbase: /dev/comedi" + Dev(device) + ": data lost after " +
                                     std::to_string(grown / 2) +
                                     " of 800000 samples: the buffer overflowed\n");
    EXPECT_EQ(calls->SubdeviceFlags(0) & static_cast<int>(SF::Busy), 0);
    calls->SetBufferSize(0, static_cast<unsigned>(defaultSize));
}

TEST_F(KernelBoard, AnalogOutputReadsBackOnTheInputOfTheSameNumber) {
    // comedi_test's single reads return the code last written to the output of the same
    // number, on either output range.
    struct Case {
        std::int16_t channel;
        float gain;
        double code;
        std::int32_t counts;
    };
    // The expected count is the code less 32768: 49152 gives 16384 and 1234 gives -31534. Codes 0
    // and 65535 are the two ends, and 100.5 shows that a fractional code is written as 100.
    const Case cases[] = {{0, -1.0f, 49152, 16384},
                          {3, -2.0f, 1234, -31534},
                          {7, -1.0f, 0, -32768},
                          {1, -2.0f, 65535, 32767},
                          {5, -1.0f, 100.5, -32668}};
    for (const Case& c : cases) {
        ASSERT_EQ(SingleValue(Sub::AnalogOutput, c.channel, c.gain, c.code), 0) << ResultText();
        // Read back at gain -1 even where the output was written at -2: the code is what is handed
        // over, not a voltage, so the ranges need not match.
        ASSERT_EQ(SingleValue(Sub::AnalogInput, c.channel, -1.0f), 0) << ResultText();
        EXPECT_EQ(SR().GetProperty(VnsrLib::SrId::IoValue).ToInt32(), c.counts) << c.code;
    }
}

TEST_F(KernelBoard, ReleasingDuringARunCancelsAndClosesTheDeviceFile) {
    Acquisition a;
    a.samples = 100000;
    ASSERT_EQ(Acquire(a), 0) << ResultText();
    pump.RunFor(50ms);
    // Counts the process's own descriptors whose link in /proc/self/fd leads to the device file,
    // which shows leaks that the library's return values would not.
    auto countOpen = [this] {
        int n = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            // With an error code the call does not throw if a descriptor vanishes during the walk;
            // it yields an empty path, which matches nothing.
            std::error_code ec;
            if (std::filesystem::read_symlink(fd.path(), ec).string() == PathOf(device)) {
                ++n;
            }
        }
        return n;
    };
    // Just the driver's handle may be open at this point, which is why OpenBeside comes after both
    // counts; a handle opened earlier would be counted too.
    EXPECT_EQ(countOpen(), 1);
    VantrelLibrary::ReleaseDriver(SR());
    EXPECT_EQ(countOpen(), 0);
    pump.RunFor(50ms);
    // The release ends the run without RequestDone, and pumping first gives a stray event the
    // chance to show itself.
    EXPECT_EQ(events.Names(), Names({"RequestStarted"}));
    auto calls = OpenBeside(device);
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->SubdeviceFlags(0) & static_cast<int>(SF::Busy), 0);
    driver.reset();
}

TEST_F(KernelBoard, SawtoothAndSquareStatisticsHoldWhateverTheirPhase) {
    // One whole period (0.1 s at 100 kHz) of each waveform, five times: the phase at the start
    // differs every time, the statistics do not. The sawtooth runs over 6552 codes per 2 V
    // (+/-10 V) and the square wave sits at -1 V and +1 V half the time each.
    session.Samples = 10000;
    for (float gain : {-1.0f, -2.0f}) {
        std::vector<double> firstSaw;
        for (int run = 0; run < 5; ++run) {
            Acquisition a;
            a.list = {{0, gain, 0}, {1, gain, 0}, {2, gain, 0}};
            // Must equal session.Samples: the statistics are independent of phase just because
            // they cover exactly one period of 10000 scans.
            a.samples = 10000;
            events.Clear();
            ASSERT_EQ(Acquire(a), 0) << ResultText();
            ASSERT_TRUE(WaitDone());
            Fetch();
            firstSaw.push_back(volts(0, 0));
            const auto saw = VantrelLibrary::VoltsStatistics(0, volts, session);
            EXPECT_NEAR(saw.Average, 0.0, 1e-3) << gain;
            // A sawtooth between -1 and +1 V has an RMS of 1 / sqrt(3), about 0.577 V, while the
            // square wave's RMS is its amplitude. The tolerance of 1 mV is a little over three
            // codes on +/-10 V.
            EXPECT_NEAR(saw.Rms, 1.0 / std::sqrt(3.0), 1e-3) << gain;
            EXPECT_NEAR(saw.PeakToPeak, 2.0, 1e-3) << gain;
            const auto square = VantrelLibrary::VoltsStatistics(1, volts, session);
            EXPECT_NEAR(square.Average, 0.0, 1e-3) << gain;
            EXPECT_NEAR(square.Rms, 1.0, 1e-3) << gain;
            EXPECT_NEAR(square.PeakToPeak, 2.0, 1e-3) << gain;
            // Taken in counts, where a constant -1 gives exact results and needs no tolerance.
            const auto flat = VantrelLibrary::CountsStatistics(2, counts, session);
            EXPECT_EQ(flat.Average, -1.0);
            EXPECT_EQ(flat.PeakToPeak, 0.0);
            std::cout << "measured: gain " << gain << " run " << run << ": sawtooth starts at "
                      << volts(0, 0) << " V, square at " << volts(1, 0) << " V; sawtooth average "
                      << saw.Average << " rms " << saw.Rms << " p-p " << saw.PeakToPeak
                      << "; square average " << square.Average << " rms " << square.Rms << " p-p "
                      << square.PeakToPeak << "\n";
        }
        std::sort(firstSaw.begin(), firstSaw.end());
        // After sorting, equal ends mean that all five runs started at the same voltage; then the
        // checks above would not have shown that the phase does not matter.
        EXPECT_NE(firstSaw.front(), firstSaw.back()) << "the phase never moved";
    }
}

TEST_F(KernelBoard, BothRangesReadTheSawtoothAlikeToWithinTheDriversRounding) {
    // Channel 0 twice in one scan, at +/-10 V and at +/-5 V: converted at the same moment (the
    // scan's conversions are all at once), the two differ only by the driver's whole-code
    // amplitudes (3276 and 6553 codes per volt-span) and its truncation.
    for (int run = 0; run < 5; ++run) {
        Acquisition a;
        a.list = {{0, -1.0f, 0}, {0, -2.0f, 0}};
        a.samples = 10000;
        events.Clear();
        ASSERT_EQ(Acquire(a), 0) << ResultText();
        ASSERT_TRUE(WaitDone());
        Fetch();
        double largest = 0.0;
        for (std::int32_t s = 0; s < volts.Samples(); ++s) {
            // The first index is the place in the list, not the channel number: both rows are
            // channel 0, row 0 at +/-10 V and row 1 at +/-5 V.
            largest = std::max(largest, std::fabs(volts(0, s) - volts(1, s)));
        }
        std::cout << "measured: run " << run << ": +/-10 V and +/-5 V differ by at most "
                  << largest * 1e3 << " mV (" << largest / (20.0 / 65535.0)
                  << " steps of +/-10 V)\n";
        // Three steps of the coarser range, 3 x 20 / 65535 V, or about 0.92 mV.
        EXPECT_LE(largest, 3 * 20.0 / 65535.0) << run;
    }
}

TEST_F(KernelBoard, WhenTheEventsOfABlockCome) {
    // Measured, not judged: the kernel's timer tick paces the data.
    std::vector<double> ready, started;
    for (int run = 0; run < 10; ++run) {
        events.Clear();
        // Taken before the request is made, so the times printed include what starting the
        // acquisition costs.
        const auto t0 = pump.Now();
        ASSERT_EQ(Acquire(Acquisition{}), 0) << ResultText();
        ASSERT_TRUE(WaitDone());
        // Also guards the lines below, which take time 0 as RequestStarted and time 1 as
        // BufferReady.
        ASSERT_EQ(events.Names(), Names({"RequestStarted", "BufferReady", "RequestDone"}));
        started.push_back(
            std::chrono::duration<double, std::milli>(events.Times()[0] - t0).count());
        ready.push_back(std::chrono::duration<double, std::milli>(events.Times()[1] - t0).count());
        // 1000 scans 10 microseconds apart take 10 ms, so data any earlier could not be complete.
        // There is no upper bound, as that would depend on the machine's load and timer tick.
        EXPECT_GE(events.Times()[1] - t0, 10ms);  // the last of 1000 scans at 100 kHz
    }
    std::cout << "measured: 1000 scans at 100 kHz: BufferReady after";
    for (double r : ready) {
        std::cout << " " << r;
    }
    std::cout << " ms; RequestStarted after";
    for (double s : started) {
        std::cout << " " << s;
    }
    std::cout << " ms\n";
}
