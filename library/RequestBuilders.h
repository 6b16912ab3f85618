#pragma once
// The request builders: each writes a fixed set of properties of the service request in a fixed
// order. None executes the request.
//
// Arguments outside what the wire can carry end in a library error with code 3 (Invalid Size
// Code): list arrays shorter than the channel count, a GainToCode result or gain code word
// outside 16 bits, 1 / frequency outside a single, a SecondsToTics result outside 32 bits.

#include <cstdint>
#include <span>

#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"

namespace VantrelLibrary {

void SetStartOnCommand(VnsrLib::VantrelSR& serviceRequest);
void ClearStartEvent(VnsrLib::VantrelSR& serviceRequest);
void SetStartOnDigitalTrigger(VnsrLib::VantrelSR& serviceRequest, std::int16_t polarity);
void SetStopEvent(VnsrLib::VantrelSR& serviceRequest);
void ClearStopEvent(VnsrLib::VantrelSR& serviceRequest);
void ClearTimingEvent(VnsrLib::VantrelSR& serviceRequest);
// Internal rate timing; a frequency of exactly 0 ends in library error code 0 after the timing
// kind and the rate settings are written.
void AddTimingEventDefault(VnsrLib::VantrelSR& serviceRequest, float frequency);
void SetExternalClock(VnsrLib::VantrelSR& serviceRequest);
// RequestStyle 0 for a non-zero flag, -16384 for 0.
void SetRequestStyle(VnsrLib::VantrelSR& serviceRequest, std::int16_t buffered);
void SetupBuffers(VnsrLib::VantrelSR& serviceRequest, std::int16_t bufferCount,
                  float samplesPerChannel, std::int16_t channelCount);

// Entries 0 to channelCount - 1 of the three lists. Each channel number reaches the driver by
// reference to its list element.
void SetupChannelGainList(VnsrLib::VantrelSR& serviceRequest, std::int16_t subsystem,
                          std::int16_t channelCount, std::span<std::int16_t> ChannelList,
                          std::span<const float> GainList,
                          std::span<const std::int16_t> InputModeList);

void SetupSingleChannel(VnsrLib::VantrelSR& serviceRequest, std::int16_t channel,
                        std::int16_t subsystem, float gain, std::int16_t inputMode);

void SelectRequest(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                   std::int16_t deviceNumber, std::int16_t subsystem, std::int16_t transferChoice);

void SetupBufferedInput(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                        std::int16_t deviceNumber, std::int16_t subsystem,
                        std::span<std::int16_t> ChannelList, std::span<const float> GainList,
                        float frequency, float samplesPerChannel, std::int16_t channelCount,
                        std::int16_t bufferCount, std::int16_t transferChoice,
                        std::span<const std::int16_t> InputModeList);

void SetupSingleValue(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                      std::int16_t deviceNumber, std::int16_t subsystem, std::int16_t channel,
                      float gain, const std::int16_t& transferChoice,
                      const std::int16_t& inputMode);

}  // namespace VantrelLibrary
