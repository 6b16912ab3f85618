#pragma once
// The service-request control: one request, written property by property and executed by
// Refresh. Methods keep their dispatch ids (see DispatchIds.h); by-reference arguments are
// references to the caller's variables.

#include <cstdint>

#include "component/BufferArray.h"
#include "component/DispatchIds.h"
#include "component/Value.h"

namespace VnsrLib {

class VantrelSREvents;

class VantrelSR {
  public:
    virtual ~VantrelSR() = default;

    virtual void SetProperty(DispatchId id, const Value& value) = 0;
    virtual Value GetProperty(DispatchId id) = 0;

    // SrId::Refresh: executes the request as filled in. Events are posted, never raised inside.
    virtual void Refresh() = 0;
    // SrId::GainToCode.
    virtual Value GainToCode(float& gain) = 0;
    // SrId::SecondsToTics.
    virtual Value SecondsToTics(std::int16_t base, float seconds) = 0;
    // SrId::BufferToArray: fills `destination` in place.
    virtual Value BufferToArray(std::int16_t& bufferIndex, std::int32_t arg2, std::int32_t& count,
                                BufferArray destination, std::int32_t kind, float arg6,
                                float arg7) = 0;
    // SrId::ChannelListEntry (indexed property write).
    virtual void SetChannelListEntry(std::int16_t& index, std::int16_t& channel) = 0;
    // SrId::GainCodeListEntry (indexed property write).
    virtual void SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) = 0;

    // The one sink the acquisition window registers; nullptr detaches.
    virtual void SetEventSink(VantrelSREvents* sink) = 0;
};

}  // namespace VnsrLib
