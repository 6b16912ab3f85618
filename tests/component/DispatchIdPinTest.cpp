// Every dispatch id and code of the wire format, pinned to the number the driver expects. The
// recording tests and the simulator take their numbers from the same named constants, so a
// wrong number there passes them all; only this table, written out from the driver's property
// map, catches it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "component/DispatchIds.h"

namespace {

// One constant beside the number it must have. The driver column has to stay a written-out number:
// filled from the constant, it would compare the constant with itself. 64 bits hold the 16-bit and
// 32-bit values without loss, negative ones included.
struct Pin {
    const char* name;
    std::int64_t ours;
    std::int64_t driver;
};

// Takes a half-open range, so tables of different lengths share one loop.
void ExpectPinned(const Pin* begin, const Pin* end) {
    for (const Pin* p = begin; p != end; ++p) {
        // EXPECT and not ASSERT, so that one run reports each wrong number by its name.
        EXPECT_EQ(p->ours, p->driver) << p->name;
    }
}

}  // namespace

// A property is addressed by its number alone, so a wrong id here would write to or read from
// another property of the request. Neighbouring ids such as 22 to 25 and 29 to 32 are easy to
// shift by one, which is why each has its own row.
TEST(DispatchIdPin, ServiceRequestProperties) {
    namespace S = VnsrLib::SrId;
    const Pin pins[] = {
        {"Req_DLL_name", S::Req_DLL_name, 2},
        {"ResultCode", S::ResultCode, 3},
        {"IoValue", S::IoValue, 7},
        {"ClockA", S::ClockA, 22},
        {"ClockB", S::ClockB, 23},
        {"ClockC", S::ClockC, 24},
        {"ClockD", S::ClockD, 25},
        {"RateA", S::RateA, 29},
        {"RateB", S::RateB, 30},
        {"RateC", S::RateC, 31},
        {"RateD", S::RateD, 32},
        {"RatePeriod", S::RatePeriod, 33},
        {"StartEventKind", S::StartEventKind, 49},
        {"TriggerA", S::TriggerA, 55},
        {"TriggerB", S::TriggerB, 56},
        {"TriggerC", S::TriggerC, 57},
        {"TriggerPolarity", S::TriggerPolarity, 58},
        {"StopEventKind", S::StopEventKind, 82},
        {"BufferCount", S::BufferCount, 113},
        {"BufferSamples", S::BufferSamples, 116},
        {"ChannelCount", S::ChannelCount, 117},
        {"ResultText", S::ResultText, 120},
        {"DeviceNumber", S::DeviceNumber, 126},
        {"Operation", S::Operation, 127},
        {"Mode", S::Mode, 128},
        {"Subsystem", S::Subsystem, 132},
        {"BufferNotify", S::BufferNotify, 133},
        {"ZeroCorrection", S::ZeroCorrection, 134},
        {"ChannelListKind", S::ChannelListKind, 135},
        {"StartChannel", S::StartChannel, 137},
        {"StartGainCode", S::StartGainCode, 138},
        {"StopChannel", S::StopChannel, 139},
        {"StopGainCode", S::StopGainCode, 140},
        {"TimingEventKind", S::TimingEventKind, 142},
        {"RequestStyle", S::RequestStyle, 143},
    };
    ExpectPinned(std::begin(pins), std::end(pins));
}

// Refresh is the only negative id of this group: -550 is the standard COM id for it, while the
// others are the control's own numbers.
TEST(DispatchIdPin, ServiceRequestMethodsAndIndexedProperties) {
    namespace S = VnsrLib::SrId;
    const Pin pins[] = {
        {"Refresh", S::Refresh, -550},
        {"GainToCode", S::GainToCode, 149},
        {"SecondsToTics", S::SecondsToTics, 151},
        {"BufferToArray", S::BufferToArray, 160},
        {"ChannelListEntry", S::ChannelListEntry, 163},
        {"GainCodeListEntry", S::GainCodeListEntry, 164},
    };
    ExpectPinned(std::begin(pins), std::end(pins));
}

// These ids belong to the device descriptor and must not be mixed with those of the service
// request: 2 is Req_DLL_name in both, but 3 is device here and ResultCode there.
TEST(DispatchIdPin, DeviceDescriptorProperties) {
    namespace L = VnsrLib::LddId;
    // The resource arrays are indexed by subsystem code, so DmaResource[1] is analog input. Their
    // ids do not rise with the index (57, 37, 73, 65), so two swapped entries would not stand out.
    // For subsystems 1 to 4 the interrupt id is the DMA id plus 2, for example 57 and 59.
    const Pin pins[] = {
        {"Req_DLL_name", L::Req_DLL_name, 2},
        {"device", L::device, 3},
        {"ModelName", L::ModelName, 10},
        {"SubsystemMask", L::SubsystemMask, 15},
        {"DmaResource of analog input", L::DmaResource[1], 57},
        {"DmaResource of analog output", L::DmaResource[2], 37},
        {"DmaResource of digital input", L::DmaResource[3], 73},
        {"DmaResource of digital output", L::DmaResource[4], 65},
        {"InterruptResource of analog input", L::InterruptResource[1], 59},
        {"InterruptResource of analog output", L::InterruptResource[2], 39},
        {"InterruptResource of digital input", L::InterruptResource[3], 75},
        {"InterruptResource of digital output", L::InterruptResource[4], 67},
        {"InterruptResource of subsystem 5", L::InterruptResource[5], 79},
        {"no resource", L::NoResource, -1},
    };
    ExpectPinned(std::begin(pins), std::end(pins));
}

