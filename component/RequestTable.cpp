/*
 * Stores the host's request and answers reads of it. Write keeps values just as they came;
 * conversion happens only on the way out, to the listed type in Read and to 32-bit integers in
 * Copy. The result code and text live outside the value map, so the host can read them but only
 * SetResult changes them.
 */
#include "component/RequestTable.h"

#include <algorithm>

namespace VnsrLib {

namespace {

Value AsReadType(const Value& v, ValueType type) {
    switch (type) {
        case ValueType::Int16:
            // An empty optional means the value doesn't fit the type; it then falls through to the
            // return of the original.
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

bool InList(std::int32_t index) {
    return index >= 0 && index < ChannelListCapacity;
}

}  // namespace

void RequestTable::Write(DispatchId id, const Value& value) {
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
    auto type = std::find_if(readTypes_.begin(), readTypes_.end(),
                             [id](const ReadType& r) { return r.id == id; });
    return type == readTypes_.end() ? it->second : AsReadType(it->second, type->type);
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

void RequestTable::SetIoValue(std::int32_t value) {
    // Shares its slot with the host's own IoValue, so a value read from the board replaces what
    // the host wrote and is also what the next Copy carries.
    values_[SrId::IoValue] = value;
}

// Keeps two cases apart: a property never written counts as 0, while one written with something
// that is no 32-bit integer gives NotAnInteger.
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
    if (auto it = values_.find(SrId::BufferSamples); it != values_.end()) {
        // Stays a double, so a count beyond 32 bits or with a fraction reaches the board's checks
        // unchanged.
        r.bufferSamples = it->second.IsNumber() ? it->second.AsDouble() : -1.0;
    }
    if (auto it = values_.find(SrId::IoValue); it != values_.end()) {
        r.ioValue = it->second;
    }
    // The clamp keeps the copy inside list_: a count of 300 copies 256 entries, and a negative
    // one, NotAnInteger included, copies none. r.channelCount itself keeps the value as written,
    // so a check can still refuse it.
    const auto n = std::clamp(r.channelCount, 0, ChannelListCapacity);
    r.list.assign(list_.begin(), list_.begin() + n);
    return r;
}

}  // namespace VnsrLib
