/*
 * Keeps the running flag of a block and turns its start and end into posted events. Filled,
 * Overran and Ended clear the flag before they post, with RequestDone last; Cancel posts nothing.
 */
#include "component/BlockFeed.h"

namespace VnsrLib {

void BlockFeed::Started() {
    buffer_.Clear();
    running_ = true;
    events_.PostEvent([](VantrelSREvents& sink) { sink.RequestStarted(); });
}

void BlockFeed::Step(std::function<void()> step) {
    // Only the latest key is kept, so one pending step at a time can be withdrawn by Cancel.
    stepKey_ = events_.Post(std::move(step));
}

void BlockFeed::StepAfter(EventPump::Clock delay, std::function<void()> step) {
    stepKey_ = events_.PostAfter(delay, std::move(step));
}

void BlockFeed::Filled(BlockData data, bool notify) {
    running_ = false;
    buffer_.Fill(std::move(data));
    if (notify) {
        events_.PostEvent([](VantrelSREvents& sink) {
            std::int16_t index = BlockBuffer::Index;
            sink.BufferReady(index);
        });
    }
    events_.PostRequestDone();
}

void BlockFeed::Overran() {
    running_ = false;
    events_.PostEvent([](VantrelSREvents& sink) { sink.DataOverrun(); });
    events_.PostRequestDone();
}

void BlockFeed::Ended() {
    running_ = false;
    events_.PostRequestDone();
}

void BlockFeed::Cancel() {
    events_.Withdraw(stepKey_);
    running_ = false;
}

}  // namespace VnsrLib
