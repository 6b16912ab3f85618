/*
 * Drives PostedEvents through a DeterministicPump, so a posted callback runs when the test turns
 * the pump and not inside the call that posts it. LoggingSink writes the events it receives into
 * one string, so that their order, and the absence of an event, show in a single comparison.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "component/DeterministicPump.h"
#include "component/PostedEvents.h"

using namespace std::chrono_literals;
using VnsrLib::DeterministicPump;
using VnsrLib::PostedEvents;
using VnsrLib::VantrelSREvents;

namespace {

struct LoggingSink : VantrelSREvents {
    std::string log;
    void RequestStarted() override { log += "started "; }
    void RequestDone() override { log += "done "; }
    void BufferReady(std::int16_t& bufferIndex) override {
        log += "ready " + std::to_string(bufferIndex) + " ";
    }
    void DataOverrun() override { log += "overrun "; }
};

}  // namespace

TEST(PostedEvents, DeliversToTheSinkSetAtDelivery) {
    DeterministicPump pump;
    PostedEvents events{pump};
    LoggingSink first;
    LoggingSink second;
    events.SetSink(&first);
    events.PostEvent([](VantrelSREvents& sink) { sink.RequestStarted(); });
    events.SetSink(&second);
    pump.RunUntilIdle();
    EXPECT_EQ(first.log, "");
    EXPECT_EQ(second.log, "started ");

    // With no sink the callback is still taken from the pump, hence the count of 1, but its event
    // reaches nobody.
    events.SetSink(nullptr);
    events.PostEvent([](VantrelSREvents& sink) { sink.DataOverrun(); });
    EXPECT_EQ(pump.RunUntilIdle(), 1u);
    EXPECT_EQ(second.log, "started ");
}

TEST(PostedEvents, FinishingUntilRequestDoneIsDelivered) {
    DeterministicPump pump;
    PostedEvents events{pump};
    LoggingSink sink;
    events.SetSink(&sink);
    EXPECT_FALSE(events.Finishing());
    events.PostRequestDone();
    // Finishing holds from the posting of RequestDone, not from its delivery, and ends once the
    // pump has delivered it.
    EXPECT_TRUE(events.Finishing());
    pump.ProcessPending();
    EXPECT_FALSE(events.Finishing());
    EXPECT_EQ(sink.log, "done ");
}

TEST(PostedEvents, WithdrawnCallbacksNeverRun) {
    DeterministicPump pump;
    PostedEvents events{pump};
    std::string log;
    const auto late = events.PostAfter(5ms, [&] { log += "late "; });
    events.PostAfter(1ms, [&] { log += "early "; });
    events.Withdraw(late);
    events.Withdraw(late);  // a second time reaches nothing
    pump.RunUntilIdle();
    EXPECT_EQ(log, "early ");

    events.Post([&] { log += "now "; });
    events.PostRequestDone();
    events.PostAfter(1ms, [&] { log += "later "; });
    // Takes back immediate, delayed and RequestDone callbacks alike. Finishing has to end here
    // too, since the delivery that would have ended it no longer comes.
    events.WithdrawAll();
    EXPECT_FALSE(events.Finishing());
    EXPECT_EQ(pump.RunUntilIdle(), 0u);
    EXPECT_EQ(log, "early ");
}
