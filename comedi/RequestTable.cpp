/*
 * Keeps the request as it is being written, property by property and list entry by list entry,
 * together with the last result. Values are stored as given; conversion waits until Read hands one
 * back or Copy gathers them all for the checks. A value of the wrong kind is therefore not refused
 * on writing but reaches the checks as a marker.
 */
#include "comedi/RequestTable.h"

#include <algorithm>

namespace ComediBackend {

using VnsrLib::DispatchId;
using VnsrLib::Value;
using VnsrLib::ValueType;
namespace SrId = VnsrLib::SrId;

namespace {

struct ReadType {
    DispatchId id;
    ValueType type;
};

// The properties the program reads back, and as what. The others read as written.
constexpr std::array kReadTypes{
    ReadType{SrId::IoValue, ValueType::Int32},       ReadType{SrId::RatePeriod, ValueType::Int32},
    ReadType{SrId::BufferSamples, ValueType::Int32}, ReadType{SrId::Operation, ValueType::Int32},
    ReadType{SrId::Subsystem, ValueType::Int32},     ReadType{SrId::BufferCount, ValueType::Int16},
    ReadType{SrId::DeviceNumber, ValueType::Int16},
};

// A value that does not convert is returned as written, so reading back never loses it.
Value AsReadType(const Value& v, ValueType type) {
    if (type == ValueType::Int16) {
        if (auto n = v.ToInt16()) {
            return *n;
        }
    } else if (type == ValueType::Int32) {
        if (auto n = v.ToInt32()) {
            return *n;
        }
    }
    return v;
}

// Guards both list setters; an index outside the list is ignored without a result, and a negative
// one never reaches the cast to size_t.
bool InList(std::int32_t index) {
    return index >= 0 && index < ChannelListCapacity;
}

}  // namespace

void RequestTable::Write(DispatchId id, const Value& value) {
    // The result is reported through SetResult, so writes to its two properties are dropped.
    if (id == SrId::ResultCode || id == SrId::ResultText) {
        return;
    }
    values_[id] = value;
}

Value RequestTable::Read(DispatchId id) const {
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
    auto type = std::find_if(kReadTypes.begin(), kReadTypes.end(),
                             [id](const ReadType& r) { return r.id == id; });
    return type == kReadTypes.end() ? it->second : AsReadType(it->second, type->type);
}

void RequestTable::SetListChannel(std::int32_t index, std::int16_t channel) {
    if (InList(index)) {
        list_[static_cast<std::size_t>(index)].channel = channel;
    }
}

void RequestTable::SetListGainCodeWord(std::int32_t index, std::int16_t gainCodeWord) {
    if (InList(index)) {
        list_[static_cast<std::size_t>(index)].gainCodeWord = gainCodeWord;
    }
}

void RequestTable::SetResult(std::int32_t code, std::string text) {
    resultCode_ = code;
    resultText_ = std::move(text);
}

// Stored under the property's own id, so both Read and the next Copy see it, and it replaces the
// value written before.
void RequestTable::SetIoValue(std::int32_t value) {
    values_[SrId::IoValue] = value;
}

// A property never written counts as 0, while one that holds no integer gives NotAnInteger. A
// missing ChannelCount, for example, ends as the refusal for an empty channel list.
std::int32_t RequestTable::IntOf(DispatchId id) const {
    auto it = values_.find(id);
    if (it == values_.end()) {
        return 0;
    }
    return it->second.ToInt32().value_or(RequestCopy::NotAnInteger);
}

RequestCopy RequestTable::Copy() const {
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
    // Kept as a double so that a fraction such as 1000.5 survives for the whole-sample check
    // instead of being converted here. A value that is no number becomes -1, below the smallest
    // buffer.
    if (auto it = values_.find(SrId::BufferSamples); it != values_.end()) {
        r.bufferSamples = it->second.IsNumber() ? it->second.AsDouble() : -1.0;
    }
    if (auto it = values_.find(SrId::IoValue); it != values_.end()) {
        r.ioValue = it->second;
    }
    // Only the copied list is cut to capacity; channelCount keeps the number asked for, so that
    // PlanAcquisition can refuse a list that is too long instead of shortening it.
    const auto n = std::clamp(r.channelCount, 0, ChannelListCapacity);
    r.list.assign(list_.begin(), list_.begin() + n);
    return r;
}

}  // namespace ComediBackend
