/*
 * Keeps a request's written values by id and hands them out in two forms. Read gives one value
 * back in the type listed for it, while Copy gathers the values into a RequestCopy, mostly as
 * plain integers. The channel list lives apart from the values and is joined to them in Copy, cut
 * to the channel count. The result code and text are also held apart, so SetResult is what changes
 * them and a written value does not.
 */
#include "simulator/RequestProperties.h"

#include <algorithm>

namespace TrxSim {

using VnsrLib::DispatchId;
using VnsrLib::Value;
using VnsrLib::ValueType;
namespace SrId = VnsrLib::SrId;

namespace {

// Pairs a property id with the type Read converts its value to.
struct ReadType {
    DispatchId id;
    ValueType type;
};

// How the host reads each property back. Not listed: read as written.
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

// A value that does not convert leaves the switch through break and is returned as it was written,
// so a failed conversion never turns into a zero.
Value AsReadType(const Value& v, ValueType type) {
    switch (type) {
        case ValueType::Int16:
            if (auto n = v.ToInt16()) {
                return *n;
            }
            break;
        case ValueType::Int32:
            if (auto n = v.ToInt32()) {
                return *n;
            }
            break;
        default:
            break;
    }
    return v;
}

// Tested while the index is still signed: cast to size_t first, -1 would become a huge position in
// the list.
bool InList(std::int32_t index) {
    return index >= 0 && index < Board::ChannelListCapacity;
}

}  // namespace

// Writes to the two result ids are dropped without an error.
void RequestProperties::Write(DispatchId id, const Value& value) {
    if (id == SrId::ResultCode || id == SrId::ResultText) {
        return;
    }
    values_[id] = value;
}

// The result ids are answered first because their values are not in the map. A property that was
// never written gives an empty Value, not a typed zero.
Value RequestProperties::Read(DispatchId id) const {
    if (id == SrId::ResultCode) {
        return resultCode_;
    }
    if (id == SrId::ResultText) {
        return resultText_;
    }
    auto it = values_.find(id);
    if (it == values_.end()) {
        return Value{};
    }
    // An id without a row in kReadTypes keeps the type it was written with.
    auto type = std::find_if(kReadTypes.begin(), kReadTypes.end(),
                             [id](const ReadType& r) { return r.id == id; });
    return type == kReadTypes.end() ? it->second : AsReadType(it->second, type->type);
}

// An index outside the list is ignored, and the caller gets no sign of it.
void RequestProperties::SetListChannel(std::int32_t index, std::int16_t channel) {
    if (InList(index)) {
        list_[static_cast<std::size_t>(index)].channel = channel;
    }
}

void RequestProperties::SetListGainCodeWord(std::int32_t index, std::int16_t gainCodeWord) {
    if (InList(index)) {
        list_[static_cast<std::size_t>(index)].gainCodeWord = gainCodeWord;
    }
}

void RequestProperties::SetResult(std::int32_t code, std::string text) {
    resultCode_ = code;
    resultText_ = std::move(text);
}

// Shares its map entry with a written IoValue, so it replaces the last output value and the next
// Copy carries it as ioValue.
void RequestProperties::SetIoValue(std::int32_t value) {
    values_[SrId::IoValue] = value;
}

// Tells a missing value from an unusable one: never written counts as 0, while a value with no
// 32-bit integer form becomes NotAnInteger.
std::int32_t RequestProperties::IntOf(DispatchId id) const {
    auto it = values_.find(id);
    if (it == values_.end()) {
        return 0;
    }
    return it->second.ToInt32().value_or(RequestCopy::NotAnInteger);
}

// Builds a separate snapshot, so later writes to the properties do not alter a request already
// being carried out.
RequestCopy RequestProperties::Copy() const {
    RequestCopy r;
    r.deviceNumber = IntOf(SrId::DeviceNumber);
    r.operation = IntOf(SrId::Operation);
    r.mode = IntOf(SrId::Mode);
    r.subsystem = IntOf(SrId::Subsystem);
    r.requestStyle = IntOf(SrId::RequestStyle);
    r.startEvent = IntOf(SrId::StartEventKind);
    r.stopEvent = IntOf(SrId::StopEventKind);
    r.timingEvent = IntOf(SrId::TimingEventKind);
    r.triggerPolarity = IntOf(SrId::TriggerPolarity);
    r.zeroCorrection = IntOf(SrId::ZeroCorrection);
    r.channelCount = IntOf(SrId::ChannelCount);
    r.startChannel = IntOf(SrId::StartChannel);
    r.startGainCode = IntOf(SrId::StartGainCode);
    r.bufferCount = IntOf(SrId::BufferCount);
    r.bufferNotify = IntOf(SrId::BufferNotify);
    r.ratePeriod = IntOf(SrId::RatePeriod);
    // Kept as a double, so a fraction or a very large size survives. Something other than a number
    // becomes -1.0, and a missing value leaves the default of RequestCopy.
    if (auto it = values_.find(SrId::BufferSamples); it != values_.end()) {
        r.bufferSamples = it->second.IsNumber() ? it->second.AsDouble() : -1.0;
    }
    if (auto it = values_.find(SrId::IoValue); it != values_.end()) {
        r.ioValue = it->second;
    }
    // Limits the copied entries, not the reported count: a channelCount of -3 copies none, and one
    // above the capacity copies the full list, while r.channelCount keeps the number asked for.
    const auto n = std::clamp(r.channelCount, 0, Board::ChannelListCapacity);
    r.list.assign(list_.begin(), list_.begin() + n);
    return r;
}

}  // namespace TrxSim
