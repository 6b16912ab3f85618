#pragma once
// An event pump on a virtual clock: time moves only when asked, so a whole acquisition runs
// in microseconds and always in the same order. For tests and benchmarks.

#include <cstddef>
#include <map>
#include <utility>

#include "component/EventPump.h"

namespace VnsrLib {

class DeterministicPump final : public EventPump {
  public:
    Ticket Post(Callback callback) override;
    Ticket PostAfter(Clock delay, Callback callback) override;
    void Cancel(Ticket ticket) override;
    // Runs the due callbacks that were posted before the call; ones posted while it runs wait
    // for the next call, as on a window system's event loop.
    void ProcessPending() override;
    void WaitForEvents(Clock maxWait) override;
    Clock Now() const override { return now_; }

    // Moves the clock forward by `span`, running each callback at its due time, in order.
    void AdvanceBy(Clock span);
    // Runs callbacks, moving the clock to each next due time, until none is left or `limit` of
    // virtual time has passed. Returns the number of callbacks run.
    std::size_t RunUntilIdle(Clock limit = std::chrono::hours(24));

    std::size_t PendingCount() const { return queue_.size(); }
    // Due time of the earliest pending callback; Now() when none is pending.
    Clock NextDue() const;

  private:
    // Keyed by (due time, ticket): equal due times run in posting order.
    using Queue = std::map<std::pair<Clock, Ticket>, Callback>;
    Queue queue_;
    std::map<Ticket, Clock> dueOf_;
    Clock now_{0};
    Ticket next_ = 1;

    bool RunOneDueAtOrBefore(Clock t);
    void Run(Queue::iterator it);
};

}  // namespace VnsrLib
