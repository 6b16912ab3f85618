// The program's windows on the Comedi backend and the fake board, on the deterministic pump:
// start-up, a whole run, continuous runs, overrun, Exit, and the tool windows.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <cerrno>
#include <cmath>
#include <sstream>

#include "comedi/ComediDriver.h"
#include "component/DeterministicPump.h"
#include "forms/AIBufferForm.h"
#include "forms/dacform.h"
#include "forms/dioform.h"
#include "library/ChannelStatistics.h"
#include "library/DeviceSession.h"
#include "tests/comedi/FakeComediBoard.h"
#include "tests/forms/WindowDoubles.h"
#include "tests/support/RecordingHost.h"

using TestSupport::ProgramEnded;
using namespace std::chrono_literals;

namespace {

// Members are destroyed in reverse order, so the form goes before the driver, session, host and
// pump it was built on. Keep that order when adding members.
struct ComediFormTest : testing::Test {
    VnsrLib::DeterministicPump pump;
    TestSupport::RecordingHost host{&pump};
    std::ostringstream diagnostics;
    ComediFake::FakeDevices* devices = nullptr;
    // Shared with the fake devices, so a test can still read the counts of opens, cancels and
    // closes after the driver has been released.
    std::shared_ptr<ComediFake::FakeBoard> board;
    std::unique_ptr<ComediBackend::ComediDriver> driver;
    VantrelLibrary::DeviceSession session;
    // Never answered: a save is cancelled.
    FormTest::AnsweringDialog dialog;
    std::unique_ptr<Forms::AIBufferForm> form;
    // Set at the end of Start. A test that builds its form by hand, or whose Load throws, has no
    // sink here.
    std::unique_ptr<FormTest::CountingSink> events;

    // The window on the backend; device 0 is a board of `setup`, or has no file.
    void Start(std::optional<ComediFake::FakeBoardSetup> setup = ComediFake::ComediTestSetup(),
               int openError = 0) {
        // Boards and open errors have to be set up before the devices are moved into the driver
        // below; afterwards only the raw pointer reaches them, and only while the driver lives.
        auto d = std::make_unique<ComediFake::FakeDevices>(pump);
        devices = d.get();
        if (setup) {
            board = d->AddBoard("/dev/comedi0", *setup);
        }
        if (openError != 0) {
            d->FailOpen("/dev/comedi0", openError);
        }
        driver = std::make_unique<ComediBackend::ComediDriver>(pump, std::move(d), diagnostics);
        form = std::make_unique<Forms::AIBufferForm>(Forms::AIBufferFormContext{
            driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, dialog});
        // Load runs the start-up, which opens the device and may show a message or end the
        // program. In the latter case ProgramEnded leaves Start here and the lines below do not
        // run.
        form->Load();
        events = std::make_unique<FormTest::CountingSink>(*form);
        driver->ServiceRequest().SetEventSink(events.get());
    }

    // The boxes are not numbered in the order of the parameters: the mode goes to Text14 and the
    // gain to Text13. The entry is added to those already in the list, so one call on a fresh
    // window gives two channels.
    void AddEntry(const char* channel, const char* mode, const char* gain) {
        form->Text12->setText(channel);
        form->Text14->setText(mode);
        form->Text13->setText(gain);
        form->Command3_Click();
    }

    std::string Status() const { return form->lblStatus->text().toStdString(); }
};

}  // namespace

TEST_F(ComediFormTest, StartUpOnTheBoardShowsNoMessage) {
    Start();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(board->opens, 1);
    EXPECT_EQ(diagnostics.str(), "");
}

