/*
 * Follows acquisition runs from the Acquire click to their end, including refusals, triggers,
 * continuous runs, lost or dropped blocks and Exit. Acquire writes the service request and
 * refreshes it; what happens next comes as events through the pump, whose clock the tests move, so
 * nothing is handled until they let it run. ProcessPending stops at "Running", AdvanceBy stops
 * inside a run and RunUntilIdle goes on to the end. Tests that use StartRecording read the log of
 * property writes and call the event handlers themselves. The end of the program shows up as a
 * thrown ProgramEnded.
 */
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <functional>

#include "library/ChannelStatistics.h"
#include "library/NumberText.h"
#include "library/RequestBuilders.h"
#include "tests/forms/FormFixture.h"
#include "tests/support/RecordingControl.h"

using namespace FormTest;
using namespace std::chrono_literals;
using TestSupport::ProgramEnded;
using TestSupport::ShownMessage;

namespace {

// Compares red, green and blue and masks out the alpha byte, so it works for images with and
// without transparency.
int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF) ? 1 : 0;
        }
    }
    return n;
}

const QRgb kTrace = qRgb(255, 0, 0);

}  // namespace

using RunTest = FormFixture;

// Uses the two stages of the pump to see each state in turn: after the click, with the start
// handled, and at the end of the run.
TEST_F(RunTest, AWholeRunShowsStatusStatisticsAndThePlot) {
    Start();
    AddEntry("14", "0", "-1");
    form->cmdAcquire_Click();
    EXPECT_EQ(Status(), "");  // RequestStarted has not been handled yet
    EXPECT_TRUE(form->cmdAcquire->isEnabled());
    pump.ProcessPending();
    EXPECT_EQ(Status(), "Running");
    EXPECT_EQ(form->StatusText, "Running");
    EXPECT_FALSE(form->cmdAcquire->isEnabled());
    pump.RunUntilIdle();
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_TRUE(form->cmdAcquire->isEnabled());
    EXPECT_TRUE(host.messages.empty());

    // One line per channel, in the exact format of the channel's statistics.
    ASSERT_EQ(form->List2->count(), 2);
    for (std::int16_t c = 0; c < 2; ++c) {
        // The expected line is worked out again from the form's own volts, so the check covers the
        // choice of channel, the rounding to 9 decimals and the sign column, but not the
        // statistics themselves.
        const auto s = VantrelLibrary::VoltsStatistics(c, form->VoltsData, session);
        const std::string line =
            VantrelLibrary::SignedNumberText(VantrelLibrary::RoundToDecimals(s.Average, 9)) + ", " +
            VantrelLibrary::SignedNumberText(VantrelLibrary::RoundToDecimals(s.Rms, 9)) + ", " +
            VantrelLibrary::SignedNumberText(VantrelLibrary::RoundToDecimals(s.PeakToPeak, 9));
        EXPECT_EQ(form->List2->item(c)->text().toStdString(), line);
    }
    // Channel 0 carries the 1 kHz, 5 V sine; channel 14 the first analog output (0 V here).
    const auto sine = VantrelLibrary::VoltsStatistics(0, form->VoltsData, session);
    // A sine of 5 V amplitude has an RMS of 5 / 1.414, about 3.54, and spans 10 V from peak to
    // peak. 5000 samples at 100 kHz are 50 ms, or 50 full periods of 1 kHz, so no partial period
    // shifts the result.
    EXPECT_NEAR(sine.Rms, 5.0 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(sine.PeakToPeak, 10.0, 0.1);
    EXPECT_EQ(form->Label13->text(), "5000");
    // Only a rough lower bound for the red pixels: enough to show that a trace was drawn, without
    // fixing its exact shape.
    EXPECT_GT(CountColour(form->pictureCRT->Image(), kTrace), 500);
}

// The next block is converted into the storage of the shown one, which it replaces: no fresh
// pages to clear, and every value is the new block's. A new sample count gets arrays of its own.
TEST_F(RunTest, TheNextBlockTakesTheShownBlocksStorageAndIsShownWhole) {
    Start();
    AddEntry("14", "0", "-1");
    // Runs one block of the given size to its end and checks that the list shows the statistics of
    // the volts now held, which fails if lines of the block before remain.
    const auto acquire = [&](const char* samples) {
        Type(form->Text2, samples);
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        std::vector<std::string> lines;
        for (std::int16_t c = 0; c < 2; ++c) {
            const auto s = VantrelLibrary::VoltsStatistics(c, form->VoltsData, session);
            lines.push_back(
                VantrelLibrary::SignedNumberText(VantrelLibrary::RoundToDecimals(s.Average, 9)) +
                ", " + VantrelLibrary::SignedNumberText(VantrelLibrary::RoundToDecimals(s.Rms, 9)) +
                ", " +
                VantrelLibrary::SignedNumberText(VantrelLibrary::RoundToDecimals(s.PeakToPeak, 9)));
        }
        EXPECT_EQ(ListItems(form->List2), lines) << samples;
    };
    acquire("1000");
    // These addresses are only compared later and not read through, because the 600-sample block
    // may give the old storage back.
    const double* storage = form->VoltsData.Data().data();
    const std::int32_t* countsStorage = form->CountsData.Data().data();
    // A real copy of the values: the next block overwrites the storage the pointer leads to.
    const std::vector<double> first(form->VoltsData.Data().begin(), form->VoltsData.Data().end());
    acquire("1000");
    EXPECT_EQ(form->VoltsData.Data().data(), storage);
    EXPECT_EQ(form->CountsData.Data().data(), countsStorage);
    // Same address but other contents, which shows that the second block really was written into
    // the old storage.
    EXPECT_NE(std::vector<double>(form->VoltsData.Data().begin(), form->VoltsData.Data().end()),
              first);
    acquire("600");
    EXPECT_EQ(form->VoltsData.Samples(), 600);
    // 600 samples times 2 channels. The size must shrink with the count and not stay at the 2000
    // of the earlier blocks.
    EXPECT_EQ(form->VoltsData.Data().size(), 1200u);
    EXPECT_EQ(form->Label13->text(), "600");
}

TEST_F(RunTest, EnterAndTheAccessKeysStartAndLeave) {
    Start();
    ASSERT_TRUE(ShowActive(*form));
    QTest::keyClick(form->Text2, Qt::Key_Return);
    pump.ProcessPending();
    EXPECT_EQ(events->started, 1);
    pump.RunUntilIdle();
    // Sent to the window and not to a widget, because Alt+A has to find its button wherever the
    // focus is.
    QTest::keyClick(form->windowHandle(), Qt::Key_A, Qt::AltModifier);
    // An access key presses the button visibly: it clicks once the press has been shown.
    for (int i = 0; i < 100 && events->started < 2; ++i) {
        // Two queues are served in turn: qWait runs Qt's own events, among them the button's
        // delayed click, and ProcessPending handles the start that the click causes. The loop
        // gives up after 100 rounds of 20 ms, about 2 s of real time.
        QTest::qWait(20);
        pump.ProcessPending();
    }
    EXPECT_EQ(events->started, 2);
    EXPECT_EQ(events->started, 2);
    pump.RunUntilIdle();
    // Exit's key is compared and not pressed, since its click handler ends the program by throwing
    // ProgramEnded.
    EXPECT_EQ(form->cmdExit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
}

TEST_F(RunTest, StatisticsLinesAreRoundedAndSignedAsListed) {
    // A recording board hands over exactly the samples the test chooses.
    TestSupport::RecordingControls& rc = StartRecording();
    rc.sr.Results().Answer(VnsrLib::SrId::BufferToArray, {VnsrLib::Value(std::int32_t{1})});
    AddEntry("1", "0", "-1");
    Type(form->Text2, "8");
    // Channel 0: average .5, RMS .25, peak-to-peak 1; channel 1 the same around -.5.
    const double ch0[8] = {0, 1, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
    // Four times the volts of channel 0, so the results scale as well: average 2, RMS 1,
    // peak-to-peak 4. The RMS is taken around the average: two samples lie 2 away from it, and the
    // root of (4 + 4) / 8 is 1.
    const std::int32_t counts0[8] = {0, 4, 2, 2, 2, 2, 2, 2};
    // Stands in for the board's conversion. The form passes a span of doubles for volts and one of
    // 32-bit integers for counts, and std::get throws if the kind and the span do not match.
    rc.sr.onBufferToArray = [&](std::int32_t kind, VnsrLib::BufferArray dest) {
        for (int s = 0; s < 8; ++s) {
            if (kind == VnsrLib::ConversionKind::Volts) {
                auto d = std::get<std::span<double>>(dest);
                // The samples are interleaved by channel: sample s of channel c lies at 2 * s + c,
                // so sample 3 of channel 1 is element 7.
                d[static_cast<std::size_t>(2 * s)] = ch0[s];
                // Shifting by 1 moves the average from .5 to -.5 and leaves RMS and peak-to-peak
                // as they are.
                d[static_cast<std::size_t>(2 * s + 1)] = ch0[s] - 1.0;
            } else {
                auto d = std::get<std::span<std::int32_t>>(dest);
                d[static_cast<std::size_t>(2 * s)] = counts0[s];
                // Negating the counts turns the average 2 into -2, while RMS 1 and peak-to-peak 4
                // stay the same.
                d[static_cast<std::size_t>(2 * s + 1)] = -counts0[s];
            }
        }
    };
    form->cmdAcquire_Click();
    // The test calls the handlers itself, in the order a run gives them: first the start, then the
    // finished buffer.
    form->RequestStarted();
    std::int16_t index = 0;
    form->BufferReady(index);
    // A positive number has a blank where the minus sign would be, and a fraction below 1 has no
    // zero before its point.
    EXPECT_EQ(ListItems(form->List2), (std::vector<std::string>{" .5,  .25,  1", "-.5,  .25,  1"}));
    EXPECT_EQ(form->Label13->text(), "8");
    // A deep copy, so that later drawing on the scope cannot change the picture kept for the
    // comparison.
    const QImage voltsPicture = form->pictureCRT->Image().copy();

    // Counts: the statistics come from the counts, the plot stays in volts.
    form->Option4_Click();
    form->BufferReady(index);
    EXPECT_EQ(ListItems(form->List2), (std::vector<std::string>{" 2,  1,  4", "-2,  1,  4"}));
    // The same samples in volts must give the same pixels, although the list now shows counts.
    EXPECT_EQ(form->pictureCRT->Image(), voltsPicture);
}

TEST_F(RunTest, AcquireWritesTheRequestInOrderWithTriggerClockAndZeroCorrection) {
    TestSupport::RecordingControls& rc = StartRecording();
    form->Nulbase->setCheckState(Qt::Checked);
    form->Check2->setCheckState(Qt::Checked);
    form->Check3->setCheckState(Qt::Checked);
    form->Check4->setCheckState(Qt::Checked);
    // Drops what starting and ticking the boxes wrote, so that the first line left is Acquire's
    // own first write.
    rc.log.Clear();
    form->cmdAcquire_Click();
    const auto& lines = rc.log.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "SR set 134 i16 -2");
    // Position of a line's first occurrence, or the number of lines when it is missing. A missing
    // line therefore sorts after the others and breaks the order check in which it should come
    // first.
    auto at = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) - lines.begin();
    };
    const auto style = at("SR set 143 i16 0");
    const auto trigger = at("SR set 49 i16 7");
    const auto polarity = at("SR set 58 i16 1");
    const auto clock = at("SR set 142 i16 7");
    const auto refresh = at("SR call -550");
    EXPECT_LT(at("SR set 126 i16 0"), style);
    EXPECT_LT(style, trigger);
    EXPECT_LT(trigger, polarity);
    EXPECT_LT(polarity, clock);
    EXPECT_LT(clock, refresh);
    // Makes sure the two lines after the refresh exist before they are read. It also fails if the
    // refresh call is missing, because its position is then the size of the log.
    ASSERT_LT(refresh + 2, static_cast<long>(lines.size()));
    // The two reads must follow the refresh directly, with no other access between them.
    EXPECT_EQ(lines[static_cast<std::size_t>(refresh + 1)], "SR get 3");
    EXPECT_EQ(lines[static_cast<std::size_t>(refresh + 2)], "SR get 120");
}

