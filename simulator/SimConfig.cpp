/*
 * Builds a SimConfig from text holding key=value settings separated by semicolons. ParseSimConfig
 * splits the text and hands each setting to Apply, which stores the general keys itself and offers
 * the rest to ApplyFault. Bad input is thrown as ParseError from any depth and caught in
 * ParseSimConfig alone, so one bad setting discards the good ones too. When a general key is
 * repeated, the last value wins.
 */
#include "simulator/SimConfig.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string_view>

#include "simulator/ConfigText.h"
#include "simulator/FaultKeys.h"

namespace TrxSim {

namespace {

constexpr double kLowestTimingScale = 1e-6;
constexpr double kHighestTimingScale = 1e6;

using ConfigText::Lower;
using ConfigText::Number;
using ConfigText::ParseError;
using ConfigText::Quoted;
using ConfigText::Split;
using ConfigText::Trim;

// Reads items of the form number[:model][/noai]. For "0, 1:ABC/noai" device 0 keeps the default
// model and its analog input, while device 1 gets model ABC and no analog input. The word none
// gives an empty list, so no device is installed.
std::vector<SimDevice> ParseDevices(std::string_view value) {
    if (Lower(value) == "none") {
        return {};
    }
    std::vector<SimDevice> devices;
    for (std::string_view item : Split(value, ',')) {
        item = Trim(item);
        const auto options = Split(item, '/');
        SimDevice d;
        // Starts at 1 because element 0 is the device text itself.
        for (std::size_t i = 1; i < options.size(); ++i) {
            if (Lower(Trim(options[i])) != "noai") {
                throw ParseError{"device option " + Quoted(Trim(options[i])) +
                                 " is not known (the option is noai)"};
            }
            d.hasAnalogInput = false;
        }
        const std::string_view deviceText = Trim(options.front());
        const auto colon = deviceText.find(':');
        // Without a colon, find returns npos and substr takes the whole text as the number.
        const std::string_view number = Trim(deviceText.substr(0, colon));
        const auto n = Number<std::int16_t>(number);
        if (!n) {
            throw ParseError{"device number " + Quoted(number) +
                             " is not a whole number from -32768 to 32767"};
        }
        d.number = *n;
        if (colon != std::string_view::npos) {
            const std::string_view model = Trim(deviceText.substr(colon + 1));
            if (model.empty()) {
                throw ParseError{"device " + std::to_string(*n) + " has an empty model name"};
            }
            d.model = std::string(model);
        }
        // Only the number is compared, so one number listed with two different models is still
        // refused.
        const bool taken = std::any_of(devices.begin(), devices.end(),
                                       [&](const SimDevice& o) { return o.number == d.number; });
        if (taken) {
            throw ParseError{"device " + std::to_string(d.number) + " is listed twice"};
        }
        devices.push_back(std::move(d));
    }
    return devices;
}

// Expects a key already in lower case. The value keeps its case, so a model name is stored as
// written; words such as installed are lowered where they are compared.
void Apply(SimConfig& config, const std::string& key, std::string_view value) {
    if (key == "devices") {
        config.devices = ParseDevices(value);
    } else if (key == "driver") {
        const std::string v = Lower(value);
        if (v != "installed" && v != "none") {
            throw ParseError{"driver must be installed or none, not " + Quoted(value)};
        }
        config.driverInstalled = v == "installed";
    } else if (key == "overrun") {
        const auto n = Number<int>(value);
        if (!n || *n < 0) {
            throw ParseError{"overrun must be a number of blocks, 0 or more, not " + Quoted(value)};
        }
        config.overrunAfterBlocks = *n;
    } else if (key == "seed") {
        const auto n = Number<std::uint64_t>(value);
        if (!n) {
            throw ParseError{"seed must be a whole number from 0 to 18446744073709551615, not " +
                             Quoted(value)};
        }
        config.noiseSeed = *n;
    } else if (key == "timescale") {
        const auto x = Number<double>(value);
        // Written as a negated range test so that NaN, which fails both comparisons, is refused as
        // well. Both limits are allowed.
        if (!x || !(*x >= kLowestTimingScale && *x <= kHighestTimingScale)) {
            throw ParseError{"timescale must be a number from 0.000001 to 1000000, not " +
                             Quoted(value)};
        }
        // The fault keys come last: ApplyFault sees only keys not handled above, and its false is
        // what makes a key unknown.
        config.timingScale = *x;
    } else if (!ApplyFault(config.faults, key, value)) {
        throw ParseError{"unknown key " + Quoted(key) +
                         " (keys are devices, driver, overrun, seed, timescale, gain_error, "
                         "offset, dead, short, noise, spur, stuck_bit, ao_gain, ao_stuck, "
                         "no_loopback, timebase_ppm, missing_code)"};
    }
}

}  // namespace

SimConfig ParseSimConfig(const std::string& text, std::ostream& err) {
    SimConfig config;
    try {
        for (std::string_view setting : Split(text, ';')) {
            setting = Trim(setting);
            // Empty settings are skipped, so a trailing or doubled semicolon does no harm.
            if (setting.empty()) {
                continue;
            }
            // Splits at the first equals sign; a later one stays in the value.
            const auto eq = setting.find('=');
            if (eq == std::string_view::npos) {
                throw ParseError{Quoted(setting) + " is not key=value"};
            }
            Apply(config, Lower(Trim(setting.substr(0, eq))), Trim(setting.substr(eq + 1)));
        }
    } catch (const ParseError& e) {
        err << "nulbase: " << ConfigVariable << ": " << e.what
            << "; using the default simulated board\n";
        // A fresh object is returned because config may already hold the settings that came before
        // the bad one.
        return SimConfig{};
    }
    return config;
}

// An unset variable gives the defaults without a message. An empty one does too, since it holds no
// setting to apply.
SimConfig SimConfigFromEnvironment(std::ostream& err) {
    const char* text = std::getenv(ConfigVariable);
    return text == nullptr ? SimConfig{} : ParseSimConfig(text, err);
}

}  // namespace TrxSim
