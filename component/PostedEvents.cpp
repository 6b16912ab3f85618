/*
 * Keeps a map from its own keys to the pump's tickets for callbacks still waiting. Posting adds an
 * entry, and running or withdrawing the callback removes it. The callbacks hold a pointer to this
 * object, so they must be withdrawn before it goes.
 */
#include "component/PostedEvents.h"

#include <utility>

namespace VnsrLib {

std::function<void()> PostedEvents::Tracked(std::uint64_t key, std::function<void()> action) {
    return [this, key, action = std::move(action)] {
        // Erased before the action runs, so a RequestDone handler already finds Finishing() false.
        outstanding_.erase(key);
        action();
    };
}

std::uint64_t PostedEvents::Post(std::function<void()> action) {
    const std::uint64_t key = nextKey_++;
    // The ticket is stored after Post returns, which relies on the pump never running a callback
    // inside Post.
    outstanding_[key] = pump_.Post(Tracked(key, std::move(action)));
    return key;
}

std::uint64_t PostedEvents::PostAfter(EventPump::Clock delay, std::function<void()> action) {
    const std::uint64_t key = nextKey_++;
    outstanding_[key] = pump_.PostAfter(delay, Tracked(key, std::move(action)));
    return key;
}

std::uint64_t PostedEvents::PostEvent(std::function<void(VantrelSREvents&)> event) {
    return Post([this, event = std::move(event)] {
        if (sink_ != nullptr) {
            event(*sink_);
        }
    });
}

void PostedEvents::PostRequestDone() {
    doneKey_ = PostEvent([](VantrelSREvents& sink) { sink.RequestDone(); });
}

void PostedEvents::Withdraw(std::uint64_t key) {
    auto it = outstanding_.find(key);
    if (it != outstanding_.end()) {
        pump_.Cancel(it->second);
        outstanding_.erase(it);
    }
}

void PostedEvents::WithdrawAll() {
    for (const auto& [key, ticket] : outstanding_) {
        pump_.Cancel(ticket);
    }
    outstanding_.clear();
}

}  // namespace VnsrLib
