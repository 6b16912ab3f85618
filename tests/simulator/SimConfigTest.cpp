// The simulator's configuration text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "simulator/SimConfig.h"

namespace {

using TrxSim::ParseSimConfig;
using TrxSim::SimConfig;
using TrxSim::SimDevice;

// Order counts: the same devices listed in another order are not the same. The sizes are compared
// first because the loop indexes both lists up to the length of `a`.
bool SameDevices(const std::vector<SimDevice>& a, const std::vector<SimDevice>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].number != b[i].number || a[i].model != b[i].model ||
            a[i].hasAnalogInput != b[i].hasAnalogInput) {
            return false;
        }
    }
    return true;
}

// A field added to SimConfig has to be added here as well, or a parser that sets it wrongly goes
// unnoticed by these tests. BoardFaults brings its own comparison.
bool Same(const SimConfig& a, const SimConfig& b) {
    return SameDevices(a.devices, b.devices) && a.driverInstalled == b.driverInstalled &&
           a.overrunAfterBlocks == b.overrunAfterBlocks && a.noiseSeed == b.noiseSeed &&
           a.timingScale == b.timingScale && a.faults == b.faults;
}

// Starts from the default configuration, so an expectation names only what the text changes and
// the rest is checked to have kept its default. The plain function pointer accepts lambdas without
// captures only.
SimConfig With(void (*change)(SimConfig&)) {
    SimConfig c;
    change(c);
    return c;
}

// A text that is accepted must give the expected configuration and leave the error stream empty,
// so a warning printed beside a right result fails too.
TEST(SimConfig, ValidTexts) {
    struct Case {
        const char* text;
        SimConfig expected;
    };
    // The texts fix the grammar: settings are separated by semicolons, list items by commas, blank
    // settings are skipped, blanks around names and values are ignored, and DRIVER and NOAI show
    // that case does not matter. overrun=0 and driver=installed state the defaults, which is why
    // they change nothing in the expected value.
    const Case cases[] = {
        {"", SimConfig{}},
        {"  ; ;", SimConfig{}},
        {"devices=0:TRX-5520,1:TRX-5521/noai;driver=none;overrun=3;seed=42;timescale=0.1",
         With([](SimConfig& c) {
             // A device item is number:model/option. The list replaces the default devices, and
             // /noai clears hasAnalogInput for its own device only, so device 1 is without analog
             // input while device 0 keeps it.
             c.devices = {{0, "TRX-5520", true}, {1, "TRX-5521", false}};
             c.driverInstalled = false;
             c.overrunAfterBlocks = 3;
             c.noiseSeed = 42;
             c.timingScale = 0.1;
         })},
        {" devices = 2 , 5:TRX-5522 ; ", With([](SimConfig& c) {
             // Device 2 gives no model and gets TRX-5520, while device 5 keeps the model it names.
             c.devices = {{2, "TRX-5520", true}, {5, "TRX-5522", true}};
         })},
        {"devices=0/NOAI", With([](SimConfig& c) {
             c.devices = {{0, "TRX-5520", false}};
         })},
        {"devices=none", With([](SimConfig& c) { c.devices.clear(); })},
        {"DRIVER=installed", SimConfig{}},
        {"overrun=0;seed=18446744073709551615",
         With([](SimConfig& c) { c.noiseSeed = 18446744073709551615ull; })},
        {"timescale=2.5e1", With([](SimConfig& c) { c.timingScale = 25.0; })},
        {"seed=1;seed=9", With([](SimConfig& c) { c.noiseSeed = 9; })},  // the last one holds
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        const SimConfig got = ParseSimConfig(c.text, err);
        EXPECT_TRUE(Same(got, c.expected)) << c.text;
        EXPECT_EQ(err.str(), "") << c.text;
    }
}

