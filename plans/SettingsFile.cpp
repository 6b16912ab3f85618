/*
 * Reads a settings file into an AcquisitionRequest, and writes a description back out in the
 * sidecar's format. ReadSettingsFile loads the bytes, ParseSettingsText checks size and JSON
 * syntax, and Request checks the fields one after another, so the first bad field ends the
 * reading. A refusal travels as a thrown Refusal to the single catch in ParseSettingsText, which
 * turns it into the error text. On the way out, DescribeRequest fills the description from a
 * request and WriteSettingsFile saves it.
 */
#include "plans/SettingsFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "export/OutputFile.h"
#include "export/Sidecar.h"
#include "library/DeviceSession.h"

namespace TestPlans {

namespace {

using Json = nlohmann::json;

// Thrown and caught only within this file. It is no std::exception, so the catch in
// ParseSettingsText takes refusals and lets other exceptions pass.
struct Refusal {
    std::string message;
};

// The second argument continues the sentence after the field's name, as in: field
// "entries[2].gain" is missing.
[[noreturn]] void Refuse(const std::string& field, const std::string& accepted) {
    throw Refusal{"field \"" + field + "\" " + accepted};
}

// An explicit null counts as absent, so optional fields fall back to their defaults and required
// ones are reported missing. The pointer refers into object and lives only as long as it does.
const Json* Field(const Json& object, const char* name) {
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// name is the key looked up in object; path is the place shown in the message, such as
// "entries[2].channel".
const Json& Required(const Json& object, const char* name, const std::string& path,
                     const std::string& accepted) {
    const Json* f = Field(object, name);
    if (f == nullptr) {
        Refuse(path, "is missing; it must be " + accepted);
    }
    return *f;
}

// Both bounds are accepted values. hi must not be negative, because it is cast to unsigned below.
// A number written as 5.0 is refused, since the JSON library holds it as floating point.
std::int64_t Integer(const Json& v, const std::string& path, std::int64_t lo, std::int64_t hi) {
    const std::string accepted =
        "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    if (!v.is_number_integer()) {
        Refuse(path, "must be " + accepted);
    }
    // Read as unsigned when it does not fit a signed one, so a huge number is refused, not
    // wrapped.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) {
        Refuse(path, "must be " + accepted);
    }
    const auto n = v.get<std::int64_t>();
    if (n < lo || n > hi) {
        Refuse(path, "must be " + accepted);
    }
    return n;
}

std::string Word(const Json& object, const char* name, std::initializer_list<const char*> words,
                 const char* fallback) {
    const Json* f = Field(object, name);
    std::string accepted = "one of";
    for (const char* w : words) {
        // The bare "one of" is 6 characters long, so the first word follows a space and later ones
        // a comma: one of "DMA", "interrupt".
        accepted += std::string(accepted.size() > 6 ? ", \"" : " \"") + w + "\"";
    }
    if (f == nullptr) {
        return fallback;
    }
    // The comparison is exact, including case. The string test comes first because
    // get<std::string>() throws on other types.
    if (!f->is_string() || std::none_of(words.begin(), words.end(), [&](const char* w) {
            return f->get<std::string>() == w;
        })) {
        Refuse(name, "must be " + accepted);
    }
    return f->get<std::string>();
}

VantrelLibrary::AcquisitionRequest Request(const Json& root, bool& analogTrigger) {
    if (!root.is_object()) {
        throw Refusal{"it is not a JSON object"};
    }
    VantrelLibrary::AcquisitionRequest r;
    // Channels, input modes and gains go into three parallel lists, one element each per entry;
    // DescribeRequest relies on their equal lengths.
    const Json& entries = Required(root, "entries", "entries", "a list of 1 to 256 entries");
    if (!entries.is_array() || entries.empty() || entries.size() > 256) {
        Refuse("entries", "must be a list of 1 to 256 entries");
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string at = "entries[" + std::to_string(i) + "]";
        const Json& e = entries[i];
        if (!e.is_object()) {
            Refuse(at, "must be an object with channel, input_mode and gain");
        }
        // 32767 is the largest int16_t, so the cast cannot change a value that passed the range
        // check.
        r.ChannelList.push_back(static_cast<std::int16_t>(
            Integer(Required(e, "channel", at + ".channel", "a channel number"), at + ".channel", 0,
                    32767)));
        const Json* mode = Field(e, "input_mode");
        const std::int64_t m = mode == nullptr ? 0 : Integer(*mode, at + ".input_mode", 0, 3);
        // The range 0 to 3 still contains 1, which is not an accepted mode and is refused
        // separately. An absent mode is 0.
        if (m == 1) {
            Refuse(at + ".input_mode", "must be 0, 2 or 3");
        }
        r.InputModeList.push_back(static_cast<std::int16_t>(m));
        const Json& gain = Required(e, "gain", at + ".gain", "one of -1, -2, -4, -8, 1, 2, 4, 8");
        // Exact comparison of doubles is sound here because these whole numbers have exact
        // representations; the later cast to float loses nothing either.
        constexpr std::array kGains{-1.0, -2.0, -4.0, -8.0, 1.0, 2.0, 4.0, 8.0};
        if (!gain.is_number() ||
            std::find(kGains.begin(), kGains.end(), gain.get<double>()) == kGains.end()) {
            Refuse(at + ".gain", "must be one of -1, -2, -4, -8, 1, 2, 4, 8");
        }
        r.GainList.push_back(static_cast<float>(gain.get<double>()));
    }
    const Json* device = Field(root, "device");
    r.DeviceNumber = device == nullptr
                         ? 0
                         : static_cast<std::int16_t>(Integer(*device, "device", -32768, 32767));
    const Json& rate = Required(root, "requested_rate_Hz", "requested_rate_Hz",
                                "a number of samples per second from 0.001 to 10000000");
    if (!rate.is_number() || !(rate.get<double>() >= 1e-3 && rate.get<double>() <= 1e7)) {
        Refuse("requested_rate_Hz",
               "must be a number of samples per second from 0.001 to 10000000");
    }
    r.Frequency = static_cast<float>(rate.get<double>());
    // The entries share a total of 16777216 samples: one entry may take all of them, 3 entries
    // 5592405 each, 256 entries 65536 each. The division needs the check above that the list is
    // not empty.
    const std::int64_t most = (std::int64_t{1} << 24) / static_cast<std::int64_t>(entries.size());
    r.Samples = static_cast<std::int32_t>(
        Integer(Required(root, "samples_per_channel", "samples_per_channel", "a whole number"),
                "samples_per_channel", 1, most));
    // 2 stands for DMA and 1 for interrupt. An absent field gives DMA, and in the lines below a
    // start on command, the rising edge and the internal clock.
    r.TransferChoice = Word(root, "transfer", {"DMA", "interrupt"}, "DMA") == "DMA" ? 2 : 1;
    r.ExternalTrigger = Word(root, "start", {"on command", "external digital trigger"},
                             "on command") != "on command";
    r.TriggerPolarity = Word(root, "trigger_edge", {"rising", "falling"}, "rising") == "falling";
    r.ExternalClock = Word(root, "clock", {"internal", "external pacer"}, "internal") != "internal";
    // Types are checked before the get<bool>() calls below, which would otherwise throw the JSON
    // library's own exception instead of a Refusal naming the field.
    for (const char* flag : {"zero_correction", "analog_trigger_requested"}) {
        const Json* f = Field(root, flag);
        if (f != nullptr && !f->is_boolean()) {
            Refuse(flag, "must be true or false");
        }
    }
    const Json* zero = Field(root, "zero_correction");
    r.ZeroCorrection = zero != nullptr && zero->get<bool>();
    const Json* analog = Field(root, "analog_trigger_requested");
    // Set as the last step, so a refused file leaves the caller's flag untouched.
    analogTrigger = analog != nullptr && analog->get<bool>();
    return r;
}

}  // namespace

