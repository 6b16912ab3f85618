#pragma once
// The host's queue of pending callbacks. The driver component posts its events here; they run
// only when the host processes pending events.

#include <chrono>
#include <cstdint>
#include <functional>

namespace VnsrLib {

class EventPump {
  public:
    using Callback = std::function<void()>;
    using Ticket = std::uint64_t;
    using Clock = std::chrono::nanoseconds;

    virtual ~EventPump() = default;

    // Runs `callback` at the next processing of pending events.
    virtual Ticket Post(Callback callback) = 0;
    // Runs `callback` once `delay` has passed on Now()'s clock.
    virtual Ticket PostAfter(Clock delay, Callback callback) = 0;
    // Drops a posted callback that has not run yet; unknown tickets are ignored.
    virtual void Cancel(Ticket ticket) = 0;

    // Runs the callbacks that are due. Ones posted while it runs may wait for the next call.
    virtual void ProcessPending() = 0;
    // Blocks until a callback is due or `maxWait` has passed. A host on a real event loop may
    // run due callbacks while it waits; the deterministic pump only moves its clock.
    virtual void WaitForEvents(Clock maxWait) = 0;

    // Monotonic time since the pump was made.
    virtual Clock Now() const = 0;
};

}  // namespace VnsrLib