// The same number means different things in different groups: 7 is the digital trigger as a start
// event and the external clock as a timing event, and 0 is a start as an operation but none as an
// event. Each group is therefore pinned by itself.
TEST(DispatchIdPin, Codes) {
    using namespace VnsrLib;
    const Pin pins[] = {
        {"subsystem: device", SubsystemCode::Device, 0},
        {"subsystem: analog input", SubsystemCode::AnalogInput, 1},
        {"subsystem: analog output", SubsystemCode::AnalogOutput, 2},
        {"subsystem: digital input", SubsystemCode::DigitalInput, 3},
        {"subsystem: digital output", SubsystemCode::DigitalOutput, 4},
        {"subsystem: the further one", SubsystemCode::CounterTimer, 5},
        {"mode: device level", ModeCode::DeviceLevel, 0},
        {"mode: neither DMA nor interrupt", ModeCode::Polled, 1},
        {"mode: DMA", ModeCode::Dma, 2},
        {"mode: interrupt", ModeCode::Interrupt, 3},
        {"operation: start", OperationCode::Start, 0},
        {"operation: stop", OperationCode::Stop, 1},
        {"operation: initialise", OperationCode::InitDevice, 4},
        {"operation: result check", OperationCode::ResultCheck, 10},
        {"start event: none", StartEvent::None, 0},
        {"start event: on command", StartEvent::OnCommand, 1},
        {"start event: digital trigger", StartEvent::DigitalTrigger, 7},
        {"stop event: none", StopEvent::None, 0},
        {"stop event: buffered input", StopEvent::BufferedInput, 5},
        {"timing event: none", TimingEvent::None, 0},
        {"timing event: external clock", TimingEvent::ExternalClock, 7},
        {"timing event: internal rate", TimingEvent::InternalRate, 8},
        {"request style: buffered", RequestStyleCode::Buffered, 0},
        {"request style: single value", RequestStyleCode::SingleValue, -16384},
        {"zero correction: on", ZeroCorrectionCode::On, -2},
        {"zero correction: off", ZeroCorrectionCode::Off, -1},
        {"channel list kind", ChannelListKindDefault, 0},
    };
    // The table compares signed values, where the single-value style is -16384; as 16 unsigned
    // bits that is 65536 - 16384 = 49152, or 0xC000.
    ExpectPinned(std::begin(pins), std::end(pins));
    // The single-value style travels as the 16-bit pattern 0xC000.
    EXPECT_EQ(static_cast<std::uint16_t>(RequestStyleCode::SingleValue), 0xC000);
}

// Pins values that are passed as they are, not ids. Several agree by number only, such as RateA
// and the first argument of SecondsToTics, both 253; each has its own row, so changing one
// constant cannot hide behind the other.
TEST(DispatchIdPin, FixedValuesWritten) {
    using namespace VnsrLib;
    // BufferToArray reports success as 1, unlike the result code of a request, where 0 means that
    // nothing was refused; swapping the two conventions would turn good transfers into errors.
    const Pin pins[] = {
        {"ClockA value", ClockSetting::A, -2},
        {"ClockB value", ClockSetting::B, 0},
        {"ClockC value", ClockSetting::C, 1},
        {"ClockD value", ClockSetting::D, 0},
        {"RateA value", RateSetting::A, 253},
        {"RateB value", RateSetting::B, 0},
        {"RateC value", RateSetting::C, 0},
        {"RateD value", RateSetting::D, 1},
        {"TriggerA value", TriggerSetting::A, -1},
        {"TriggerB value", TriggerSetting::B, 0},
        {"TriggerC value", TriggerSetting::C, 1},
        {"SecondsToTics first argument", TicsBase, 253},
        {"BufferToArray kind: counts", ConversionKind::Counts, 3},
        {"BufferToArray kind: volts", ConversionKind::Volts, 5},
        {"BufferToArray success", BufferToArraySuccess, 1},
        {"input mode step of the gain code word", InputModeStep, 8192},
    };
    ExpectPinned(std::begin(pins), std::end(pins));
}