SettingsRead ParseSettingsText(std::string_view text, const std::string& fileName) {
    SettingsRead result;
    const std::string prefix = "The settings file \"" + fileName + "\" was not used: ";
    if (text.size() > LargestSettingsBytes) {
        result.error =
            prefix + "it is larger than " + std::to_string(LargestSettingsBytes) + " bytes";
        return result;
    }
    // The last argument turns parse exceptions off; bad syntax gives a discarded value instead,
    // tested next. Empty text ends here too.
    const Json root = Json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) {
        result.error = prefix + "it is not JSON";
        return result;
    }
    try {
        // The assignment happens only after Request has returned, so after a refusal request stays
        // empty and error is set.
        result.request = Request(root, result.analogTriggerRequested);
    } catch (const Refusal& r) {
        result.error = prefix + r.message;
    }
    return result;
}

SettingsRead ReadSettingsFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // One byte more than the limit, so that a file that is too large yields a text longer than the
    // limit and ParseSettingsText refuses it, without the rest being read.
    std::vector<char> bytes(LargestSettingsBytes + 1);
    if (in) {
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file shorter than the buffer also sets the fail state, but together with end of file; that
    // is the normal case. Failure without end of file means it did not open or could not be read.
    if (!in && !in.eof()) {
        SettingsRead result;
        result.error = "The settings file \"" + path + "\" does not open for reading.";
        return result;
    }
    // gcount() is the number of bytes really read; the rest of the buffer is only zero filling and
    // must not reach the parser.
    return ParseSettingsText(std::string_view(bytes.data(), static_cast<std::size_t>(in.gcount())),
                             path);
}

DataExport::AcquisitionDescription DescribeRequest(const VantrelLibrary::AcquisitionRequest& r,
                                                   std::int32_t ratePeriodTics,
                                                   VnsrLib::VantrelSR& serviceRequest,
                                                   const std::string& programVersion) {
    DataExport::AcquisitionDescription d;
    for (std::size_t i = 0; i < r.ChannelList.size(); ++i) {
        // The driver is given a copy, while the description takes the gain from the request
        // itself. A code that does not convert to 16 bits is recorded as -1.
        float gain = r.GainList[i];
        d.entries.push_back({r.ChannelList[i], r.InputModeList[i], r.GainList[i],
                             serviceRequest.GainToCode(gain).ToInt16().value_or(-1)});
    }
    d.requestedRate = r.Frequency;
    d.ratePeriodTics = ratePeriodTics;
    d.samplesPerChannel = r.Samples;
    d.deviceNumber = r.DeviceNumber;
    d.transfer = r.TransferChoice == VantrelLibrary::TransferChoice::Dma ? "DMA" : "interrupt";
    d.externalTrigger = r.ExternalTrigger;
    d.triggerPolarity = r.TriggerPolarity;
    d.externalClock = r.ExternalClock;
    d.zeroCorrection = r.ZeroCorrection;
    // This is the time of the call; the request itself carries no time.
    d.blockEnded = std::chrono::system_clock::now();
    d.programVersion = programVersion;
    return d;
}

bool WriteSettingsFile(const std::string& path, const DataExport::AcquisitionDescription& d,
                       std::string& reason) {
    return DataExport::WriteFileReplacing(path, DataExport::SidecarText("", d, nullptr), reason);
}

}  // namespace TestPlans