// A refusal by the board belongs in the status line and the result code. It must not open a
// message box or leave Acquire disabled.
TEST_F(RunTest, ARefusedStartShowsTheResultTextAndNoMessage) {
    struct Case {
        const char* name;
        const char* mode;
        const char* frequency;
        // The test looks for a fragment, so the rest of the board's wording is free to change.
        const char* expected;  // part of the board's text
    };
    const Case cases[] = {
        {"input mode 1", "1", "100000", "Input mode"},
        {"above the board's rate", "0", "2000000", "exceeds the board's"},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        Start();
        AddEntry("1", c.mode, "-1");
        Type(form->Text1, c.frequency);
        // Typing is followed by the handler that runs when the operator leaves the frequency box.
        form->Text1_LostFocus();
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        // Searches anywhere in the text, since the fragment need not stand at its beginning.
        EXPECT_NE(Status().find(c.expected), std::string::npos) << c.name << ": " << Status();
        EXPECT_EQ(form->StatusText, Status());
        EXPECT_NE(form->LastResultCode, 0);
        EXPECT_TRUE(form->cmdAcquire->isEnabled());
        EXPECT_TRUE(host.messages.empty()) << c.name;
        form.reset();
        driver.reset();
    }
}

TEST_F(RunTest, BadSampleCountsBuildNoRequest) {
    Start();
    AddEntry("1", "0", "-1");
    // The values cover zero, a negative number, text, an exponent form and an empty box, and two
    // limits: 2147483648 is one more than a 32-bit integer holds, and 8388609 is one more than the
    // largest block.
    for (const char* bad : {"0", "-3", "abc", "2147483648", "8388609", "1.5e9", ""}) {
        host.messages.clear();
        Type(form->Text2, bad);
        form->cmdAcquire_Click();
        ASSERT_EQ(host.messages.size(), 1u) << bad;
        EXPECT_EQ(host.messages[0].text.rfind("Samples must be", 0), 0u);
        EXPECT_NE(host.messages[0].text.find("8388608"), std::string::npos);
        // With nothing in the pump, no request was started that could still report later.
        EXPECT_EQ(pump.PendingCount(), 0u) << bad;
        // A refused text must not replace the last accepted count, which is still the 5000 from
        // start-up.
        EXPECT_EQ(form->SampleCount, 5000);
    }
    // The largest block still starts.
    host.messages.clear();
    Type(form->Text2, "8388608");
    Type(form->Text1, "500000");
    form->Text1_LostFocus();
    form->cmdAcquire_Click();
    // Goes just far enough to see the start accepted; the block itself is not waited for.
    pump.ProcessPending();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Status(), "Running");
}

