#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <functional>

#include "forms/dacform.h"
#include "forms/dioform.h"
#include "library/ChannelStatistics.h"
#include "tests/forms/FormFixture.h"

using namespace FormTest;
using TestSupport::ProgramEnded;
namespace SrId = VnsrLib::SrId;

namespace {

struct ToolWindowsTest : FormFixture {
    std::int16_t ResultCode() {
        return driver->ServiceRequest().GetProperty(SrId::ResultCode).ToInt16().value_or(-1);
    }
    // One message, the board's own result text, naming what was refused.
    void ExpectBoardRefusal(const std::string& refused) {
        ASSERT_EQ(host.messages.size(), 1u);
        const std::string boardText =
            driver->ServiceRequest().GetProperty(SrId::ResultText).AsString();
        EXPECT_EQ(host.messages[0], (TestSupport::ShownMessage{boardText, "nulbase"}));
        EXPECT_NE(boardText.find(refused), std::string::npos) << boardText;
        host.messages.clear();
    }
};

}  // namespace

TEST_F(ToolWindowsTest, AnalogOutputWindowIsOneInstanceAndReopensFromItsInitialLayout) {
    Start();
    using Close = std::function<void(Forms::dacform&)>;
    const std::pair<const char*, Close> closes[] = {
        {"Close button", [](Forms::dacform& w) { w.Command2->click(); }},
        {"close box", [](Forms::dacform& w) { w.close(); }},
    };
    for (const auto& [how, closeIt] : closes) {
        SCOPED_TRACE(how);
        form->Command1->click();
        Forms::dacform* first = form->DacWindow();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->parentWidget(), nullptr);
        EXPECT_EQ(first->windowTitle(), "D/A control");
        first->Text1->setText("49152");
        first->Combo1->setCurrentIndex(3);
        first->Command1_Click();
        first->Text2->setText("7");

        // A second click brings the same window forward; Load does not run again.
        form->Command1->click();
        EXPECT_EQ(form->DacWindow(), first);
        EXPECT_EQ(first->Combo1->currentIndex(), 3);
        EXPECT_EQ(first->Text2->text(), "7");
        EXPECT_EQ(first->Label3->text(), "3.75");

        const QPointer<Forms::dacform> old(first);
        closeIt(*first);
        EXPECT_FALSE(old->isVisible());
        // Opened again before the closed one is gone: still a fresh window.
        form->Command1->click();
        Forms::dacform* second = form->DacWindow();
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, old.data());
        EXPECT_TRUE(second->isVisible());
        EXPECT_EQ(second->Text1->text(), "0");
        EXPECT_EQ(second->Text2->text(), "0");
        EXPECT_EQ(second->Combo1->currentText(), "+/-10 V");
        EXPECT_EQ(second->Combo2->currentText(), "+/-10 V");
        EXPECT_EQ(second->Label3->text(), "-10");
        EXPECT_EQ(second->Label4->text(), "-10");
        EXPECT_EQ(second->RangeGains[1], -2.0f);
        RunDeferredDeletes();
        EXPECT_TRUE(old.isNull());
        EXPECT_EQ(form->DacWindow(), second);

        second->close();
        RunDeferredDeletes();
        EXPECT_EQ(form->DacWindow(), nullptr);
    }
}

TEST_F(ToolWindowsTest, DigitalWindowIsOneInstanceAndReopensFromItsInitialLayout) {
    Start();
    form->Command2->click();
    Forms::dioform* first = form->DioWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->parentWidget(), nullptr);
    EXPECT_EQ(first->windowTitle(), "Digital I/O form");
    first->Combo1->setCurrentIndex(2);
    first->Combo2->setEditText("3");
    first->Text1->setText("&H55");
    first->Command2_Click();
    ASSERT_EQ(first->Label1->text(), "Hex: 0");

    form->Command2->click();
    EXPECT_EQ(form->DioWindow(), first);
    EXPECT_EQ(first->Combo1->currentText(), "2");
    EXPECT_EQ(first->Combo2->currentText(), "3");

    const QPointer<Forms::dioform> old(first);
    first->Command3->click();
    RunDeferredDeletes();
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(form->DioWindow(), nullptr);
    form->Command2->click();
    Forms::dioform* second = form->DioWindow();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Combo1->currentText(), "0");
    EXPECT_EQ(second->Combo2->currentText(), "0");
    EXPECT_EQ(second->Text1->text(), "&H0");
    EXPECT_EQ(second->Label1->text(), "3F");
}

