#pragma once
// The driver component's wire format: every dispatch id and code the program exchanges with
// the service-request and device-descriptor controls. Defined here once; everything else
// refers to these names.

#include <array>
#include <cstdint>

namespace VnsrLib {

using DispatchId = std::int32_t;

// Service-request control (VantrelSR): properties.
namespace SrId {
inline constexpr DispatchId Req_DLL_name = 2;
inline constexpr DispatchId ResultCode = 3;
inline constexpr DispatchId IoValue = 7;
inline constexpr DispatchId ClockA = 22;
inline constexpr DispatchId ClockB = 23;
inline constexpr DispatchId ClockC = 24;
inline constexpr DispatchId ClockD = 25;
inline constexpr DispatchId RateA = 29;
inline constexpr DispatchId RateB = 30;
inline constexpr DispatchId RateC = 31;
inline constexpr DispatchId RateD = 32;
inline constexpr DispatchId RatePeriod = 33;
inline constexpr DispatchId StartEventKind = 49;
inline constexpr DispatchId TriggerA = 55;
inline constexpr DispatchId TriggerB = 56;
inline constexpr DispatchId TriggerC = 57;
inline constexpr DispatchId TriggerPolarity = 58;
inline constexpr DispatchId StopEventKind = 82;
inline constexpr DispatchId BufferCount = 113;
inline constexpr DispatchId BufferSamples = 116;
inline constexpr DispatchId ChannelCount = 117;
inline constexpr DispatchId ResultText = 120;
inline constexpr DispatchId DeviceNumber = 126;
inline constexpr DispatchId Operation = 127;
inline constexpr DispatchId Mode = 128;
inline constexpr DispatchId Subsystem = 132;
inline constexpr DispatchId BufferNotify = 133;
inline constexpr DispatchId ZeroCorrection = 134;
inline constexpr DispatchId ChannelListKind = 135;
inline constexpr DispatchId StartChannel = 137;
inline constexpr DispatchId StartGainCode = 138;
inline constexpr DispatchId StopChannel = 139;
inline constexpr DispatchId StopGainCode = 140;
inline constexpr DispatchId TimingEventKind = 142;
inline constexpr DispatchId RequestStyle = 143;

// Methods and indexed properties.
inline constexpr DispatchId Refresh = -550;
inline constexpr DispatchId GainToCode = 149;
inline constexpr DispatchId SecondsToTics = 151;
inline constexpr DispatchId BufferToArray = 160;
inline constexpr DispatchId ChannelListEntry = 163;
inline constexpr DispatchId GainCodeListEntry = 164;
}  // namespace SrId

// Device-descriptor control (VantrelLDD).
namespace LddId {
inline constexpr DispatchId Req_DLL_name = 2;
inline constexpr DispatchId device = 3;
inline constexpr DispatchId ModelName = 10;
inline constexpr DispatchId SubsystemMask = 15;
// Resource properties, indexed by subsystem code; 0 = the subsystem has no such property.
inline constexpr std::array<DispatchId, 6> DmaResource{0, 57, 37, 73, 65, 0};
inline constexpr std::array<DispatchId, 6> InterruptResource{0, 59, 39, 75, 67, 79};
// Value of a resource property that means "no such resource"; any other value means present.
inline constexpr std::int32_t NoResource = -1;
}  // namespace LddId

// Subsystem codes (Subsystem, SubsystemMask bit numbers, resource table keys).
namespace SubsystemCode {
inline constexpr std::int16_t Device = 0;
inline constexpr std::int16_t AnalogInput = 1;
inline constexpr std::int16_t AnalogOutput = 2;
inline constexpr std::int16_t DigitalInput = 3;
inline constexpr std::int16_t DigitalOutput = 4;
inline constexpr std::int16_t CounterTimer = 5;
}  // namespace SubsystemCode

// Transfer mode codes (Mode).
namespace ModeCode {
inline constexpr std::int16_t DeviceLevel = 0;
inline constexpr std::int16_t Polled = 1;
inline constexpr std::int16_t Dma = 2;
inline constexpr std::int16_t Interrupt = 3;
}  // namespace ModeCode

// Operation codes (Operation).
namespace OperationCode {
inline constexpr std::int16_t Start = 0;
inline constexpr std::int16_t Stop = 1;
inline constexpr std::int16_t InitDevice = 4;
inline constexpr std::int16_t ResultCheck = 10;
}  // namespace OperationCode

// Start event codes (StartEventKind).
namespace StartEvent {
inline constexpr std::int16_t None = 0;
inline constexpr std::int16_t OnCommand = 1;
inline constexpr std::int16_t DigitalTrigger = 7;
}  // namespace StartEvent

// Stop event codes (StopEventKind).
namespace StopEvent {
inline constexpr std::int16_t None = 0;
inline constexpr std::int16_t BufferedInput = 5;
}  // namespace StopEvent

// Timing event codes (TimingEventKind).
namespace TimingEvent {
inline constexpr std::int16_t None = 0;
inline constexpr std::int16_t ExternalClock = 7;
inline constexpr std::int16_t InternalRate = 8;
}  // namespace TimingEvent

// Request style (RequestStyle).
namespace RequestStyleCode {
inline constexpr std::int16_t Buffered = 0;
inline constexpr std::int16_t SingleValue = -16384;  // bit pattern 0xC000
}  // namespace RequestStyleCode

// Zero correction (ZeroCorrection).
namespace ZeroCorrectionCode {
inline constexpr std::int16_t On = -2;
inline constexpr std::int16_t Off = -1;
}  // namespace ZeroCorrectionCode

// Channel list kind (ChannelListKind): the one kind the program writes.
inline constexpr std::int16_t ChannelListKindDefault = 0;

// Fixed values of the trigger, clock and rate settings.
namespace TriggerSetting {
inline constexpr std::int16_t A = -1;
inline constexpr std::int16_t B = 0;
inline constexpr std::int16_t C = 1;
}  // namespace TriggerSetting
namespace ClockSetting {
inline constexpr std::int16_t A = -2;
inline constexpr std::int16_t B = 0;
inline constexpr std::int16_t C = 1;
inline constexpr std::int16_t D = 0;
}  // namespace ClockSetting
namespace RateSetting {
inline constexpr std::int16_t A = 253;
inline constexpr std::int16_t B = 0;
inline constexpr std::int16_t C = 0;
inline constexpr std::int16_t D = 1;
}  // namespace RateSetting

// First argument of SecondsToTics: the same time base selector that is written to RateA.
inline constexpr std::int16_t TicsBase = RateSetting::A;

// Gain code word: input mode lands in the bits above the gain code.
inline constexpr std::int16_t InputModeStep = 8192;

// BufferToArray conversion kinds.
namespace ConversionKind {
inline constexpr std::int32_t Counts = 3;
inline constexpr std::int32_t Volts = 5;
}  // namespace ConversionKind

// BufferToArray's result on success.
inline constexpr std::int32_t BufferToArraySuccess = 1;

}  // namespace VnsrLib