TEST_F(RunTest, AnalogTriggerMessageBeforeEveryStartAlsoInContinuousRuns) {
    Start();
    Type(form->Text2, "100");
    form->Check5->setCheckState(Qt::Checked);
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // RunUntilIdle does not suit a continuous run, because the end of each run starts the next and
    // the pump does not become idle. Steps of 1 ms match a block of 100 samples at 100 kHz, and
    // the loop stops after 100 of them at the latest.
    for (int i = 0; i < 100 && events->done < 3; ++i) {
        pump.AdvanceBy(1ms);
    }
    EXPECT_GE(events->done, 3);
    const ShownMessage analog{
        "Analog trigger is not yet supported in this application...Refer to TORVELAN example",
        "nulbase"};
    // Three finished runs mean at least three starts, and each start shows the message once. A
    // further run may already have begun, so the number is a lower bound.
    ASSERT_GE(host.messages.size(), 3u);
    for (const auto& m : host.messages) {
        EXPECT_EQ(m, analog);
    }
    EXPECT_GT(form->List2->count(), 0);  // the runs went on without the trigger
}

TEST_F(RunTest, TheAnalogTriggerMessageComesAfterTheWholeRequestAndJustBeforeRefresh) {
    TestSupport::RecordingControls& rc = StartRecording();
    form->Check2->setCheckState(Qt::Checked);
    form->Check4->setCheckState(Qt::Checked);
    form->Check5->setCheckState(Qt::Checked);
    rc.log.Clear();
    std::vector<std::string> linesAtMessage;
    // Copies the log as it stands while the message is open, which shows what was written before
    // it.
    host.onMessage = [&](const ShownMessage&) { linesAtMessage = rc.log.Lines(); };
    form->cmdAcquire_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    const auto& lines = rc.log.Lines();
    ASSERT_LT(linesAtMessage.size(), lines.size());
    // The size of the copy is the index of the first line written after the message, and that line
    // has to be the refresh.
    EXPECT_EQ(lines[linesAtMessage.size()], "SR call -550");
    EXPECT_EQ(std::count(linesAtMessage.begin(), linesAtMessage.end(), "SR call -550"), 0);
    // The trigger and the clock are written before it.
    EXPECT_EQ(std::count(linesAtMessage.begin(), linesAtMessage.end(), "SR set 49 i16 7"), 1);
    EXPECT_EQ(std::count(linesAtMessage.begin(), linesAtMessage.end(), "SR set 142 i16 7"), 1);
}