// One problem rejects the whole text: the result must equal the default configuration, even where
// a valid setting such as seed=5 came first. A caller therefore gets either what the text asks for
// or the default board, not a mixture.
TEST(SimConfig, BadTextsGiveOneLineAndTheDefaultBoard) {
    struct Case {
        const char* text;
        const char* problem;
    };
    // These hold the problem part of the message alone; the loop adds what surrounds it. Control
    // characters and bytes outside ASCII must come back as visible escapes, so a newline in the
    // value is shown as a backslash and an n and cannot split the message.
    const Case cases[] = {
        {"colour=blue",
         "unknown key \"colour\" (keys are devices, driver, overrun, seed, timescale, gain_error, "
         "offset, dead, short, noise, spur, stuck_bit, ao_gain, ao_stuck, no_loopback, "
         "timebase_ppm, missing_code)"},
        {"seed", "\"seed\" is not key=value"},
        {"seed=-1", "seed must be a whole number from 0 to 18446744073709551615, not \"-1\""},
        {"seed=12abc", "seed must be a whole number from 0 to 18446744073709551615, not \"12abc\""},
        {"overrun=-2", "overrun must be a number of blocks, 0 or more, not \"-2\""},
        {"overrun=", "overrun must be a number of blocks, 0 or more, not \"\""},
        {"timescale=0", "timescale must be a number from 0.000001 to 1000000, not \"0\""},
        {"timescale=nan", "timescale must be a number from 0.000001 to 1000000, not \"nan\""},
        {"driver=maybe", "driver must be installed or none, not \"maybe\""},
        {"devices=x", "device number \"x\" is not a whole number from -32768 to 32767"},
        {"devices=40000", "device number \"40000\" is not a whole number from -32768 to 32767"},
        {"devices=", "device number \"\" is not a whole number from -32768 to 32767"},
        {"devices=0,0", "device 0 is listed twice"},
        {"devices=1:", "device 1 has an empty model name"},
        {"devices=0/fast", "device option \"fast\" is not known (the option is noai)"},
        // A good setting before a bad one is dropped too.
        {"seed=5;bogus=1",
         "unknown key \"bogus\" (keys are devices, driver, overrun, seed, timescale, gain_error, "
         "offset, dead, short, noise, spur, stuck_bit, ao_gain, ao_stuck, no_loopback, "
         "timebase_ppm, missing_code)"},
        // Outside text is shown on one line, escaped.
        {"seed=1\n2", "seed must be a whole number from 0 to 18446744073709551615, not \"1\\n2\""},
        {"driver=\x1b[2J\xff", "driver must be installed or none, not \"\\x1b[2J\\xff\""},
        {"col\tour=1",
         "unknown key \"col\\tour\" (keys are devices, driver, overrun, seed, timescale, "
         "gain_error, "
         "offset, dead, short, noise, spur, stuck_bit, ao_gain, ao_stuck, no_loopback, "
         "timebase_ppm, missing_code)"},
        {"offset=1:\x1b",
         "offset item \"1:\\x1b\" is not CH:COUNTS with CH an input from 0 to 15 "
         "and COUNTS from -65536 to 65536"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        const SimConfig got = ParseSimConfig(c.text, err);
        EXPECT_TRUE(Same(got, SimConfig{})) << c.text;
        // Compares the complete output, so a second message, a missing line end or an unescaped
        // byte would fail.
        EXPECT_EQ(err.str(), std::string("nulbase: NULBASE_SIM: ") + c.problem +
                                 "; using the default simulated board\n");
    }
}

// A pasted page in the variable gives a line of its start and its length, not the page.
TEST(SimConfig, AVeryLongBadValueIsShortened) {
    // 77 * 1024 is 78,848 nines, the length the message must state. Only the first 24 characters
    // of the value are echoed.
    const std::string value(77 * 1024, '9');
    std::ostringstream err;
    EXPECT_TRUE(Same(ParseSimConfig("seed=" + value, err), SimConfig{}));
    EXPECT_EQ(err.str(),
              "nulbase: NULBASE_SIM: seed must be a whole number from 0 to "
              "18446744073709551615, not \"" +
                  std::string(24, '9') +
                  "... (78848 characters)\"; using the default simulated board\n");
    // Empties the stream, so that the length measured below belongs to the second message alone.
    err.str("");
    // A text without an equals sign is a different problem from a bad value, and the bound of 200
    // characters shows that 100,000 of them are cut there too.
    ParseSimConfig(std::string(100000, 'k'), err);
    EXPECT_LT(err.str().size(), 200u) << err.str().substr(0, 200);
}

// The environment belongs to the whole process. The variable is removed first, so that a value
// from the calling shell has no influence, and removed again at the end, so that later tests do
// not find seed=77. The checks are EXPECT and not ASSERT, so a failure still reaches that last
// removal.
TEST(SimConfig, ReadFromTheEnvironment) {
    ::unsetenv(TrxSim::ConfigVariable);
    std::ostringstream err;
    // An unset variable counts as an empty text: default board, no message.
    EXPECT_TRUE(Same(TrxSim::SimConfigFromEnvironment(err), SimConfig{}));
    ::setenv(TrxSim::ConfigVariable, "seed=77", 1);
    EXPECT_EQ(TrxSim::SimConfigFromEnvironment(err).noiseSeed, 77u);
    ::unsetenv(TrxSim::ConfigVariable);
    // One stream serves both reads, so this covers the unset and the set variable.
    EXPECT_EQ(err.str(), "");
}

}  // namespace