// Start knows only /dev/comedi0, so this test builds the driver and window itself and leaves
// events unset.
TEST_F(ComediFormTest, ADeviceFileWithoutABoardNamesTheFilesThatHaveOne) {
    // comedi loaded with legacy minors: /dev/comedi0 waits for comedi_config, comedi_test is
    // /dev/comedi4. The start-up message is the program's own; Acquire says which file to take.
    auto d = std::make_unique<ComediFake::FakeDevices>(pump);
    d->AddUnattached("/dev/comedi0");
    board = d->AddBoard("/dev/comedi4", ComediFake::ComediTestSetup());
    driver = std::make_unique<ComediBackend::ComediDriver>(pump, std::move(d), diagnostics);
    form = std::make_unique<Forms::AIBufferForm>(Forms::AIBufferFormContext{
        driver->ServiceRequest(), driver->DeviceDescriptor(), session, host, pump, dialog});
    form->Load();
    ASSERT_EQ(host.messages.size(), 1u);
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    EXPECT_EQ(Status(),
              "Device 0 (/dev/comedi0) has no board: the device file is there, but no board is "
              "attached to it; a board is attached to device 4 (/dev/comedi4, comedi_test).");
    // Device 4 is the board.
    host.messages.clear();
    // setText does not move the focus, so the handler that takes over the new device number is
    // called by hand. The messages were cleared first, so an empty list afterwards speaks for
    // device 4 alone.
    form->Text6->setText("4");
    form->Text6_LostFocus();
    EXPECT_TRUE(host.messages.empty());
    form->Text2->setText("100");
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    EXPECT_EQ(Status(), "Stopped");
}

TEST_F(ComediFormTest, AMissingOrForbiddenDeviceFileIsTheProgramsOwnMessage) {
    struct Case {
        const char* name;
        int error;
        const char* reason;
    };
    const Case cases[] = {{"missing file", ENOENT, "No such file or directory"},
                          {"no permission", EACCES, "Permission denied"}};
    for (const Case& c : cases) {
        host.messages.clear();
        diagnostics.str("");
        // No board is added, and opening the file fails with the row's errno. The message box
        // reads the same for both errors; only the diagnostics and the status line tell them
        // apart.
        Start(std::nullopt, c.error);
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        EXPECT_EQ(host.messages[0].text,
                  "Device:  0 is not valid in your configuration.. Change the Device number on "
                  "the form to an existing one.");
        EXPECT_EQ(diagnostics.str(),
                  std::string("nulbase: cannot open /dev/comedi0: ") + c.reason + "\n");
        // Acquire then says why in the status line, and nothing crashes.
        form->cmdAcquire_Click();
        pump.RunUntilIdle();
        EXPECT_EQ(Status(),
                  std::string("Device 0 (/dev/comedi0) cannot be opened: ") + c.reason + ".")
            << c.name;
        EXPECT_EQ(events->started, 0);
        // The form goes first because it was built on this driver's service request. The next
        // Start replaces the driver before the form, which would leave the old window on a driver
        // already destroyed.
        form.reset();
        driver.reset();
    }
}

TEST_F(ComediFormTest, ABoardWithoutAnalogInputEndsTheProgramWithItsMessage) {
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    // The first subdevice is the analog input. The read subdevice is set to -1 along with it, so
    // that the setup does not name a streaming input that is no longer there.
    setup.subdevices.erase(setup.subdevices.begin());
    setup.readSubdevice = -1;
    EXPECT_THROW(Start(setup), ProgramEnded);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "This comedi_test does not support analog input.");
}

TEST_F(ComediFormTest, AWholeRunShowsTheFakeBoardsWaveformsStatistics) {
    Start();
    AddEntry("1", "0", "-1");       // the list: channel 0 (sawtooth) and 1 (square wave), +/-10 V
    form->Text2->setText("10000");  // one period of the 0.1 s waveforms at 100 kHz
    form->cmdAcquire_Click();
    EXPECT_EQ(form->LastResultCode, 0) << form->LastResultText;
    // Events are posted, not raised inside the click, so the status turns to "Running" only once
    // the pump has delivered them. The result code above is there at once.
    pump.ProcessPending();
    EXPECT_EQ(Status(), "Running");
    EXPECT_FALSE(form->cmdAcquire->isEnabled());
    pump.RunUntilIdle();
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_TRUE(form->cmdAcquire->isEnabled());
    EXPECT_EQ(events->buffers, 1);
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(form->List2->count(), 2);
    const auto saw = VantrelLibrary::VoltsStatistics(0, form->VoltsData, session);
    // A sawtooth between -1 and +1 V has an RMS of 1/sqrt(3), about 0.577. The tolerance of 1 mV
    // leaves room for the converter's steps: 20 V over 65535 codes is about 0.3 mV each.
    EXPECT_NEAR(saw.Average, 0.0, 1e-3);
    EXPECT_NEAR(saw.Rms, 1.0 / std::sqrt(3.0), 1e-3);
    EXPECT_NEAR(saw.PeakToPeak, 2.0, 1e-3);
    const auto square = VantrelLibrary::VoltsStatistics(1, form->VoltsData, session);
    EXPECT_NEAR(square.Rms, 1.0, 1e-3);
    EXPECT_NEAR(square.PeakToPeak, 2.0, 1e-3);
    EXPECT_EQ(form->Label13->text(), "10000");
}

