#pragma once
// Requests written the way the program writes them (the library's builders, then Refresh), for
// the fake board's fixture and for the tests on the kernel's driver alike.

#include <cstdint>
#include <optional>
#include <vector>

#include "component/DispatchIds.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"
#include "library/BufferRetrieval.h"
#include "library/DataArray.h"
#include "library/RequestBuilders.h"

namespace ComediTest {

struct Entry {
    std::int16_t channel = 0;
    float gain = -1.0f;
    std::int16_t inputMode = 0;
};

// A buffered analog-input request as the acquisition window builds it.
struct Acquisition {
    std::vector<Entry> list{Entry{}};
    float frequency = 100000.0f;  // per channel
    float samples = 1000.0f;      // per channel
    std::int16_t transferChoice = VantrelLibrary::TransferChoice::Dma;
    std::optional<std::int16_t> triggerPolarity;
    bool externalClock = false;
    bool zeroCorrection = false;
};

// Builds the request as Acquire does, without executing it.
inline void BuildAcquisition(VnsrLib::VantrelSR& sr, VnsrLib::VantrelLDD& ldd, std::int16_t device,
                             const Acquisition& a) {
    std::vector<std::int16_t> channels;
    std::vector<float> gains;
    std::vector<std::int16_t> modes;
    for (const Entry& e : a.list) {
        channels.push_back(e.channel);
        gains.push_back(e.gain);
        modes.push_back(e.inputMode);
    }
    sr.SetProperty(VnsrLib::SrId::ZeroCorrection,
                   VnsrLib::Value(a.zeroCorrection ? VnsrLib::ZeroCorrectionCode::On
                                                   : VnsrLib::ZeroCorrectionCode::Off));
    VantrelLibrary::SetupBufferedInput(
        sr, ldd, device, VnsrLib::SubsystemCode::AnalogInput, channels, gains, a.frequency,
        a.samples, static_cast<std::int16_t>(a.list.size()), 1, a.transferChoice, modes);
    if (a.triggerPolarity) {
        VantrelLibrary::SetStartOnDigitalTrigger(sr, *a.triggerPolarity);
    }
    if (a.externalClock) {
        VantrelLibrary::SetExternalClock(sr);
    }
}

// The filled buffer as the window retrieves it.
inline void FetchBlock(VnsrLib::VantrelSR& sr, const Acquisition& a,
                       VantrelLibrary::VoltsArray& volts, VantrelLibrary::CountsArray& counts) {
    const auto n = static_cast<std::int32_t>(a.list.size());
    const auto s = static_cast<std::int32_t>(a.samples);
    volts.Redim(n, s);
    counts.Redim(n, s);
    VantrelLibrary::MyGetVantrelAIBuffer(sr, 0, volts, counts);
}

// A single value as the tool windows build it, without executing it.
inline void BuildSingleValue(VnsrLib::VantrelSR& sr, VnsrLib::VantrelLDD& ldd, std::int16_t device,
                             std::int16_t subsystem, std::int16_t channel, float gain,
                             std::optional<double> ioValue) {
    const std::int16_t none = 0;
    VantrelLibrary::SetupSingleValue(sr, ldd, device, subsystem, channel, gain, none, none);
    if (ioValue) {
        sr.SetProperty(VnsrLib::SrId::IoValue, VnsrLib::Value(*ioValue));
    }
}

}  // namespace ComediTest