// The end of a continuous run must let waiting events go first and then read the boxes. If it read
// them earlier, the new run would still use 100 samples.
TEST_F(RunTest, AContinuousReRunComesAfterThePendingEvents) {
    Start();
    Type(form->Text2, "100");
    form->Check1->setCheckState(Qt::Checked);
    // Waiting when the run ends: the operator has typed another sample count.
    pump.Post([this] { Type(form->Text2, "200"); });
    // Called directly, with the typed change still in the queue. By the time it returns, the
    // change must be handled and the next request written with 200 samples.
    form->RequestDone();
    EXPECT_EQ(form->SampleCount, 200);
    EXPECT_EQ(session.Samples, 200);
    pump.ProcessPending();
    EXPECT_EQ(events->started, 1);
    EXPECT_EQ(Status(), "Running");
}

TEST_F(RunTest, AcquireWithAnEmptyListLeavesTheDataArraysAsTheyAre) {
    Start();
    form->Command5_Click();  // Clear
    ASSERT_EQ(form->ChannelCount, 0);
    const std::int32_t channels = form->VoltsData.Channels();
    const std::int32_t samples = form->VoltsData.Samples();
    ASSERT_EQ(samples, 5000);
    // Index (0, 7) is valid although there are no channels, because the arrays keep one channel
    // when the list is empty. The marked values show whether Acquire rebuilds or clears them.
    form->VoltsData(0, 7) = 1.25;
    form->CountsData(0, 7) = 42;
    Type(form->Text2, "100");
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    // The new count is taken over even though the arrays keep their 5000 samples, so the two
    // differ after this Acquire.
    EXPECT_EQ(form->SampleCount, 100);  // Acquire went on
    EXPECT_EQ(form->VoltsData.Channels(), channels);
    EXPECT_EQ(form->VoltsData.Samples(), samples);
    EXPECT_EQ(form->CountsData.Samples(), samples);
    EXPECT_EQ(form->VoltsData(0, 7), 1.25);
    EXPECT_EQ(form->CountsData(0, 7), 42);
    // What the board makes of no channels comes back through the result code.
    EXPECT_NE(form->LastResultCode, 0);
    EXPECT_EQ(Status(), form->LastResultText);
}

