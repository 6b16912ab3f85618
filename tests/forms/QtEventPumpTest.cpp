#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sstream>
#include <string>

#include "qtcore/ConsoleHostServices.h"
#include "qtcore/QtEventPump.h"

using namespace std::chrono_literals;

TEST(QtEventPump, CallbacksRunOnlyWhenEventsAreProcessedAndInOrder) {
    Forms::QtEventPump pump;
    std::string order;
    pump.Post([&] { order += 'a'; });
    auto cancelled = pump.Post([&] { order += 'x'; });
    pump.Post([&] { order += 'b'; });
    pump.Cancel(cancelled);
    EXPECT_EQ(order, "");  // nothing runs before the loop is asked
    pump.ProcessPending();
    EXPECT_EQ(order, "ab");
    EXPECT_EQ(pump.PendingCount(), 0u);
}

TEST(QtEventPump, DelayedCallbackRunsAfterItsDelayAndWaitIsBounded) {
    Forms::QtEventPump pump;
    bool ran = false;
    const auto start = pump.Now();
    pump.PostAfter(20ms, [&] { ran = true; });
    pump.ProcessPending();
    EXPECT_FALSE(ran);
    while (!ran && pump.Now() - start < 5s) {
        pump.WaitForEvents(100ms);
        pump.ProcessPending();
    }
    EXPECT_TRUE(ran);
    EXPECT_GE(pump.Now() - start, 15ms);  // timer granularity is about a millisecond

    // With nothing pending the wait still returns.
    const auto before = pump.Now();
    pump.WaitForEvents(10ms);
    EXPECT_LT(pump.Now() - before, 2s);
}

// Without a display the messages go to a stream, a question is answered No (nothing is written
// by accident when nobody is there), and ending the program is left to the top level.
TEST(ConsoleHostServices, MessagesToTheStreamQuestionsAnsweredNo) {
    std::ostringstream out;
    Forms::ConsoleHostServices host(out);
    host.ShowMessage("Data Lost!", "AIBufferForm");
    EXPECT_FALSE(host.AskYesNo("Save anyway?", "nulbase"));
    EXPECT_EQ(out.str(),
              "AIBufferForm: Data Lost!\nnulbase: Save anyway? (answered No: nobody to ask)\n");
    try {
        host.EndProgram(3);
        ADD_FAILURE() << "EndProgram returned";
    } catch (const Forms::ProgramExit& e) {
        EXPECT_EQ(e.status, 3);
    }
}
