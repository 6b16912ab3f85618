/*
 * Runs callbacks in order of due time on a clock that moves only through these methods. Each
 * pending callback stands in two maps, queue_ for the order and dueOf_ to find its queue key from
 * a ticket, and both must change together. ProcessPending runs what is due, WaitForEvents only
 * moves the clock, and AdvanceBy and RunUntilIdle do both.
 */
#include "component/DeterministicPump.h"

namespace VnsrLib {

EventPump::Ticket DeterministicPump::Post(Callback callback) {
    return PostAfter(Clock{0}, std::move(callback));
}

EventPump::Ticket DeterministicPump::PostAfter(Clock delay, Callback callback) {
    const Ticket t = next_++;
    // A negative delay counts as zero, so nothing is queued as due in the past.
    const Clock due = now_ + (delay < Clock{0} ? Clock{0} : delay);
    queue_.emplace(std::make_pair(due, t), std::move(callback));
    dueOf_.emplace(t, due);
    return t;
}

void DeterministicPump::Cancel(Ticket ticket) {
    auto it = dueOf_.find(ticket);
    if (it == dueOf_.end()) {
        return;
    }
    queue_.erase(std::make_pair(it->second, ticket));
    dueOf_.erase(it);
}

bool DeterministicPump::RunOneDueAtOrBefore(Clock t) {
    if (queue_.empty() || queue_.begin()->first.first > t) {
        return false;
    }
    Run(queue_.begin());
    return true;
}

void DeterministicPump::Run(Queue::iterator it) {
    auto node = queue_.extract(it);
    dueOf_.erase(node.key().second);
    // The clock never goes back: a callback due at 5 that runs at 8 leaves it at 8.
    if (node.key().first > now_) {
        now_ = node.key().first;
    }
    // Taken off the queue first: the callback may post, cancel or process events itself.
    node.mapped()();
}

void DeterministicPump::ProcessPending() {
    // Like a window system's pass over its queue: what is posted while the pass runs waits for
    // the next pass.
    const Ticket postedBefore = next_;
    while (!queue_.empty()) {
        // Searches from the front again after each callback, which may have changed the queue. If
        // next_ was 7 at the start, tickets 5 and 6 run and a due 7 is passed over.
        auto it = queue_.begin();
        while (it != queue_.end() && it->first.first <= now_ && it->first.second >= postedBefore) {
            ++it;
        }
        if (it == queue_.end() || it->first.first > now_) {
            return;
        }
        Run(it);
    }
}

void DeterministicPump::WaitForEvents(Clock maxWait) {
    if (!queue_.empty() && queue_.begin()->first.first <= now_) {
        return;
    }
    Clock until = now_ + maxWait;
    if (!queue_.empty() && queue_.begin()->first.first < until) {
        until = queue_.begin()->first.first;
    }
    now_ = until;
}

void DeterministicPump::AdvanceBy(Clock span) {
    const Clock end = now_ + span;
    while (RunOneDueAtOrBefore(end)) {
    }
    // Ends at the full span even if the last callback was due earlier; RunUntilIdle leaves the
    // clock at the last one run.
    now_ = end;
}

std::size_t DeterministicPump::RunUntilIdle(Clock limit) {
    const Clock end = now_ + limit;
    std::size_t n = 0;
    while (RunOneDueAtOrBefore(end)) {
        ++n;
    }
    return n;
}

EventPump::Clock DeterministicPump::NextDue() const {
    return queue_.empty() ? now_ : queue_.begin()->first.first;
}

}  // namespace VnsrLib