// Saving a file first puts a text on the status line that no run writes. As long as that text is
// there, Acquire has not yet touched the line.
TEST_F(RunTest, TheStatusLineIsWrittenAsAcquiresLastStep) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* mode;  // of the one list entry; 1 is refused
        bool started;
    };
    for (const Case c : {Case{"accepted", "0", true}, Case{"refused", "1", false}}) {
        SCOPED_TRACE(c.name);
        Start();
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        ASSERT_EQ(Status(), "Stopped");
        // Clear and Add replace the start-up entry, so the list's one entry has the mode of the
        // case: 0 is accepted and 1 refused.
        form->Command5_Click();
        AddEntry("0", c.mode, "-1");
        dialog.answer = dir.filePath(QStringLiteral("a.log"));
        form->Command6_Click();
        const std::string saved =
            (dir.filePath(QStringLiteral("a.log")) + " is saved.").toStdString();
        ASSERT_EQ(Status(), saved);

        // The Analog Trigger message looks at the line in the middle of Acquire.
        form->Check5->setCheckState(Qt::Checked);
        std::string statusAtMessage;
        // The analog trigger's message comes up inside Acquire, which makes it a probe for the
        // status line at that moment.
        host.onMessage = [&](const ShownMessage&) { statusAtMessage = Status(); };
        form->cmdAcquire_Click();
        EXPECT_EQ(statusAtMessage, saved);
        if (c.started) {
            // Acquire ends by writing StatusText, which is still "Stopped" from the run before,
            // and so the text about the saved file goes away.
            EXPECT_EQ(Status(), "Stopped");  // StatusText; RequestStarted is still pending
            pump.ProcessPending();
            EXPECT_EQ(Status(), "Running");
        } else {
            EXPECT_NE(form->LastResultCode, 0);
            EXPECT_EQ(Status(), form->LastResultText);
            EXPECT_NE(Status().find("Input mode"), std::string::npos);
        }
        EXPECT_EQ(form->StatusText, Status());
        pump.RunUntilIdle();
        // The callback refers to statusAtMessage, which belongs to this pass of the loop, so it is
        // removed before that string goes out of scope.
        host.onMessage = nullptr;
        host.messages.clear();
        form.reset();
        driver.reset();
    }
}

