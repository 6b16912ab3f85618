/*
 * Lists the request properties that are read back as a fixed integer type, 32-bit for the first
 * five and 16-bit for the others. RequestTable::Read searches such a list by id and converts the
 * stored value on the way out, so an entry changes neither what is stored nor what
 * RequestTable::Copy hands to an execution. A value that doesn't fit its listed type is read back
 * as written.
 */
#include "component/PropertyReadTypes.h"

#include <array>

namespace VnsrLib {

namespace {

// How the host reads each property back, as the property map gives it; the same for every
// board. Not listed: read as written.
constexpr std::array kReadTypes{
    ReadType{SrId::IoValue, ValueType::Int32},
    ReadType{SrId::RatePeriod, ValueType::Int32},
    ReadType{SrId::BufferSamples, ValueType::Int32},
    ReadType{SrId::Operation, ValueType::Int32},
    ReadType{SrId::Subsystem, ValueType::Int32},
    ReadType{SrId::ClockA, ValueType::Int16},
    ReadType{SrId::ClockB, ValueType::Int16},
    ReadType{SrId::ClockC, ValueType::Int16},
    ReadType{SrId::ClockD, ValueType::Int16},
    ReadType{SrId::RateA, ValueType::Int16},
    ReadType{SrId::RateB, ValueType::Int16},
    ReadType{SrId::RateC, ValueType::Int16},
    ReadType{SrId::RateD, ValueType::Int16},
    ReadType{SrId::StartEventKind, ValueType::Int16},
    ReadType{SrId::TriggerA, ValueType::Int16},
    ReadType{SrId::TriggerB, ValueType::Int16},
    ReadType{SrId::TriggerC, ValueType::Int16},
    ReadType{SrId::TriggerPolarity, ValueType::Int16},
    ReadType{SrId::StopEventKind, ValueType::Int16},
    ReadType{SrId::BufferCount, ValueType::Int16},
    ReadType{SrId::ChannelCount, ValueType::Int16},
    ReadType{SrId::DeviceNumber, ValueType::Int16},
    ReadType{SrId::Mode, ValueType::Int16},
    ReadType{SrId::BufferNotify, ValueType::Int16},
    ReadType{SrId::ZeroCorrection, ValueType::Int16},
    ReadType{SrId::ChannelListKind, ValueType::Int16},
    ReadType{SrId::StartChannel, ValueType::Int16},
    ReadType{SrId::StartGainCode, ValueType::Int16},
    ReadType{SrId::StopChannel, ValueType::Int16},
    ReadType{SrId::StopGainCode, ValueType::Int16},
    ReadType{SrId::TimingEventKind, ValueType::Int16},
    ReadType{SrId::RequestStyle, ValueType::Int16},
};

}  // namespace

// The span refers to a constant with static storage, so it stays valid as long as the program
// runs. RequestTable depends on that, since it keeps the span and copies no entries.
std::span<const ReadType> PropertyReadTypes() {
    return kReadTypes;
}

}  // namespace VnsrLib
