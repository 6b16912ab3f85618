#pragma once
// The service-request control of every board: the request's properties, Refresh's dispatch of
// an execution, the events it posts and the one buffer. What a board is (how it opens, what it
// refuses, how it fills a block, its single values) comes from its Backend.

#include <cstdint>
#include <string>

#include "component/Backend.h"
#include "component/BlockBuffer.h"
#include "component/BlockFeed.h"
#include "component/EventPump.h"
#include "component/PostedEvents.h"
#include "component/PropertyReadTypes.h"
#include "component/RequestTable.h"
#include "component/VantrelSR.h"

namespace VnsrLib {

class ServiceRequestControl final : public VantrelSR {
  public:
    // The board and the pump outlive the control.
    ServiceRequestControl(Backend& board, EventPump& pump);
    ~ServiceRequestControl() override;
    ServiceRequestControl(const ServiceRequestControl&) = delete;
    ServiceRequestControl& operator=(const ServiceRequestControl&) = delete;

    void SetProperty(DispatchId id, const Value& value) override;
    Value GetProperty(DispatchId id) override;
    void Refresh() override;
    Value GainToCode(float& gain) override { return board_.GainToCode(gain); }
    Value SecondsToTics(std::int16_t base, float seconds) override {
        return board_.SecondsToTics(base, seconds);
    }
    // Argument 2 is the first sample of the buffer to convert; 6 and 7 are not used.
    Value BufferToArray(std::int16_t& bufferIndex, std::int32_t firstSample, std::int32_t& count,
                        BufferArray destination, std::int32_t kind, float arg6,
                        float arg7) override;
    void SetChannelListEntry(std::int16_t& index, std::int16_t& channel) override;
    void SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) override;
    void SetEventSink(VantrelSREvents* sink) override { events_.SetSink(sink); }

  private:
    Backend& board_;
    RequestTable table_{PropertyReadTypes()};
    std::string driverName_;
    bool driverOpen_ = false;
    BlockBuffer buffer_;
    PostedEvents events_;
    BlockFeed feed_{events_, buffer_, table_};

    void WriteDriverName(const std::string& name);
    void Release();

    Outcome Execute(const RequestCopy& request);
    Outcome InitializeDevice(const RequestCopy& request);
    Outcome Start(const RequestCopy& request);
    Outcome StartSingleValue(const RequestCopy& request);
    Outcome Stop();
    Outcome Report(SharedResult result, std::initializer_list<std::string> args = {}) {
        return board_.Report(result, args);
    }
};

}  // namespace VnsrLib
