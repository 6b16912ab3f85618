// The simulator's configuration text.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "simulator/SimConfig.h"

namespace {

using TrxSim::ParseSimConfig;
using TrxSim::SimConfig;
using TrxSim::SimDevice;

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

bool Same(const SimConfig& a, const SimConfig& b) {
    return SameDevices(a.devices, b.devices) && a.driverInstalled == b.driverInstalled &&
           a.overrunAfterBlocks == b.overrunAfterBlocks && a.noiseSeed == b.noiseSeed &&
           a.timingScale == b.timingScale;
}

SimConfig With(void (*change)(SimConfig&)) {
    SimConfig c;
    change(c);
    return c;
}

TEST(SimConfig, ValidTexts) {
    struct Case {
        const char* text;
        SimConfig expected;
    };
    const Case cases[] = {
        {"", SimConfig{}},
        {"  ; ;", SimConfig{}},
        {"devices=0:TRX-5520,1:TRX-5521/noai;driver=none;overrun=3;seed=42;timescale=0.1",
         With([](SimConfig& c) {
             c.devices = {{0, "TRX-5520", true}, {1, "TRX-5521", false}};
             c.driverInstalled = false;
             c.overrunAfterBlocks = 3;
             c.noiseSeed = 42;
             c.timingScale = 0.1;
         })},
        {" devices = 2 , 5:TRX-5522 ; ", With([](SimConfig& c) {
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

TEST(SimConfig, BadTextsGiveOneLineAndTheDefaultBoard) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"colour=blue",
         "unknown key \"colour\" (keys are devices, driver, overrun, seed, timescale)"},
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
         "unknown key \"bogus\" (keys are devices, driver, overrun, seed, timescale)"},
        // Outside text is shown on one line, escaped.
        {"seed=1\n2", "seed must be a whole number from 0 to 18446744073709551615, not \"1\\n2\""},
        {"driver=\x1b[2J\xff", "driver must be installed or none, not \"\\x1b[2J\\xff\""},
        {"col\tour=1",
         "unknown key \"col\\tour\" (keys are devices, driver, overrun, seed, timescale)"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        const SimConfig got = ParseSimConfig(c.text, err);
        EXPECT_TRUE(Same(got, SimConfig{})) << c.text;
        EXPECT_EQ(err.str(), std::string("nulbase: NULBASE_SIM: ") + c.problem +
                                 "; using the default simulated board\n");
    }
}

// A pasted page in the variable gives a line of its start and its length, not the page.
TEST(SimConfig, AVeryLongBadValueIsShortened) {
    const std::string value(77 * 1024, '9');
    std::ostringstream err;
    EXPECT_TRUE(Same(ParseSimConfig("seed=" + value, err), SimConfig{}));
    EXPECT_EQ(err.str(),
              "nulbase: NULBASE_SIM: seed must be a whole number from 0 to "
              "18446744073709551615, not \"" +
                  std::string(24, '9') +
                  "... (78848 characters)\"; using the default simulated board\n");
    err.str("");
    ParseSimConfig(std::string(100000, 'k'), err);
    EXPECT_LT(err.str().size(), 200u) << err.str().substr(0, 200);
}

TEST(SimConfig, ReadFromTheEnvironment) {
    ::unsetenv(TrxSim::ConfigVariable);
    std::ostringstream err;
    EXPECT_TRUE(Same(TrxSim::SimConfigFromEnvironment(err), SimConfig{}));
    ::setenv(TrxSim::ConfigVariable, "seed=77", 1);
    EXPECT_EQ(TrxSim::SimConfigFromEnvironment(err).noiseSeed, 77u);
    ::unsetenv(TrxSim::ConfigVariable);
    EXPECT_EQ(err.str(), "");
}

}  // namespace
