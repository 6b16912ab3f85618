/*
 * Checks an event pump whose clock moves only when a test moves it, so timed callbacks run in a
 * repeatable order. Callbacks are posted with or without a delay, and passes run those that are
 * due. Waiting moves the clock but runs nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "component/DeterministicPump.h"

using namespace std::chrono_literals;
using VnsrLib::DeterministicPump;

TEST(DeterministicPump, RunsOnlyWhatIsDueInTimeThenPostingOrder) {
    DeterministicPump pump;
    std::string order;
    pump.PostAfter(20ms, [&] { order += 'c'; });
    pump.Post([&] { order += 'a'; });
    pump.PostAfter(10ms, [&] { order += 'b'; });
    pump.Post([&] { order += 'A'; });

    pump.ProcessPending();
    EXPECT_EQ(order, "aA");
    EXPECT_EQ(pump.Now(), 0ms);

    // The clock ends at 15 ms, the time asked for, not at 10 ms where the callback was due.
    pump.AdvanceBy(15ms);
    EXPECT_EQ(order, "aAb");
    EXPECT_EQ(pump.Now(), 15ms);

    EXPECT_EQ(pump.RunUntilIdle(), 1u);
    EXPECT_EQ(order, "aAbc");
    EXPECT_EQ(pump.Now(), 20ms);
}

TEST(DeterministicPump, CancelAndReentrantProcessing) {
    DeterministicPump pump;
    int ran = 0;
    auto t = pump.Post([&] { ++ran; });
    pump.Cancel(t);
    pump.Cancel(12345);  // unknown tickets are ignored
    // A callback that processes events itself (as a continuous re-run does) and posts more.
    pump.Post([&] {
        // Posted during the outer pass, so only the nested pass runs it. That gives 10 + 100 =
        // 110; the cancelled callback would make it 111.
        pump.Post([&] { ran += 10; });
        pump.ProcessPending();
        ran += 100;
    });
    pump.ProcessPending();
    EXPECT_EQ(ran, 110);
    EXPECT_EQ(pump.PendingCount(), 0u);
}

TEST(DeterministicPump, APassRunsOnlyWhatWasPostedBeforeIt) {
    DeterministicPump pump;
    std::string order;
    pump.Post([&] {
        order += 'a';
        pump.Post([&] { order += 'b'; });
    });
    pump.ProcessPending();
    EXPECT_EQ(order, "a");
    pump.ProcessPending();
    EXPECT_EQ(order, "ab");
}

TEST(DeterministicPump, WaitForEventsMovesTheClockToTheNextDueOrTheLimit) {
    DeterministicPump pump;
    pump.WaitForEvents(3s);
    EXPECT_EQ(pump.Now(), 3s);
    bool ran = false;
    pump.PostAfter(500ms, [&] { ran = true; });
    // Stops at 3000 + 500 ms because a callback is due before the 3 s limit.
    pump.WaitForEvents(3s);
    EXPECT_EQ(pump.Now(), 3500ms);
    EXPECT_FALSE(ran);  // waiting never runs a callback
    pump.ProcessPending();
    EXPECT_TRUE(ran);
}