TEST_F(ComediFormTest, ContinuousRunsBlockAfterBlockUntilItIsTurnedOff) {
    Start();
    form->Text2->setText("100");
    form->Check1->setCheckState(Qt::Checked);
    form->cmdAcquire_Click();
    // RunUntilIdle would not return here, since each finished block starts the next. The clock is
    // moved one poll at a time instead, and the limit of 20 makes a stalled run fail rather than
    // hang.
    for (int i = 0; i < 20 && events->buffers < 3; ++i) {
        pump.AdvanceBy(ComediBackend::PollInterval);
    }
    EXPECT_GE(events->buffers, 3);
    EXPECT_EQ(board->started.size(), static_cast<std::size_t>(events->started));
    // Unchecking does not stop the block under way; it only keeps another from following. The pump
    // can then run dry, and each request started must also have ended.
    form->Check1->setCheckState(Qt::Unchecked);
    pump.RunUntilIdle();
    EXPECT_EQ(Status(), "Stopped");
    EXPECT_FALSE(board->Running());
    EXPECT_EQ(events->done, events->started);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ComediFormTest, AnOverrunShowsDataLostAndTakesTheExitPath) {
    // A buffer that cannot grow beyond 1024 bytes: the block's data cannot fit.
    ComediFake::FakeBoardSetup setup = ComediFake::ComediTestSetup();
    // 1024 bytes hold 512 samples of 16 bits, while 10000 scans of two channels make 20000
    // samples, or 40000 bytes. The buffer is full long before the block is in.
    setup.bufferBytes = 1024;
    setup.maxBufferBytes = 1024;
    Start(setup);
    AddEntry("1", "0", "-1");
    form->Text2->setText("10000");
    std::string statusAtMessage;
    // The status is copied while the message is up, because the exit path goes on afterwards and
    // the test wants what the user sees beside the message.
    host.onMessage = [&](const TestSupport::ShownMessage&) { statusAtMessage = Status(); };
    form->cmdAcquire_Click();
    // Caught by hand rather than with EXPECT_THROW, so that the exit status can be checked. The
    // exception comes out of the pump, since the overrun event is handled there.
    try {
        pump.RunUntilIdle();
        ADD_FAILURE() << "the program did not end";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.status, 3);  // lost data, as the manual gives it
    }
    EXPECT_EQ(events->overruns, 1);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages[0].text, "Data Lost!");
    EXPECT_EQ(statusAtMessage, "Data Lost");
    EXPECT_TRUE(form->DriverReleased());
    EXPECT_EQ(board->closes, 1);
    EXPECT_FALSE(board->Running());
}

TEST_F(ComediFormTest, ExitDuringARunCancelsReleasesAndClosesTheDevice) {
    Start();
    form->Text2->setText("100000");  // a second
    form->cmdAcquire_Click();
    pump.ProcessPending();
    // 30 ms into a block of one second, so the command is surely still running when Exit is
    // clicked.
    pump.AdvanceBy(30ms);
    ASSERT_TRUE(board->Running());
    EXPECT_THROW(form->cmdExit_Click(), ProgramEnded);
    EXPECT_FALSE(board->Running());
    EXPECT_EQ(board->cancels, 1);
    EXPECT_EQ(board->closes, 1);
    EXPECT_EQ(events->done, 1);  // the stopped request ended before the release
    EXPECT_EQ(events->buffers, 0);
    EXPECT_TRUE(form->DriverReleased());
}

TEST_F(ComediFormTest, ARefusedStartShowsTheBoardsReasonInTheStatusLine) {
    Start();
    form->Check2->setCheckState(Qt::Checked);  // external trigger: comedi_test has none
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    // The start is refused within the click, so no RequestStarted follows and the Acquire button
    // must be usable again for another try.
    EXPECT_NE(form->LastResultCode, 0);
    EXPECT_EQ(Status(),
              "Device 0 (comedi_test) has no external digital trigger: its analog input does not "
              "take TRIG_EXT as the start source.");
    EXPECT_TRUE(form->cmdAcquire->isEnabled());
    EXPECT_EQ(events->started, 0);
}

