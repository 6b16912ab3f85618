/*
 * Fills in the properties of a service request that the caller then executes. SetupBufferedInput
 * and SetupSingleValue are the complete recipes: each calls SelectRequest first and then the
 * smaller setters in a fixed order. All state lives in the request object, so a property keeps its
 * earlier value until a setter overwrites it. A refused argument raises a library error on the
 * spot, and whatever was written before it stays written.
 */
#include "library/RequestBuilders.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "component/DispatchIds.h"
#include "library/DeviceAccess.h"
#include "library/DeviceSession.h"
#include "library/LibraryError.h"

namespace VantrelLibrary {

namespace SrId = VnsrLib::SrId;
using VnsrLib::Value;

namespace {

// BufferNotify: 1 (not true) when there are buffers.
constexpr std::int16_t NotifyOn = 1;
constexpr std::int16_t NotifyOff = 0;
constexpr std::int16_t NoGainCode = 0;
// List requests put this in StartChannel and StopChannel, because their channel numbers come from
// the list entries instead.
constexpr std::int16_t FirstChannel = 0;

bool FitsInt16(std::int32_t v) {
    return v >= std::numeric_limits<std::int16_t>::min() &&
           v <= std::numeric_limits<std::int16_t>::max();
}

// Tells the builders whether a gain applies. For other subsystems they write gain code 0 and do
// not call GainToCode.
bool IsAnalog(std::int16_t subsystem) {
    return subsystem == VnsrLib::SubsystemCode::AnalogInput ||
           subsystem == VnsrLib::SubsystemCode::AnalogOutput;
}

// g + input mode x 8192 in 16-bit arithmetic: both the product and the sum must fit.
std::int16_t GainCodeWord(VnsrLib::VantrelSR& sr, float& gain, std::int16_t inputMode,
                          const char* routine) {
    const std::optional<std::int16_t> g = sr.GainToCode(gain).ToInt16();
    // The error call must not return, because *g is read below without another test.
    if (!g) {
        RaiseLibraryError(routine, LibraryErrorCode::InvalidSizeCode,
                          "GainToCode result does not fit a 16-bit integer!");
    }
    // Worked in 32 bits so that an overflow can be seen instead of wrapping. Input mode 3 gives 3
    // x 8192 = 24576, and with gain code 2 the word is 24578.
    const std::int32_t modeBits = std::int32_t{inputMode} * VnsrLib::InputModeStep;
    const std::int32_t word = std::int32_t{*g} + modeBits;
    // The product is tested by itself because a negative gain code could hide its overflow: mode 4
    // gives 32768, which does not fit, yet 32768 - 1 = 32767 would pass a test of the sum alone.
    if (!FitsInt16(modeBits) || !FitsInt16(word)) {
        RaiseLibraryError(routine, LibraryErrorCode::InvalidSizeCode,
                          "Check the Gain and Input Mode Arguments!");
    }
    return static_cast<std::int16_t>(word);
}

// The parameter type makes the Value hold a 16-bit integer even when a caller passes a plain
// literal such as 1. The sample total (a single) and the rate period (32 bits) bypass this helper
// for that reason.
void Write16(VnsrLib::VantrelSR& sr, VnsrLib::DispatchId id, std::int16_t v) {
    sr.SetProperty(id, Value(v));
}

}  // namespace

void SetStartOnCommand(VnsrLib::VantrelSR& serviceRequest) {
    Write16(serviceRequest, SrId::StartEventKind, VnsrLib::StartEvent::OnCommand);
}

void ClearStartEvent(VnsrLib::VantrelSR& serviceRequest) {
    Write16(serviceRequest, SrId::StartEventKind, VnsrLib::StartEvent::None);
}

// Selects the trigger kind first, then its settings in the order A, C, B, and the caller's
// polarity last, written as given.
void SetStartOnDigitalTrigger(VnsrLib::VantrelSR& serviceRequest, std::int16_t polarity) {
    Write16(serviceRequest, SrId::StartEventKind, VnsrLib::StartEvent::DigitalTrigger);
    Write16(serviceRequest, SrId::TriggerA, VnsrLib::TriggerSetting::A);
    Write16(serviceRequest, SrId::TriggerC, VnsrLib::TriggerSetting::C);
    Write16(serviceRequest, SrId::TriggerB, VnsrLib::TriggerSetting::B);
    Write16(serviceRequest, SrId::TriggerPolarity, polarity);
}

void SetStopEvent(VnsrLib::VantrelSR& serviceRequest) {
    Write16(serviceRequest, SrId::StopEventKind, VnsrLib::StopEvent::BufferedInput);
}

void ClearStopEvent(VnsrLib::VantrelSR& serviceRequest) {
    Write16(serviceRequest, SrId::StopEventKind, VnsrLib::StopEvent::None);
}

void ClearTimingEvent(VnsrLib::VantrelSR& serviceRequest) {
    Write16(serviceRequest, SrId::TimingEventKind, VnsrLib::TimingEvent::None);
}

// Converts the frequency to a period in seconds and lets the request turn that into tics of
// TicsBase; 1000 Hz becomes 0.001 s. RatePeriod is written last, so after any refusal here it
// still holds its earlier value although the timing kind is already changed.
void AddTimingEventDefault(VnsrLib::VantrelSR& serviceRequest, float frequency) {
    constexpr const char* routine = "AddTimingEventDefault";
    constexpr const char* checkFrequency = "Check the Frequency Argument!";
    Write16(serviceRequest, SrId::TimingEventKind, VnsrLib::TimingEvent::InternalRate);
    Write16(serviceRequest, SrId::RateA, VnsrLib::RateSetting::A);
    Write16(serviceRequest, SrId::RateB, VnsrLib::RateSetting::B);
    Write16(serviceRequest, SrId::RateC, VnsrLib::RateSetting::C);
    Write16(serviceRequest, SrId::RateD, VnsrLib::RateSetting::D);
    // Zero is caught before the division to give it its own error code. Its reciprocal would be
    // infinite and the next test would report it as an invalid size instead.
    if (frequency == 0.0f) {  // either sign of zero
        RaiseLibraryError(routine, LibraryErrorCode::DivideByZero, checkFrequency);
    }
    // Single division: rounds once to the nearest single; overflow and NaN give no finite value.
    const float period = 1.0f / frequency;
    // Stops NaN and frequencies so close to zero that the reciprocal overflows a single, such as
    // 1e-39. An infinite frequency gives a period of 0, which is finite and goes on to
    // SecondsToTics.
    if (!std::isfinite(period)) {
        RaiseLibraryError(routine, LibraryErrorCode::InvalidSizeCode, checkFrequency);
    }
    const std::optional<std::int32_t> tics =
        serviceRequest.SecondsToTics(VnsrLib::TicsBase, period).ToInt32();
    if (!tics) {
        RaiseLibraryError(routine, LibraryErrorCode::InvalidSizeCode,
                          "SecondsToTics result does not fit a 32-bit integer!");
    }
    serviceRequest.SetProperty(SrId::RatePeriod, Value(*tics));
}

// Switches the timing to an external clock. RatePeriod and the rate settings are not touched, so
// values from an earlier internal rate stay in the request.
void SetExternalClock(VnsrLib::VantrelSR& serviceRequest) {
    Write16(serviceRequest, SrId::TimingEventKind, VnsrLib::TimingEvent::ExternalClock);
    Write16(serviceRequest, SrId::ClockA, VnsrLib::ClockSetting::A);
    Write16(serviceRequest, SrId::ClockC, VnsrLib::ClockSetting::C);
    Write16(serviceRequest, SrId::ClockB, VnsrLib::ClockSetting::B);
    Write16(serviceRequest, SrId::ClockD, VnsrLib::ClockSetting::D);
}

void SetRequestStyle(VnsrLib::VantrelSR& serviceRequest, std::int16_t buffered) {
    Write16(serviceRequest, SrId::RequestStyle,
            buffered != 0 ? VnsrLib::RequestStyleCode::Buffered
                          : VnsrLib::RequestStyleCode::SingleValue);
}

// BufferSamples is the total over all channels: 1000 samples on each of 4 channels are written as
// 4000. The product is a single, so whole totals are exact up to 16777216 and may be rounded above
// that. A buffer count of 0 also turns the notification off.
void SetupBuffers(VnsrLib::VantrelSR& serviceRequest, std::int16_t bufferCount,
                  float samplesPerChannel, std::int16_t channelCount) {
    const float total = static_cast<float>(channelCount) * samplesPerChannel;
    serviceRequest.SetProperty(SrId::BufferSamples, Value(total));
    Write16(serviceRequest, SrId::BufferCount, bufferCount);
    Write16(serviceRequest, SrId::BufferNotify, bufferCount > 0 ? NotifyOn : NotifyOff);
}

void SetupChannelGainList(VnsrLib::VantrelSR& serviceRequest, std::int16_t subsystem,
                          std::int16_t channelCount, std::span<std::int16_t> ChannelList,
                          std::span<const float> GainList,
                          std::span<const std::int16_t> InputModeList) {
    constexpr const char* routine = "SetupChannelGainList";
    // The list lengths are checked before the first write, so a short list leaves the request
    // unchanged. A count of 0 or less skips both this check and the loop, but is still written to
    // ChannelCount.
    if (channelCount > 0) {
        const auto needed = static_cast<std::size_t>(channelCount);
        if (ChannelList.size() < needed || GainList.size() < needed ||
            InputModeList.size() < needed) {
            RaiseLibraryError(routine, LibraryErrorCode::InvalidSizeCode,
                              "Check the Channel Count Argument!");
        }
    }
    Write16(serviceRequest, SrId::ChannelListKind, VnsrLib::ChannelListKindDefault);
    Write16(serviceRequest, SrId::ChannelCount, channelCount);
    // Resets the single-channel properties, so a channel or gain code left by SetupSingleChannel
    // on the same request does not remain beside the list.
    Write16(serviceRequest, SrId::StartChannel, FirstChannel);
    Write16(serviceRequest, SrId::StopChannel, FirstChannel);
    Write16(serviceRequest, SrId::StartGainCode, NoGainCode);
    Write16(serviceRequest, SrId::StopGainCode, NoGainCode);
    for (std::int16_t i = 0; i < channelCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // The driver gets its own copy of the index, so it cannot move the loop.
        std::int16_t index = i;
        serviceRequest.SetChannelListEntry(index, ChannelList[at]);
        std::int16_t word = NoGainCode;
        if (IsAnalog(subsystem)) {
            // A local copy, because GainCodeWord takes the gain by non-const reference while
            // GainList is read-only to this function.
            float gain = GainList[at];
            word = GainCodeWord(serviceRequest, gain, InputModeList[at], routine);
        }
        // Restored in case the channel call changed it: the channel and its gain code must land at
        // the same list position.
        index = i;
        serviceRequest.SetGainCodeListEntry(index, word);
    }
}

// Describes one channel without a list by using it as both start and stop. The gain code is worked
// out after the channel properties are written, so a refused gain or input mode leaves those
// already changed.
void SetupSingleChannel(VnsrLib::VantrelSR& serviceRequest, std::int16_t channel,
                        std::int16_t subsystem, float gain, std::int16_t inputMode) {
    Write16(serviceRequest, SrId::ChannelListKind, VnsrLib::ChannelListKindDefault);
    Write16(serviceRequest, SrId::ChannelCount, 1);
    Write16(serviceRequest, SrId::StartChannel, channel);
    Write16(serviceRequest, SrId::StopChannel, channel);
    const std::int16_t word =
        IsAnalog(subsystem) ? GainCodeWord(serviceRequest, gain, inputMode, "SetupSingleChannel")
                            : NoGainCode;
    Write16(serviceRequest, SrId::StartGainCode, word);
}

void SelectRequest(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                   std::int16_t deviceNumber, std::int16_t subsystem, std::int16_t transferChoice) {
    Write16(serviceRequest, SrId::DeviceNumber, deviceNumber);
    Write16(serviceRequest, SrId::Subsystem, subsystem);
    std::int16_t mode = VnsrLib::ModeCode::Polled;
    if (transferChoice != TransferChoice::None) {
        // The DMA test is made for every choice but none; a missing resource falls back to
        // polled transfer without a word.
        if (HasDmaResource(serviceRequest, deviceDescriptor, subsystem) != False16 &&
            transferChoice == TransferChoice::Dma) {
            mode = VnsrLib::ModeCode::Dma;
        } else if (HasInterruptResource(serviceRequest, deviceDescriptor, subsystem) != False16 &&
                   transferChoice == TransferChoice::Interrupt) {
            mode = VnsrLib::ModeCode::Interrupt;
        }
    }
    Write16(serviceRequest, SrId::Mode, mode);
    Write16(serviceRequest, SrId::Operation, VnsrLib::OperationCode::Start);
}

// Builds a continuous multi-channel request. The device and subsystem go in before SecondsToTics
// and GainToCode are called on the same request, and a bad frequency ends the setup before the
// channel list is touched.
void SetupBufferedInput(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                        std::int16_t deviceNumber, std::int16_t subsystem,
                        std::span<std::int16_t> ChannelList, std::span<const float> GainList,
                        float frequency, float samplesPerChannel, std::int16_t channelCount,
                        std::int16_t bufferCount, std::int16_t transferChoice,
                        std::span<const std::int16_t> InputModeList) {
    SelectRequest(serviceRequest, deviceDescriptor, deviceNumber, subsystem, transferChoice);
    AddTimingEventDefault(serviceRequest, frequency);
    SetStartOnCommand(serviceRequest);
    SetStopEvent(serviceRequest);
    SetupChannelGainList(serviceRequest, subsystem, channelCount, ChannelList, GainList,
                         InputModeList);
    SetupBuffers(serviceRequest, bufferCount, samplesPerChannel, channelCount);
    SetRequestStyle(serviceRequest, True16);
}

// Builds a one-channel request with no clock, trigger or buffers. The clearing calls and the zero
// buffer setup undo what SetupBufferedInput may have left in the same request.
void SetupSingleValue(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                      std::int16_t deviceNumber, std::int16_t subsystem, std::int16_t channel,
                      float gain, const std::int16_t& transferChoice,
                      const std::int16_t& inputMode) {
    SelectRequest(serviceRequest, deviceDescriptor, deviceNumber, subsystem, transferChoice);
    ClearTimingEvent(serviceRequest);
    ClearStartEvent(serviceRequest);
    ClearStopEvent(serviceRequest);
    SetupSingleChannel(serviceRequest, channel, subsystem, gain, inputMode);
    SetupBuffers(serviceRequest, 0, 0.0f, 0);
    SetRequestStyle(serviceRequest, False16);
}

}  // namespace VantrelLibrary