namespace {

using TrxSim::BoardFaults;

// With() for faults alone: starts from a default BoardFaults and applies one change.
BoardFaults Faults(void (*change)(BoardFaults&)) {
    BoardFaults f;
    change(f);
    return f;
}

TEST(SimConfigFaults, ValidFaultTexts) {
    struct Case {
        // A std::string, since some texts are put together at run time, such as the one with
        // 10,000 zeros.
        std::string text;
        BoardFaults expected;
    };
    const Case cases[] = {
        {"gain_error=13:1000", Faults([](BoardFaults& f) { f.inputs[13].gainErrorPpm = 1000; })},
        {"gain_error = 0:-1000000 , 15:+1e6 ,3:0.5", Faults([](BoardFaults& f) {
             // Numbers may carry a sign or an exponent and blanks around them, and both ends of
             // the range, -1,000,000 and 1,000,000 ppm, are still allowed.
             f.inputs[0].gainErrorPpm = -1e6;
             f.inputs[15].gainErrorPpm = 1e6;
             f.inputs[3].gainErrorPpm = 0.5;
         })},
        {"offset=8:100,9:-65536,10:65536,11:0.25", Faults([](BoardFaults& f) {
             f.inputs[8].offsetCounts = 100;
             f.inputs[9].offsetCounts = -65536;
             f.inputs[10].offsetCounts = 65536;
             f.inputs[11].offsetCounts = 0.25;
         })},
        {"dead=0,13:2.5,4:-15,5:15", Faults([](BoardFaults& f) {
             // An item without a level means 0 V. The level may go as far as 15 V either way, both
             // ends included.
             f.inputs[0].deadVolts = 0.0;
             f.inputs[13].deadVolts = 2.5;
             f.inputs[4].deadVolts = -15.0;
             f.inputs[5].deadVolts = 15.0;
         })},
        // 15 has no higher neighbour: it joins 14, the same short as 14's.
        {"short=3,15", Faults([](BoardFaults& f) {
             f.shorts[3] = true;
             f.shorts[14] = true;
         })},
        {"short=14,15", Faults([](BoardFaults& f) { f.shorts[14] = true; })},
        {"noise=8:10,0:0,1:65536", Faults([](BoardFaults& f) {
             f.inputs[8].extraNoiseCountsRms = 10;
             f.inputs[1].extraNoiseCountsRms = 65536;
         })},
        // Several spurs may share an input.
        {"spur=8:1234:0.5,8:50:0,2:10000000:20,3:0.001:1", Faults([](BoardFaults& f) {
             // The spurs are expected in the order of the text; 10,000,000 Hz and 20 V are the
             // highest values accepted.
             f.inputs[8].spurs = {{1234.0, 0.5}, {50.0, 0.0}};
             f.inputs[2].spurs = {{10e6, 20.0}};
             f.inputs[3].spurs = {{0.001, 1.0}};
         })},
        {"spur=1:1:1,1:2:1,1:3:1,1:4:1,1:5:1,1:6:1,1:7:1,1:8:1", Faults([](BoardFaults& f) {
             // Eight spurs are the most one input takes; a ninth is refused in the bad texts
             // below.
             for (int k = 1; k <= 8; ++k) {
                 f.inputs[1].spurs.push_back({double(k), 1.0});
             }
         })},
        {"stuck_bit=2:0:0,2:7:1,4:3:1,0:1:0", Faults([](BoardFaults& f) {
             // The first mask holds the bits stuck at 1, the second those stuck at 0, with bit n
             // as 1 << n. For port 2, bit 7 at 1 gives 0x80 in the first and bit 0 at 0 gives 0x01
             // in the second.
             f.ports[2] = {0x80, 0x01};
             f.ports[4] = {0x08, 0x00};
             f.ports[0] = {0x00, 0x02};
         })},
        {"ao_gain=0:1000,1:-2000", Faults([](BoardFaults& f) {
             f.outputs[0].gainErrorPpm = 1000;
             f.outputs[1].gainErrorPpm = -2000;
         })},
        {"ao_stuck=0:40000,1:0", Faults([](BoardFaults& f) {
             f.outputs[0].stuckCode = 40000;
             f.outputs[1].stuckCode = 0;
         })},
        {"ao_stuck=1:65535", Faults([](BoardFaults& f) { f.outputs[1].stuckCode = 65535; })},
        {"no_loopback=1", Faults([](BoardFaults& f) { f.outputs[1].loopbackBroken = true; })},
        {"no_loopback=0,1", Faults([](BoardFaults& f) {
             f.outputs[0].loopbackBroken = true;
             f.outputs[1].loopbackBroken = true;
         })},
        {"timebase_ppm=-100000", Faults([](BoardFaults& f) { f.timeBasePpm = -100000; })},
        {"timebase_ppm=+50", Faults([](BoardFaults& f) { f.timeBasePpm = 50; })},
        {"timebase_ppm=1e5", Faults([](BoardFaults& f) { f.timeBasePpm = 100000; })},
        {"missing_code=0:3:1,0:15:0,7:0:1", Faults([](BoardFaults& f) {
             // The two masks are separate fields for an input: bit 3 at 1 sets 0x0008 in
             // codeBitsHigh and bit 15 at 0 sets 0x8000 in codeBitsLow, the top bit of a 16-bit
             // code.
             f.inputs[0].codeBitsHigh = 0x0008;
             f.inputs[0].codeBitsLow = 0x8000;
             f.inputs[7].codeBitsHigh = 0x0001;
         })},
        // A key given again replaces its whole list, as the other keys' last value holds.
        {"gain_error=3:100;gain_error=4:200",
         Faults([](BoardFaults& f) { f.inputs[4].gainErrorPpm = 200; })},
        {"stuck_bit=1:1:1;stuck_bit=1:2:0",
         Faults([](BoardFaults& f) { f.ports[1].stuckLow = 4; })},
        // Different keys on one input add up.
        {"gain_error=5:10;offset=5:-3;noise=5:2;missing_code=5:1:0", Faults([](BoardFaults& f) {
             f.inputs[5].gainErrorPpm = 10;
             f.inputs[5].offsetCounts = -3;
             f.inputs[5].extraNoiseCountsRms = 2;
             f.inputs[5].codeBitsLow = 2;
         })},
        // Leading zeros are still the number; a long string of them is no problem.
        {"ao_stuck=0:" + std::string(10000, '0') + "7",
         Faults([](BoardFaults& f) { f.outputs[0].stuckCode = 7; })},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        const SimConfig got = ParseSimConfig(c.text, err);
        // The texts are cut to 80 characters in failures, as one of them runs to more than 10,000.
        EXPECT_TRUE(got.faults == c.expected) << c.text.substr(0, 80);
        EXPECT_EQ(err.str(), "") << c.text.substr(0, 80);
    }
    // The rest of the configuration stays as it was.
    std::ostringstream err;
    // A fault sits between ordinary settings in this text, so neither kind may reset the other.
    const SimConfig got = ParseSimConfig("seed=4;dead=3;timescale=2", err);
    EXPECT_EQ(got.noiseSeed, 4u);
    EXPECT_EQ(got.timingScale, 2.0);
    EXPECT_EQ(got.faults.inputs[3].deadVolts, 0.0);
    EXPECT_EQ(err.str(), "");
}

TEST(SimConfigFaults, BadFaultTextsGiveOneLineAndTheDefaultBoard) {
    // The tails below are shared by the cases of one key. They follow the quoted item, so a case
    // spells out only the key and the item it expects to see echoed.
    const std::string gain =
        " is not CH:PPM with CH an input from 0 to 15 and PPM from -1000000 to 1000000";
    const std::string offset =
        " is not CH:COUNTS with CH an input from 0 to 15 and COUNTS from -65536 to 65536";
    const std::string noise =
        " is not CH:COUNTS_RMS with CH an input from 0 to 15 and COUNTS_RMS from 0 to 65536";
    const std::string dead =
        " is not CH or CH:VOLTS with CH an input from 0 to 15 and VOLTS from -15 to 15";
    const std::string shorted = " is not CH with CH an input from 0 to 15";
    const std::string spur =
        " is not CH:HZ:VOLTS with CH an input from 0 to 15, HZ more than 0 up to 10000000 and "
        "VOLTS (peak) from 0 to 20";
    const std::string stuck =
        " is not PORT:BIT:0|1 with PORT a digital port from 0 to 4 and BIT from 0 to 7";
    const std::string missing =
        " is not CH:BIT:0|1 with CH an input from 0 to 15 and BIT a converter bit from 0 to 15";
    const std::string aoGain =
        " is not OUT:PPM with OUT an output 0 or 1 and PPM from -1000000 to 1000000";
    const std::string aoStuck =
        " is not OUT:CODE with OUT an output 0 or 1 and CODE a whole number from 0 to 65535";
    const std::string loop = " is not OUT with OUT an output 0 or 1";
    // This key takes one number and no list, so the message quotes the complete value, and 5,6 is
    // refused as one bad number and not as two items.
    const std::string timebase = "timebase_ppm must be a number from -100000 to 100000, not ";
    // Behind "3:" these make an item of 5,002 characters. The two characters before the digits
    // count towards the 24 echoed, which leaves 22 nines; timebase_ppm has no such prefix and
    // shows 24 of its 5,000.
    const std::string longDigits(5000, '9');
    // A long value is echoed as its first 24 characters and its length.
    const std::string nines(22, '9');

    struct Case {
        std::string text;
        std::string problem;
    };
    // 1e400 is too large for a double and 1e-400 too small; the second would round to 0, which is
    // in range for a gain error, and is refused all the same. Naming an input, output or bit twice
    // is an error even with equal values, as in offset=8:1,8:1, whereas spur may repeat an input
    // and is limited by number instead.
    const Case cases[] = {
        // gain_error: form, channel, range, overflow, underflow, junk, emptiness.
        {"gain_error=13", "gain_error item \"13\"" + gain},
        {"gain_error=13:1000:5", "gain_error item \"13:1000:5\"" + gain},
        {"gain_error=16:1000", "gain_error item \"16:1000\"" + gain},
        {"gain_error=-1:1000", "gain_error item \"-1:1000\"" + gain},
        {"gain_error=13:1000001", "gain_error item \"13:1000001\"" + gain},
        {"gain_error=13:-1000000.5", "gain_error item \"13:-1000000.5\"" + gain},
        {"gain_error=13:1e400", "gain_error item \"13:1e400\"" + gain},
        {"gain_error=13:1e-400", "gain_error item \"13:1e-400\"" + gain},
        {"gain_error=13:nan", "gain_error item \"13:nan\"" + gain},
        {"gain_error=13:inf", "gain_error item \"13:inf\"" + gain},
        {"gain_error=13:12ppm", "gain_error item \"13:12ppm\"" + gain},
        {"gain_error=13:+-5", "gain_error item \"13:+-5\"" + gain},
        {"gain_error=13:++5", "gain_error item \"13:++5\"" + gain},
        {"gain_error=13:+", "gain_error item \"13:+\"" + gain},
        {"gain_error=1.5:10", "gain_error item \"1.5:10\"" + gain},
        {"gain_error=99999999999999999999:10",
         "gain_error item \"99999999999999999999:10\"" + gain},
        {"gain_error=", "gain_error item \"\"" + gain},
        {"gain_error=3:1,", "gain_error item \"\"" + gain},
        {"gain_error=3:" + longDigits,
         "gain_error item \"3:" + nines + "... (5002 characters)\"" + gain},
        {"gain_error=3:1,3:2", "gain_error names input 3 twice"},
        // offset and noise share the form; noise is never negative.
        {"offset=8:65537", "offset item \"8:65537\"" + offset},
        {"offset=8:-1e300", "offset item \"8:-1e300\"" + offset},
        {"offset=8:x", "offset item \"8:x\"" + offset},
        {"offset=8:1,8:1", "offset names input 8 twice"},
        {"noise=8:-1", "noise item \"8:-1\"" + noise},
        {"noise=8:65536.5", "noise item \"8:65536.5\"" + noise},
        {"noise=8", "noise item \"8\"" + noise},
        // dead: the level is optional, within the rails.
        {"dead=13:15.5", "dead item \"13:15.5\"" + dead},
        {"dead=13:-1e999", "dead item \"13:-1e999\"" + dead},
        {"dead=13:1:2", "dead item \"13:1:2\"" + dead},
        {"dead=13:", "dead item \"13:\"" + dead},
        {"dead=x", "dead item \"x\"" + dead},
        {"dead=13,13:1", "dead names input 13 twice"},
        {"short=16", "short item \"16\"" + shorted},
        {"short=3:4", "short item \"3:4\"" + shorted},
        {"short=", "short item \"\"" + shorted},
        {"short=2,2", "short names input 2 twice"},
        // spur: a frequency above 0, a level of 0 or more.
        {"spur=8:0:1", "spur item \"8:0:1\"" + spur},
        {"spur=8:-50:1", "spur item \"8:-50:1\"" + spur},
        {"spur=8:10000001:1", "spur item \"8:10000001:1\"" + spur},
        {"spur=8:50:-1", "spur item \"8:50:-1\"" + spur},
        {"spur=8:50:20.5", "spur item \"8:50:20.5\"" + spur},
        {"spur=8:50", "spur item \"8:50\"" + spur},
        {"spur=8:1e-400:1", "spur item \"8:1e-400:1\"" + spur},
        {"spur=1:1:1,1:2:1,1:3:1,1:4:1,1:5:1,1:6:1,1:7:1,1:8:1,1:9:1",
         "spur gives input 1 more than 8 spurs"},
        // stuck_bit: eight bits on five ports, a level of 0 or 1.
        {"stuck_bit=5:0:1", "stuck_bit item \"5:0:1\"" + stuck},
        {"stuck_bit=2:8:1", "stuck_bit item \"2:8:1\"" + stuck},
        {"stuck_bit=2:0:2", "stuck_bit item \"2:0:2\"" + stuck},
        {"stuck_bit=2:0:high", "stuck_bit item \"2:0:high\"" + stuck},
        {"stuck_bit=2:0", "stuck_bit item \"2:0\"" + stuck},
        {"stuck_bit=2:0:01", "stuck_bit item \"2:0:01\"" + stuck},
        {"stuck_bit=2:0:0,2:0:1", "stuck_bit names bit 0 of port 2 twice"},
        {"missing_code=0:16:1", "missing_code item \"0:16:1\"" + missing},
        {"missing_code=16:0:1", "missing_code item \"16:0:1\"" + missing},
        {"missing_code=0:3", "missing_code item \"0:3\"" + missing},
        {"missing_code=0:3:1,0:3:1", "missing_code names bit 3 of input 0 twice"},
        // The outputs.
        {"ao_gain=2:10", "ao_gain item \"2:10\"" + aoGain},
        {"ao_gain=0:2e6", "ao_gain item \"0:2e6\"" + aoGain},
        {"ao_gain=0:1,0:2", "ao_gain names output 0 twice"},
        {"ao_stuck=0:65536", "ao_stuck item \"0:65536\"" + aoStuck},
        {"ao_stuck=0:-1", "ao_stuck item \"0:-1\"" + aoStuck},
        {"ao_stuck=0:1.5", "ao_stuck item \"0:1.5\"" + aoStuck},
        {"ao_stuck=0:" + longDigits,
         "ao_stuck item \"0:" + nines + "... (5002 characters)\"" + aoStuck},
        {"ao_stuck=0", "ao_stuck item \"0\"" + aoStuck},
        {"ao_stuck=1:5,1:6", "ao_stuck names output 1 twice"},
        {"no_loopback=2", "no_loopback item \"2\"" + loop},
        {"no_loopback=0,0", "no_loopback names output 0 twice"},
        {"no_loopback=", "no_loopback item \"\"" + loop},
        // The time base.
        {"timebase_ppm=100001", timebase + "\"100001\""},
        {"timebase_ppm=-100000.01", timebase + "\"-100000.01\""},
        {"timebase_ppm=1e400", timebase + "\"1e400\""},
        {"timebase_ppm=1e-400", timebase + "\"1e-400\""},
        {"timebase_ppm=", timebase + "\"\""},
        {"timebase_ppm=5,6", timebase + "\"5,6\""},
        {"timebase_ppm=" + longDigits, timebase + "\"99" + nines + "... (5000 characters)\""},
        // A good fault before a bad one is dropped too.
        {"dead=3;gain_error=3:x", "gain_error item \"3:x\"" + gain},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        const SimConfig got = ParseSimConfig(c.text, err);
        // Same covers the seed and the devices as well as the faults, so a fault kept from before
        // the bad item would show.
        EXPECT_TRUE(Same(got, SimConfig{})) << c.text.substr(0, 80);
        EXPECT_EQ(err.str(),
                  "nulbase: NULBASE_SIM: " + c.problem + "; using the default simulated board\n")
            << c.text.substr(0, 80);
    }
}

TEST(SimConfigFaults, AVeryLongListIsReadToItsEnd) {
    // 16 inputs, then the same again: the repeat is found however long the text.
    std::string text = "offset=";
    // 32 items of about 2,000 characters make a text of roughly 64,000. The zeros in front of the
    // 1 are valid, so nothing is wrong before the 17th item, which names input 0 again.
    for (int round = 0; round < 2; ++round) {
        for (int ch = 0; ch < 16; ++ch) {
            text += std::to_string(ch) + ":" + std::string(2000, '0') + "1,";
        }
    }
    // Drops the last comma, which would add an empty item and with it a second error.
    text.pop_back();
    std::ostringstream err;
    EXPECT_TRUE(Same(ParseSimConfig(text, err), SimConfig{}));
    EXPECT_EQ(err.str(),
              "nulbase: NULBASE_SIM: offset names input 0 twice; using the default simulated "
              "board\n");
}

}  // namespace