TEST_F(ComediFormTest, TheToolWindowsWriteAndReadTheBoard) {
    // The digital subdevices are added for the second half of the test, where the digital window
    // writes and reads them.
    Start(ComediFake::WithDigitalSubdevices(ComediFake::ComediTestSetup()));
    form->Command1_Click();
    Forms::dacform* dac = form->DacWindow();
    ASSERT_NE(dac, nullptr);
    dac->Text1->setText("49152");
    dac->Command1_Click();
    EXPECT_EQ(board->AnalogOutputCode(0), 49152u);
    // The box takes hexadecimal in Basic's notation, so &HFFFF is 65535, the highest code of a
    // 16-bit output. Text2 and Command3 belong to output 1, Text1 and Command1 to output 0.
    dac->Text2->setText("&HFFFF");
    dac->Command3_Click();
    EXPECT_EQ(board->AnalogOutputCode(1), 65535u);
    EXPECT_TRUE(host.messages.empty());
    // comedi_test's outputs have +/-10 V and +/-5 V: 0 to 10 V is refused, and the window says
    // why.
    dac->Combo1->setCurrentIndex(1);  // +/-5 V
    dac->Text1->setText("100");
    dac->Command1_Click();
    EXPECT_EQ(board->AnalogOutputCode(0), 100u);
    EXPECT_TRUE(host.messages.empty());
    dac->Combo1->setCurrentIndex(2);  // 0 to 10 V
    dac->Text1->setText("200");
    dac->Command1_Click();
    // Still the 100 written at +/-5 V: a refused range must leave the output as it was, so the 200
    // must not reach the board.
    EXPECT_EQ(board->AnalogOutputCode(0), 100u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Gain 1 needs the range 0 to 10 V, which device 0 (comedi_test) lacks on analog "
              "output 0; its ranges there are -10 to +10 V, -5 to +5 V.");
    host.messages.clear();

    form->Command2_Click();
    Forms::dioform* dio = form->DioWindow();
    ASSERT_NE(dio, nullptr);
    dio->Combo1->setCurrentIndex(2);  // output port 2: the DIO subdevice's first eight lines
    dio->Text1->setText("&HA5");
    dio->Command1_Click();
    // The port covers eight lines, so only the low byte of the latch is compared.
    EXPECT_EQ(board->Latch(4) & 0xFF, 0xA5u);
    dio->Combo2->setCurrentIndex(1);  // input port 1: the same lines
    dio->Command2_Click();
    EXPECT_EQ(dio->Label1->text(), "Hex: A5");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(ComediFormTest, TheRateTheBoardRunsAtIsReadBackInTheProgramsTics) {
    // 30 kHz asks for 33.3 us; comedi_test times whole microseconds and runs 33 us, which the
    // request then holds as 330 tics of 100 ns, so the window's rate is the board's.
    struct Case {
        const char* frequency;
        std::int32_t tics;
        const char* tip;
    };
    // Only the first row involves rounding. The other two periods, 10 us and 1000 us, are whole
    // microseconds already and come back as asked.
    const Case cases[] = {
        {"30000", 330, "(10^7 / 330 tics)"},
        {"100000", 100, "(10^7 / 100 tics)"},
        {"1000", 10000, "(10^7 / 10000 tics)"},
    };
    for (const Case& c : cases) {
        Start();
        form->Text1->setText(c.frequency);
        // Called by hand, as setText alone does not make the window take over the rate.
        form->Text1_LostFocus();
        form->Text2->setText("100");
        form->cmdAcquire_Click();
        ASSERT_EQ(form->LastResultCode, 0) << form->LastResultText;
        // Read before the pump runs: the period the board really uses must be in the request as
        // soon as the start has succeeded. For 30 kHz that is 330 tics, or about 30303 Hz.
        EXPECT_EQ(driver->ServiceRequest().GetProperty(VnsrLib::SrId::RatePeriod).ToInt32(), c.tics)
            << c.frequency;
        EXPECT_TRUE(form->Text1->toolTip().contains(QString::fromLatin1(c.tip)))
            << c.frequency << ": " << form->Text1->toolTip().toStdString();
        pump.RunUntilIdle();
        // Same order as on leaving the fixture: the window before the driver it was built on,
        // ready for the next Start.
        form.reset();
        driver.reset();
    }
}
