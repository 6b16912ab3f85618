// The acquisition window on the kernel's comedi_test board, on Qt's event loop and the real
// clock: Acquire one period of the 1 V, 0.1 s waveforms, read the statistics, Exit.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <iostream>
#include <sstream>

#include "comedi/ComediDriver.h"
#include "comedi/LibraryDevices.h"
#include "forms/AIBufferForm.h"
#include "gui/SaveFileDialog.h"
#include "library/ChannelStatistics.h"
#include "library/DeviceSession.h"
#include "qtcore/QtEventPump.h"
#include "tests/kernel/KernelFixture.h"
#include "tests/support/RecordingHost.h"

namespace {

class NoDialog final : public Forms::SaveFileDialog {
  public:
    void ShowSave() override {}
};

}  // namespace

TEST(KernelWindow, AcquireShowsTheStatisticsAndExitReleasesTheBoard) {
    Forms::QtEventPump pump;
    TestSupport::RecordingHost host{&pump};
    std::ostringstream diagnostics;
    ComediBackend::ComediDriver driver(pump, ComediBackend::LibraryDevices(), diagnostics);
    VantrelLibrary::DeviceSession session;
    NoDialog dialog;
    Forms::AIBufferForm form(Forms::AIBufferFormContext{
        driver.ServiceRequest(), driver.DeviceDescriptor(), session, host, pump, dialog});
    const std::int16_t device = KernelTest::BoardDevice();
    form.Text6->setText(QString::number(device));
    form.Load();
    form.show();
    ASSERT_TRUE(host.messages.empty()) << host.messages[0].text << "\n" << diagnostics.str();

    // The list: channel 0 (sawtooth) and 1 (square wave) at +/-10 V; one 0.1 s period at 100 kHz.
    form.Text12->setText("1");
    form.Text14->setText("0");
    form.Text13->setText("-1");
    form.Command3_Click();
    form.Text2->setText("10000");
    QTest::mouseClick(form.cmdAcquire, Qt::LeftButton);
    ASSERT_EQ(form.LastResultCode, 0) << form.LastResultText;
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.lblStatus->text() == "Stopped"; }, 10000))
        << form.lblStatus->text().toStdString();
    EXPECT_TRUE(host.messages.empty());
    ASSERT_EQ(form.List2->count(), 2);
    for (int i = 0; i < form.List2->count(); ++i) {
        std::cout << "measured: statistics line " << i << ": "
                  << form.List2->item(i)->text().toStdString() << "\n";
    }
    const auto saw = VantrelLibrary::VoltsStatistics(0, form.VoltsData, session);
    EXPECT_NEAR(saw.Average, 0.0, 1e-3);
    EXPECT_NEAR(saw.Rms, 1.0 / std::sqrt(3.0), 1e-3);
    EXPECT_NEAR(saw.PeakToPeak, 2.0, 1e-3);
    const auto square = VantrelLibrary::VoltsStatistics(1, form.VoltsData, session);
    EXPECT_NEAR(square.Rms, 1.0, 1e-3);
    EXPECT_NEAR(square.PeakToPeak, 2.0, 1e-3);
    EXPECT_EQ(driver.ServiceRequest().GetProperty(VnsrLib::SrId::RatePeriod).ToInt32(), 100);

    // Called, not clicked: the test host's end of the program is an exception, which must not
    // unwind through Qt's event delivery.
    try {
        form.cmdExit_Click();
        ADD_FAILURE() << "Exit did not end the program";
    } catch (const TestSupport::ProgramEnded& e) {
        EXPECT_EQ(e.status, 0);
    }
    EXPECT_TRUE(form.DriverReleased());
    auto calls = KernelTest::OpenBeside(device);
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(calls->SubdeviceFlags(0) & static_cast<int>(ComediBackend::SubdeviceFlag::Busy), 0);
}