TEST_F(RunTest, ContinuousRunsThenExitInTheMiddleEndsCleanlyWithTheDriverReleased) {
    Start();
    Type(form->Text2, "100");  // 1 ms blocks at 100 kHz
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // Steps of a tenth of a block stop the loop soon after the fifth block ends, well before the
    // sixth can finish. It gives up after 200 steps, or 20 ms.
    for (int i = 0; i < 200 && events->done < 5; ++i) {
        pump.AdvanceBy(100us);
    }
    EXPECT_EQ(events->done, 5);
    EXPECT_EQ(events->buffers, 5);
    EXPECT_EQ(events->started, 6);  // the sixth run started at once
    // Moves on by 300 of the 1000 microseconds a block takes, so Exit meets a run that is neither
    // just starting nor just ending.
    pump.AdvanceBy(300us);
    ASSERT_EQ(form->StatusText, "Running");  // in the middle of a run
    try {
        form->cmdExit_Click();
        // Reached only if the click handler comes back, because a proper end leaves it by the
        // exception.
        FAIL() << "Exit returned";
    } catch (const ProgramEnded& end) {
        EXPECT_EQ(end.status, 0);
    }
    // The form must let go of the driver before the program ends, even when Exit interrupts a run.
    EXPECT_TRUE(form->DriverReleased());
    EXPECT_EQ(driver->ServiceRequest().GetProperty(VnsrLib::SrId::Req_DLL_name).AsString(), "");
    // Nothing arrives after the release.
    pump.RunUntilIdle();
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(RunTest, ExitWhileIdleProcessesEventsOnceAndEnds) {
    Start();
    // Exit has to let pending events run exactly once when no run is going, so the count is
    // compared with its value before the click.
    const int before = host.processCount;
    EXPECT_THROW(form->cmdExit_Click(), ProgramEnded);
    EXPECT_EQ(host.processCount, before + 1);
    EXPECT_TRUE(form->DriverReleased());
}

TEST_F(RunTest, ExitDoesNotWaitForeverForABoardThatNeverFinishes) {
    // This board accepts the stop but never reports the end of the request.
    TestSupport::RecordingControls& rc = StartRecording();
    // Puts the form into the running state by hand, so that Exit has a request to wait for.
    form->RequestStarted();
    const auto start = pump.Now();
    EXPECT_THROW(form->cmdExit_Click(), ProgramEnded);
    // The pump's clock moves with the wait, so the limit can be checked exactly and without
    // spending real time. Exit must neither give up early nor wait longer.
    EXPECT_EQ(pump.Now() - start, Forms::AIBufferForm::ExitWaitLimit);
    EXPECT_EQ(rc.log.Lines().back(), "SR set 2 str \"\"");  // released anyway
}

TEST_F(RunTest, DataOverrunStopsShowsItsMessageAndEnds) {
    TrxSim::SimConfig config;
    // With blocks of 100 samples, the first arrives as usual and the overrun comes in the next run
    // of the continuous series.
    config.overrunAfterBlocks = 1;  // the second block is lost
    Start(config);
    Type(form->Text2, "100");
    form->Check1->setCheckState(Qt::Checked);
    std::string statusAtMessage;
    host.onMessage = [&](const ShownMessage&) { statusAtMessage = Status(); };
    form->cmdAcquire_Click();
    try {
        // In a continuous run this call comes back only through an exception, here the
        // ProgramEnded that follows the overrun.
        pump.RunUntilIdle();
        FAIL() << "the program went on";
    } catch (const ProgramEnded& end) {
        // Not a normal Exit's 0: the status the manual gives for lost data.
        EXPECT_EQ(end.status, 3);
    }
    // The status line must change before the message opens, so that the operator sees both
    // together.
    EXPECT_EQ(statusAtMessage, "Data Lost");
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back(), (ShownMessage{"Data Lost!", "AIBufferForm"}));
    EXPECT_EQ(events->overruns, 1);
    // One block was delivered. The lost one must not be handed on as if it held data.
    EXPECT_EQ(events->buffers, 1);
    EXPECT_TRUE(form->DriverReleased());
}

TEST_F(RunTest, ADataOverrunEndsTheProgramWhileItsMessageLetsEventsRun) {
    TrxSim::SimConfig config;
    config.overrunAfterBlocks = 1;  // the second block is lost
    Start(config);
    Type(form->Text2, "100");  // 1 ms blocks
    form->Check1->setCheckState(Qt::Checked);
    // As a message box does, this one lets pending events run while the operator reads it.
    std::string statusAtClose;
    std::string statusTextAtClose;
    // -1 cannot come from the counters, so a callback that did not run is told apart from one that
    // saw 0.
    int startedAtClose = -1;
    int doneAtClose = -1;
    bool acquireEnabledAtClose = false;
    host.onMessage = [&](const ShownMessage& m) {
        if (m.text != "Data Lost!") {
            return;
        }
        // 50 ms is the time of fifty blocks, plenty for a new run to start and be counted if the
        // form wrongly went on while the message is open.
        pump.AdvanceBy(50ms);
        statusAtClose = Status();
        statusTextAtClose = form->StatusText;
        startedAtClose = events->started;
        doneAtClose = events->done;
        acquireEnabledAtClose = form->cmdAcquire->isEnabled();
    };
    form->cmdAcquire_Click();
    EXPECT_THROW(pump.RunUntilIdle(), ProgramEnded);
    EXPECT_EQ(events->overruns, 1);
    EXPECT_EQ(doneAtClose, 2);  // the lost block's RequestDone was handled under the box
    EXPECT_EQ(statusAtClose, "Data Lost");
    EXPECT_EQ(statusTextAtClose, "Running");  // the overrun does not change StatusText
    // The end of the lost run is handled as usual, so Acquire is enabled again, but the continuous
    // setting must not start another run.
    EXPECT_TRUE(acquireEnabledAtClose);
    EXPECT_EQ(startedAtClose, 2);  // no new run
    EXPECT_EQ(events->started, 2);
    EXPECT_EQ(Status(), "Data Lost");
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(form->DriverReleased());
}

