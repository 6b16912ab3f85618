#pragma once
// The service request's events as a test sees them: each with the pump time of its delivery,
// the buffer index it carried and whether Refresh was running, for any board's fixture.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "component/EventPump.h"
#include "component/VantrelEvents.h"

namespace TestSupport {

struct Delivered {
    std::string name;
    VnsrLib::EventPump::Clock at;
    std::int16_t index = -1;
    bool insideRefresh = false;
};

class EventLog final : public VnsrLib::VantrelSREvents {
  public:
    // `insideRefresh` is the fixture's flag, true while it calls Refresh.
    EventLog(const VnsrLib::EventPump& pump, const bool& insideRefresh)
        : pump_(pump), insideRefresh_(insideRefresh) {}
    explicit EventLog(const VnsrLib::EventPump& pump) : EventLog(pump, never_) {}

    void RequestStarted() override { Add("RequestStarted"); }
    void RequestDone() override {
        Add("RequestDone");
        if (onDone) {
            onDone();
        }
    }
    void BufferReady(std::int16_t& bufferIndex) override { Add("BufferReady", bufferIndex); }
    void DataOverrun() override { Add("DataOverrun"); }

    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const Delivered& e : events) {
            out.push_back(e.name);
        }
        return out;
    }
    std::vector<VnsrLib::EventPump::Clock> Times() const {
        std::vector<VnsrLib::EventPump::Clock> out;
        for (const Delivered& e : events) {
            out.push_back(e.at);
        }
        return out;
    }
    // The first event of that name, or nothing.
    const Delivered* Find(const std::string& name) const {
        for (const Delivered& e : events) {
            if (e.name == name) {
                return &e;
            }
        }
        return nullptr;
    }
    long Count(const std::string& name) const {
        long n = 0;
        for (const Delivered& e : events) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }
    bool AnyInsideRefresh() const {
        for (const Delivered& e : events) {
            if (e.insideRefresh) {
                return true;
            }
        }
        return false;
    }

    void Clear() { events.clear(); }

    std::vector<Delivered> events;
    // Called after each RequestDone is recorded.
    std::function<void()> onDone;

  private:
    static constexpr bool never_ = false;
    const VnsrLib::EventPump& pump_;
    const bool& insideRefresh_;

    void Add(const char* name, std::int16_t index = -1) {
        events.push_back({name, pump_.Now(), index, insideRefresh_});
    }
};

}  // namespace TestSupport
