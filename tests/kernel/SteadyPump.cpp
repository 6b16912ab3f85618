/*
 * Keeps callbacks in a map ordered by due time and then ticket, so that equal due times run in
 * posting order. A second map from ticket to due time lets Cancel rebuild the queue's key, so both
 * maps must change together. RunUntil and RunFor alternate a sleep up to the next due time with
 * one pass of ProcessPending.
 */
#include "tests/kernel/SteadyPump.h"

#include <thread>
#include <vector>

namespace KernelTest {

VnsrLib::EventPump::Ticket SteadyPump::PostAfter(Clock delay, Callback callback) {
    const Ticket t = next_++;
    const Clock due = Now() + (delay > Clock{0} ? delay : Clock{0});
    queue_.emplace(std::pair{due, t}, std::move(callback));
    dueOf_[t] = due;
    return t;
}

void SteadyPump::Cancel(Ticket ticket) {
    auto it = dueOf_.find(ticket);
    if (it == dueOf_.end()) {
        return;
    }
    queue_.erase({it->second, ticket});
    dueOf_.erase(it);
}

void SteadyPump::ProcessPending() {
    const Clock now = Now();
    const Ticket postedBefore = next_;
    // Keys are gathered before a callback runs, so one that posts itself again without delay waits
    // for the next pass.
    std::vector<std::pair<Clock, Ticket>> due;
    for (const auto& [key, callback] : queue_) {
        if (key.first > now) {
            break;
        }
        if (key.second < postedBefore) {
            due.push_back(key);
        }
    }
    for (const auto& key : due) {
        auto it = queue_.find(key);
        if (it == queue_.end()) {
            continue;  // withdrawn by an earlier callback
        }
        // Taken out of both maps before the call, so the callback may post or cancel freely.
        Callback callback = std::move(it->second);
        queue_.erase(it);
        dueOf_.erase(key.second);
        callback();
    }
}

void SteadyPump::WaitForEvents(Clock maxWait) {
    Clock until = Now() + maxWait;
    if (!queue_.empty() && queue_.begin()->first.first < until) {
        until = queue_.begin()->first.first;
    }
    std::this_thread::sleep_until(start_ + until);
}

VnsrLib::EventPump::Clock SteadyPump::Now() const {
    return std::chrono::duration_cast<Clock>(std::chrono::steady_clock::now() - start_);
}

bool SteadyPump::RunUntil(const std::function<bool()>& done, Clock timeout) {
    const Clock end = Now() + timeout;
    while (!done()) {
        if (Now() >= end) {
            return false;
        }
        WaitForEvents(end - Now());
        ProcessPending();
    }
    return true;
}

void SteadyPump::RunFor(Clock span) {
    const Clock end = Now() + span;
    while (Now() < end) {
        WaitForEvents(end - Now());
        ProcessPending();
    }
}

}  // namespace KernelTest