TEST_F(RunTest, ARequestDoneDuringExitsWaitStartsNoNewRun) {
    Start();
    Type(form->Text2, "100");  // 1 ms blocks at 100 kHz
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // Leaves the loop once two runs are done; the 300 microseconds after it lead into the third.
    for (int i = 0; i < 50 && events->done < 2; ++i) {
        pump.AdvanceBy(100us);
    }
    pump.AdvanceBy(300us);
    ASSERT_EQ(Status(), "Running");  // in the middle of the third run
    // A re-run would read the new count.
    Type(form->Text2, "200");
    // Exit's wait should see exactly one more end, that of the run it stops. A second would mean
    // that another run had been started.
    const int doneBefore = events->done;
    EXPECT_THROW(form->cmdExit_Click(), ProgramEnded);
    EXPECT_EQ(events->done, doneBefore + 1);  // the stop's RequestDone ended the wait
    // A new run would have read 200 from the box. The old count in the form and in the session
    // shows that none was set up.
    EXPECT_EQ(form->SampleCount, 100);
    EXPECT_EQ(session.Samples, 100);
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_TRUE(form->DriverReleased());
}

TEST_F(RunTest, ADroppedBlockStaysVisibleBesideStoppedUntilTheNextAcquire) {
    struct Case {
        const char* name;
        // Runs between "Running" and the arrival of the block, so the block no longer fits the
        // list or the request it was started with.
        std::function<void(FormFixture&)> change;  // done while the block is acquired
        const char* notice;
    };
    const Case cases[] = {
        {"list edited", [](FormFixture& f) { f.AddEntry("3", "0", "-1"); },
         "Block dropped: the channel list was edited"},
        {"Device box left",
         [](FormFixture& f) {
             // Typing a device number and leaving the box writes the request again, which is
             // enough to make the block on its way invalid.
             Type(f.form->Text6, "0");
             f.form->Text6_LostFocus();
         },
         "Block dropped: the request was rewritten"},
        // What a tool window's Execute writes: a single-value request on the same service
        // request.
        {"single value written",
         [](FormFixture& f) {
             const std::int16_t none = 0;
             VantrelLibrary::SetupSingleValue(
                 f.driver->ServiceRequest(), f.driver->DeviceDescriptor(), 0,
                 VnsrLib::SubsystemCode::DigitalOutput, 2, -1.0f, none, none);
             f.driver->ServiceRequest().SetProperty(VnsrLib::SrId::IoValue, VnsrLib::Value(165.0));
             f.driver->ServiceRequest().Refresh();
         },
         "Block dropped: the request was rewritten"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // A first block, so the plot and statistics show something the drop must not replace.
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        ASSERT_GT(form->List2->count(), 0);
        // Copied as text, because the list's items may be replaced by the next block.
        const QStringList firstStatistics = [&] {
            QStringList l;
            for (int i = 0; i < form->List2->count(); ++i) {
                l << form->List2->item(i)->text();
            }
            return l;
        }();

        form->cmdAcquire_Click();
        pump.ProcessPending();
        ASSERT_EQ(Status(), "Running");
        c.change(*this);
        pump.RunUntilIdle();
        // The dropped block is still reported as an event, so the count is 2. Only its contents
        // are left out of the display.
        EXPECT_EQ(events->buffers, 2);
        EXPECT_EQ(Status(), "Stopped");
        EXPECT_EQ(form->StatusText, "Stopped");
        // The window is not shown in this test, so isVisible would be false in any case.
        // isVisibleTo tells whether the notice would be seen if the form were shown.
        EXPECT_TRUE(form->runNotice->isVisibleTo(form.get()));
        EXPECT_EQ(form->runNotice->text().toStdString(), c.notice);
        EXPECT_EQ(form->List2->item(0)->text(), firstStatistics[0]);
        EXPECT_TRUE(host.messages.empty());

        // The next run takes the notice away and shows its own block.
        form->cmdAcquire_Click();
        // Checked before the pump runs: the click itself removes the notice and does not wait for
        // the new block.
        EXPECT_FALSE(form->runNotice->isVisibleTo(form.get()));
        pump.RunUntilIdle();
        EXPECT_FALSE(form->runNotice->isVisibleTo(form.get()));
        // After the list edit there are two channels, so this also shows that the statistics come
        // from the new block and not from the first one.
        EXPECT_EQ(form->List2->count(), form->ChannelCount);
        EXPECT_EQ(Status(), "Stopped");
        form.reset();
        driver.reset();
    }
}

// The notice explains the data now shown. An Acquire that is refused for its sample count brings
// no new data, so the notice has to stay.
TEST_F(RunTest, ARefusedSampleCountKeepsTheDropNotice) {
    Start();
    form->cmdAcquire_Click();
    pump.ProcessPending();
    AddEntry("3", "0", "-1");
    pump.RunUntilIdle();
    ASSERT_TRUE(form->runNotice->isVisibleTo(form.get()));
    Type(form->Text2, "0");
    form->cmdAcquire_Click();  // refused before anything is written
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_TRUE(form->runNotice->isVisibleTo(form.get()));
}

TEST_F(RunTest, SaveDataRightAfterADropAsksBeforeWritingZeros) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        bool yes;
    };
    for (const Case c : {Case{"No writes nothing", false}, Case{"Yes writes the zeros", true}}) {
        SCOPED_TRACE(c.name);
        host.questions.clear();
        Start();
        form->cmdAcquire_Click();
        pump.ProcessPending();
        // Editing the list during the run drops the block and rebuilds the arrays, which leaves
        // zeros in them for Save to find.
        AddEntry("3", "0", "-1");
        pump.RunUntilIdle();
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".log");
        dialog.answer = path;
        dialog.shown = 0;
        // Prepared answer for the question that Save asks before it opens the file dialog.
        host.answers = {c.yes};
        form->Command6_Click();
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_NE(host.questions[0].text.find("the channel list was edited"), std::string::npos);
        EXPECT_NE(host.questions[0].text.find("zeros"), std::string::npos);
        EXPECT_EQ(host.questions[0].title, "nulbase");
        // After No, the dialog must not even open; after Yes, it opens once.
        EXPECT_EQ(dialog.shown, c.yes ? 1 : 0);
        EXPECT_EQ(QFile::exists(path), c.yes);
        if (c.yes) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = file.readAll().split('\n');
            // Two entries now, then one line of zeros per scan.
            ASSERT_GE(lines.size(), 5 + 5000);
            // Five lines come before the data, so index 5 + 7 is the scan with number 7. The file
            // ends its lines with carriage return and line feed, and splitting at the line feed
            // leaves the carriage return at the end.
            EXPECT_EQ(lines[5 + 7], " 7, 0,  0, 0,  0\r");
            EXPECT_EQ(Status(), (path + " is saved.").toStdString());
            // Acknowledged: the saved path has the whole status line.
            EXPECT_FALSE(form->runNotice->isVisibleTo(form.get()));
        } else {
            EXPECT_EQ(Status(), "Stopped");
            EXPECT_TRUE(form->runNotice->isVisibleTo(form.get()));
        }
        // Until the next Acquire every save asks.
        host.answers = {false};
        form->Command6_Click();
        // The second save asks again even after a Yes: saving removes the notice, but the data in
        // memory are still not a block.
        EXPECT_EQ(host.questions.size(), 2u);

        // After the next block nothing is asked.
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        host.questions.clear();
        dialog.answer = dir.filePath(QStringLiteral("next.log"));
        form->Command6_Click();
        EXPECT_TRUE(host.questions.empty());
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("next.log"))));
        form.reset();
        driver.reset();
    }
}

// The progress bar appears some time after the start and not at once. The test calls the update
// itself, so the result depends only on the pump's clock.
TEST_F(RunTest, ProgressShowsForLongRunsOnly) {
    Start();
    Type(form->Text2, "200000");  // 2 s at 100 kHz
    form->cmdAcquire_Click();
    pump.ProcessPending();
    form->UpdateRunProgress();
    EXPECT_FALSE(form->runProgress->isVisibleTo(form.get()));
    pump.AdvanceBy(1500ms);
    form->UpdateRunProgress();
    EXPECT_TRUE(form->runProgress->isVisibleTo(form.get()));
    EXPECT_EQ(form->runProgress->maximum(), 1000);
    // 1.5 s of 2 s is three quarters, or 750 on a scale of 1000. The tolerance of 5 leaves room
    // for rounding and for the moment at which the start is counted.
    EXPECT_NEAR(form->runProgress->value(), 750, 5);
    pump.RunUntilIdle();
    // The end of the run has to hide the bar itself, as no further update is called here.
    EXPECT_FALSE(form->runProgress->isVisibleTo(form.get()));
    EXPECT_EQ(Status(), "Stopped");
}
