#pragma once
// The pump callbacks a service-request control has posted and that have not run yet, so that a
// release can withdraw every event not yet delivered. An event goes to the sink the host has set
// when it is delivered: the host may change it in between.

#include <cstdint>
#include <functional>
#include <map>

#include "component/EventPump.h"
#include "component/VantrelEvents.h"

namespace VnsrLib {

class PostedEvents {
  public:
    explicit PostedEvents(EventPump& pump) : pump_(pump) {}

    void SetSink(VantrelSREvents* sink) { sink_ = sink; }

    // Each returns a key for Withdraw. Post runs at the next processing of pending events.
    std::uint64_t Post(std::function<void()> action);
    std::uint64_t PostAfter(EventPump::Clock delay, std::function<void()> action);
    std::uint64_t PostEvent(std::function<void(VantrelSREvents&)> event);
    void PostRequestDone();

    // Until its RequestDone is delivered a request still holds the board and its buffer.
    bool Finishing() const { return outstanding_.contains(doneKey_); }

    // Unknown or delivered keys are ignored.
    void Withdraw(std::uint64_t key);
    void WithdrawAll();

  private:
    EventPump& pump_;
    VantrelSREvents* sink_ = nullptr;
    std::map<std::uint64_t, EventPump::Ticket> outstanding_;
    std::uint64_t nextKey_ = 1;
    std::uint64_t doneKey_ = 0;  // the last RequestDone, while it waits for delivery

    // The action, wrapped so that it leaves the outstanding ones when it runs.
    std::function<void()> Tracked(std::uint64_t key, std::function<void()> action);
};

}  // namespace VnsrLib
