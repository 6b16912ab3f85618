#pragma once
// The service request's property table, as both backends keep it: what the host wrote, kept
// until written again, and read back in the type the backend's read map gives. Refresh takes a
// copy from here; nothing in this file knows what a value means to a board.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "component/DispatchIds.h"
#include "component/Value.h"

namespace VnsrLib {

// Entries the channel/gain list memory holds.
inline constexpr int ChannelListCapacity = 256;

struct ListEntryWords {
    std::int32_t channel = 0;
    std::int32_t gainCodeWord = 0;
};

// The request as Refresh found it. Integer properties are narrowed half to even; one that
// holds no integer (a string, a non-number, beyond 32 bits) reads as NotAnInteger, which every
// check refuses.
struct RequestCopy {
    static constexpr std::int32_t NotAnInteger = std::numeric_limits<std::int32_t>::min();

    std::int32_t deviceNumber = 0;
    std::int32_t operation = 0;
    std::int32_t mode = 0;
    std::int32_t subsystem = 0;
    std::int32_t requestStyle = 0;
    std::int32_t startEvent = 0;
    std::int32_t stopEvent = 0;
    std::int32_t timingEvent = 0;
    std::int32_t triggerPolarity = 0;
    std::int32_t zeroCorrection = 0;
    std::int32_t channelCount = 0;
    std::int32_t startChannel = 0;
    std::int32_t startGainCode = 0;
    std::int32_t bufferCount = 0;
    std::int32_t bufferNotify = 0;
    std::int32_t ratePeriod = 0;
    double bufferSamples = 0.0;  // -1 when it holds no number
    Value ioValue;
    std::vector<ListEntryWords> list;  // the first channelCount entries, at most the capacity
};

// How the host reads a property back. A property not in the backend's map reads as written.
struct ReadType {
    DispatchId id;
    ValueType type;
};

class RequestTable {
  public:
    // The map is the backend's and outlives the table.
    explicit RequestTable(std::span<const ReadType> readTypes) : readTypes_(readTypes) {}

    // Writes to the result properties are ignored: only an execution sets them.
    void Write(DispatchId id, const Value& value);
    // The last value, in the type the map reads it as when it fits that type; as written
    // otherwise; i16 0 when never written.
    Value Read(DispatchId id) const;

    // Indexed writes outside the list memory reach nothing.
    void SetListChannel(std::int32_t index, std::int16_t channel);
    void SetListGainCodeWord(std::int32_t index, std::int16_t gainCodeWord);

    void SetResult(std::int32_t code, std::string text);
    // A value the board read, for the host to read back.
    void SetIoValue(std::int32_t value);

    RequestCopy Copy() const;

  private:
    std::span<const ReadType> readTypes_;
    std::map<DispatchId, Value> values_;
    std::array<ListEntryWords, ChannelListCapacity> list_{};
    std::int32_t resultCode_ = 0;
    std::string resultText_;

    std::int32_t IntOf(DispatchId id) const;
};

}  // namespace VnsrLib
