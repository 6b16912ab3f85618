#pragma once
// A running block as the shared service-request control sees it, and what it gives the board
// that runs it: the block's steps on the event pump, the one buffer, and the events that end a
// block. An event goes out only through the pump, never from inside a call.

#include <cstdint>
#include <functional>

#include "component/BlockBuffer.h"
#include "component/EventPump.h"
#include "component/PostedEvents.h"
#include "component/RequestTable.h"

namespace VnsrLib {

class BlockFeed {
  public:
    BlockFeed(PostedEvents& events, BlockBuffer& buffer, RequestTable& table)
        : events_(events), buffer_(buffer), table_(table) {}

    bool Running() const { return running_; }

    // The block runs: it takes the one buffer, and RequestStarted goes out.
    void Started();
    // The block's next step, at the next processing of events or after `delay`; a stop or a
    // release withdraws it.
    void Step(std::function<void()> step);
    void StepAfter(EventPump::Clock delay, std::function<void()> step);
    // A property the board sets for the host to read back, such as the period it runs at.
    void WriteBack(DispatchId id, const Value& value) { table_.Write(id, value); }

    // The block is in: the buffer holds it, BufferReady follows if `notify`, then RequestDone.
    void Filled(BlockData data, bool notify);
    // The board lost data and ended the block: DataOverrun, then RequestDone.
    void Overran();
    // The block ended without data: RequestDone.
    void Ended();

    // For the control: the running block's step withdrawn, and the block no longer running.
    void Cancel();

  private:
    PostedEvents& events_;
    BlockBuffer& buffer_;
    RequestTable& table_;
    bool running_ = false;
    std::uint64_t stepKey_ = 0;
};

}  // namespace VnsrLib