TEST_F(ToolWindowsTest, ExitAndTheEndOfTheAcquisitionWindowEndTheToolWindows) {
    Start();
    form->Command1->click();
    form->Command2->click();
    QPointer<Forms::dacform> dac(form->DacWindow());
    QPointer<Forms::dioform> dio(form->DioWindow());
    ASSERT_TRUE(dac && dio);
    EXPECT_THROW(form->cmdExit_Click(), ProgramEnded);
    ASSERT_TRUE(dac && dio);  // closed, deleted on the next pass of the loop
    EXPECT_FALSE(dac->isVisible());
    EXPECT_FALSE(dio->isVisible());

    // Without Exit, destroying the acquisition window takes open tool windows with it.
    form.reset();
    driver.reset();
    Start();
    form->Command1->click();
    form->Command2->click();
    dac = form->DacWindow();
    dio = form->DioWindow();
    form.reset();
    EXPECT_TRUE(dac.isNull());
    EXPECT_TRUE(dio.isNull());
}

TEST_F(ToolWindowsTest, AnalogOutputLoopsBackIntoAnAcquisition) {
    Start();
    form->Command1->click();
    Forms::dacform& dac = *form->DacWindow();
    dac.Text1->setText("49152");
    dac.Command1_Click();
    EXPECT_EQ(ResultCode(), 0);
    EXPECT_EQ(dac.Label3->text(), "5");
    EXPECT_TRUE(host.messages.empty());

    // Channel 14 is wired to the first output.
    AddEntry("14", "0", "-1");
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    ASSERT_EQ(Status(), "Stopped");
    ASSERT_EQ(form->List2->count(), 2);
    const auto loop = VantrelLibrary::VoltsStatistics(1, form->VoltsData, session);
    EXPECT_NEAR(loop.Average, 5.0, 0.01);
    EXPECT_TRUE(form->List2->item(1)->text().startsWith(" 4.99") ||
                form->List2->item(1)->text().startsWith(" 5"))
        << form->List2->item(1)->text().toStdString();

    // A code the board refuses still shows the voltage of the formula, and the board's
    // reason in a message.
    dac.Text1->setText("70000");
    dac.Combo1->setCurrentIndex(2);
    dac.Command1_Click();
    EXPECT_NE(ResultCode(), 0);
    EXPECT_EQ(dac.Label3->text(), "10.68115");
    ExpectBoardRefusal("70000");
}

TEST_F(ToolWindowsTest, DigitalOutputLoopsBackIntoTheDigitalInput) {
    Start();
    form->Command2->click();
    Forms::dioform& dio = *form->DioWindow();
    dio.Combo1->setCurrentIndex(2);
    dio.Text1->setText("&HA5");
    dio.Command1_Click();
    EXPECT_EQ(ResultCode(), 0);
    EXPECT_TRUE(host.messages.empty());

    dio.Combo2->setCurrentIndex(3);
    dio.Command2_Click();
    EXPECT_EQ(dio.Label1->text(), "Hex: 0");  // another port
    dio.Combo2->setCurrentIndex(2);
    dio.Command2_Click();
    EXPECT_EQ(ResultCode(), 0);
    EXPECT_EQ(dio.Label1->text(), "Hex: A5");

    // A channel the board refuses: the caption shows what the request's value still holds.
    dio.Combo2->setEditText("9");
    dio.Command2_Click();
    EXPECT_NE(ResultCode(), 0);
    EXPECT_EQ(dio.Label1->text(), "Hex: A5");
    ExpectBoardRefusal("-1");  // a text that is no entry is channel -1

    // The same for a write to a channel that is no entry.
    dio.Combo1->setEditText("x");
    dio.Command1_Click();
    EXPECT_NE(ResultCode(), 0);
    ExpectBoardRefusal("-1");
    dio.Combo1->setCurrentIndex(2);

    // A value too large for a port stays in the request; a refused read after it shows its
    // low 16 bits instead of ending the program.
    dio.Text1->setText("70000");
    dio.Command1_Click();
    host.messages.clear();
    dio.Command2_Click();
    EXPECT_NE(ResultCode(), 0);
    EXPECT_EQ(dio.Label1->text(), "Hex: 1170");
    EXPECT_EQ(host.messages.size(), 1u);
}
