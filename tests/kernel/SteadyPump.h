#pragma once
// An event pump on the real monotonic clock, for tests against a kernel driver: the board runs
// in real time, so the pump must too. Waiting blocks until the next callback is due.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <utility>

#include "component/EventPump.h"

namespace KernelTest {

class SteadyPump final : public VnsrLib::EventPump {
  public:
    SteadyPump() : start_(std::chrono::steady_clock::now()) {}

    Ticket Post(Callback callback) override { return PostAfter(Clock{0}, std::move(callback)); }
    Ticket PostAfter(Clock delay, Callback callback) override;
    void Cancel(Ticket ticket) override;
    // Runs the callbacks due now that were posted before the call, in due order.
    void ProcessPending() override;
    void WaitForEvents(Clock maxWait) override;
    Clock Now() const override;

    // Processes pending callbacks, waiting for each next one, until `done` holds or `timeout`
    // has passed; whether `done` held.
    bool RunUntil(const std::function<bool()>& done, Clock timeout);
    // Processes pending callbacks for `span` of real time.
    void RunFor(Clock span);
    std::size_t PendingCount() const { return queue_.size(); }

  private:
    using Queue = std::map<std::pair<Clock, Ticket>, Callback>;
    Queue queue_;
    std::map<Ticket, Clock> dueOf_;
    Ticket next_ = 1;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace KernelTest
