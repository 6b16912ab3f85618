/*
 * Drives the analog input form from its start through the handlers for leaving a box and clicking
 * an option, and compares the form, the picture scale and the shared session afterwards. A test
 * calls Start() first, then puts text in a box and calls the handler itself, because typing alone
 * does not make the form take the value. Messages collect in host.messages, so tests that count
 * them in a loop clear the list between rounds. A start that cannot go on shows up as a
 * ProgramEnded exception, which keeps the test program running.
 */
#include <cmath>

#include "tests/forms/FormFixture.h"

using namespace FormTest;
using TestSupport::ProgramEnded;
using TestSupport::ShownMessage;

using StartupTest = FormFixture;

TEST_F(StartupTest, InitialTextsGiveTheDocumentedState) {
    Start();
    const Forms::AIBufferForm& f = *form;
    EXPECT_EQ(f.Frequency, 100000.0f);
    // The expected period is divided in single precision, as the form must do it, so exact
    // equality is the right comparison here.
    EXPECT_EQ(f.SamplePeriod, 1.0f / 100000.0f);
    EXPECT_EQ(f.SampleCount, 5000);
    // 0.05 s, as the single nearest to the double product of the single period and the count.
    const float sweep = static_cast<float>(static_cast<double>(1.0f / 100000.0f) * 5000);
    EXPECT_EQ(f.SweepTime, sweep);
    // Singles near 0.05 lie about 3.7e-9 apart, so this tolerance allows fewer than three steps.
    EXPECT_NEAR(f.SweepTime, 0.05f, 1e-8);
    EXPECT_EQ(f.ChannelCount, 1);
    EXPECT_EQ(f.ChannelList, std::vector<std::int16_t>{0});
    EXPECT_EQ(f.InputModeList, std::vector<std::int16_t>{0});
    EXPECT_EQ(f.GainList, std::vector<float>{-1.0f});
    EXPECT_EQ(ListItems(f.List1), std::vector<std::string>{"0, 0, -1"});
    EXPECT_TRUE(f.Command4->isEnabled());
    EXPECT_EQ(f.pictureCRT->ScaleLeft(), 0.0f);
    EXPECT_EQ(f.pictureCRT->ScaleWidth(), sweep);
    EXPECT_EQ(f.pictureCRT->ScaleTop(), 10.0f);
    // The height is negative because the scale runs downwards from the top: 10 + (-20) = -10, the
    // value Label5 shows at the bottom.
    EXPECT_EQ(f.pictureCRT->ScaleHeight(), -20.0f);
    EXPECT_EQ(f.VoltsData.Channels(), 1);
    EXPECT_EQ(f.VoltsData.Samples(), 5000);
    EXPECT_EQ(f.CountsData.Samples(), 5000);

    // Addresses are compared, so the session has to point at the driver's own objects; equal
    // copies would fail.
    EXPECT_EQ(session.ServiceRequest, &driver->ServiceRequest());
    EXPECT_EQ(session.DeviceDescriptor, &driver->DeviceDescriptor());
    EXPECT_EQ(session.DriverName, "TRX5520");
    EXPECT_EQ(session.DeviceNumber, 0);
    EXPECT_EQ(session.Frequency, 100000.0f);
    EXPECT_EQ(session.Samples, 5000);
    // The numbering runs against the button names: 2 belongs to Option1, and clicking Option2
    // gives 1.
    EXPECT_EQ(session.TransferChoice, 2);

    EXPECT_TRUE(f.Option1->isChecked());
    EXPECT_FALSE(f.Option2->isChecked());
    // Option1 and Option3 are checked together, so 1 and 2 form one exclusive pair and 3 and 4
    // another.
    EXPECT_TRUE(f.Option3->isChecked());
    EXPECT_TRUE(f.cmdAcquire->isDefault());
    EXPECT_EQ(f.cmdAcquire->text(), "&Acquire");
    EXPECT_EQ(f.cmdExit->text(), "E&xit");
    EXPECT_EQ(f.windowTitle(), "Single-Channel, Buffered, Analog Input");
    for (const QCheckBox* box :
         {f.Nulbase, f.Check1, f.Check2, f.Check3, f.Check4, f.Check5, f.Check6}) {
        EXPECT_EQ(box->checkState(), Qt::Unchecked) << box->objectName().toStdString();
    }
    EXPECT_EQ(f.Label13->text(), "5000");
    EXPECT_EQ(f.Label5->text(), "-10");
    EXPECT_EQ(f.lblStatus->text(), "");
    EXPECT_FALSE(f.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(StartupTest, RangeBoxRescalesTheScopeAndTheBottomLabel) {
    Start();
    struct Case {
        const char* text;
        float top;
        float height;
        const char* label5;
    };
    // The rows share one form and depend on their order: "abc" expects the 16 and -32 left by
    // "&H10", while the label still changes to 0. For a valid range r the top is r and the height
    // -2r, so 2.5 gives 2.5 and -5.
    const Case cases[] = {
        {"5", 5.0f, -10.0f, "-5"},
        {"&H10", 16.0f, -32.0f, "-16"},
        // No leading number: a span of 0, which the picture does not take; it keeps the last.
        {"abc", 16.0f, -32.0f, "0"},
        {"2.5", 2.5f, -5.0f, "-2.5"},
    };
    for (const auto& c : cases) {
        FormFixture::Type(form->Text3, c.text);
        form->Text3_LostFocus();
        EXPECT_EQ(form->pictureCRT->ScaleTop(), c.top) << c.text;
        EXPECT_EQ(form->pictureCRT->ScaleHeight(), c.height) << c.text;
        EXPECT_EQ(form->Label5->text().toStdString(), c.label5);
        EXPECT_EQ(form->pictureCRT->ScaleWidth(), form->SweepTime);
    }
}

TEST_F(StartupTest, FrequencyRecomputesTheSweepWithTheOldSampleCount) {
    Start();
    Type(form->Text2, "100");  // read only at Acquire
    Type(form->Text1, "50000");
    form->Text1_LostFocus();
    EXPECT_EQ(form->Frequency, 50000.0f);
    EXPECT_EQ(form->SamplePeriod, 1.0f / 50000.0f);
    // With the old 5000 samples the sweep is 5000 / 50000 = 0.1 s; had the typed 100 been read, it
    // would be 0.002 s.
    EXPECT_EQ(form->SweepTime, static_cast<float>(static_cast<double>(1.0f / 50000.0f) * 5000));
    EXPECT_EQ(session.Frequency, 50000.0f);
    EXPECT_EQ(form->SampleCount, 5000);
    EXPECT_EQ(form->pictureCRT->ScaleWidth(), form->SweepTime);
}

TEST_F(StartupTest, TransferOptionsSetTheChoiceAndRescale) {
    Start();
    Type(form->Text3, "5");  // not left yet: the option click rescales from it
    form->Option2_Click();
    EXPECT_EQ(session.TransferChoice, 1);
    EXPECT_TRUE(form->Option2->isChecked());
    EXPECT_FALSE(form->Option1->isChecked());
    EXPECT_EQ(form->pictureCRT->ScaleTop(), 5.0f);
    // A range other than 5 makes the second rescale visible; with the same text a click that did
    // nothing would pass.
    Type(form->Text3, "8");
    form->Option1_Click();
    EXPECT_EQ(session.TransferChoice, 2);
    EXPECT_TRUE(form->Option1->isChecked());
    EXPECT_EQ(form->pictureCRT->ScaleTop(), 8.0f);
    form->Option4_Click();
    EXPECT_TRUE(form->Option4->isChecked());
    EXPECT_FALSE(form->Option3->isChecked());
}

TEST_F(StartupTest, DeviceBoxRevalidatesOnEveryLossOfFocus) {
    Start();
    const std::string refused =
        "Device:  1 is not valid in your configuration.. Change the Device number on the form "
        "to an existing one.";
    Type(form->Text6, "1");
    form->Text6_LostFocus();
    form->Text6_LostFocus();  // unchanged text validates again
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], (ShownMessage{refused, "nulbase"}));
    EXPECT_EQ(host.messages[1], (ShownMessage{refused, "nulbase"}));
    // A whole number the driver refuses still stays in the session, unlike text that cannot be a
    // device number, which leaves the old value.
    EXPECT_EQ(session.DeviceNumber, 1);
    // The program goes on, and a valid number is taken again.
    Type(form->Text6, "0");
    form->Text6_LostFocus();
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(session.DeviceNumber, 0);
}

TEST_F(StartupTest, BadParameterTextsAreRefusedAndThePreviousValueStays) {
    Start();
    // 1e38 converts, but its period is too small to hold as a normal single.
    for (const char* bad : {"abc", "0", "-5", "1e39", "1e38", "", "1,000", "&H10"}) {
        host.messages.clear();
        Type(form->Text1, bad);
        form->Text1_LostFocus();
        ASSERT_EQ(host.messages.size(), 1u) << bad;
        EXPECT_NE(host.messages[0].text.find("Frequency"), std::string::npos);
        // The box goes back to the old text too, so what the user sees agrees with the two stored
        // frequencies.
        EXPECT_EQ(form->Text1->text(), "100000") << bad;
        EXPECT_EQ(form->Frequency, 100000.0f);
        EXPECT_EQ(session.Frequency, 100000.0f);
    }
    // These fail before a device is looked up, so the session keeps 0. Both 40000 and 1.5e9 lie
    // above 32767, the largest signed 16-bit integer.
    for (const char* bad : {"x", "40000", "1.5e9", ""}) {
        host.messages.clear();
        Type(form->Text6, bad);
        form->Text6_LostFocus();
        ASSERT_EQ(host.messages.size(), 1u) << bad;
        EXPECT_NE(host.messages[0].text.find("Device"), std::string::npos);
        EXPECT_EQ(form->Text6->text(), "0");
        EXPECT_EQ(session.DeviceNumber, 0);
    }
}

TEST_F(StartupTest, MissingDriverOrAnalogInputEndsTheProgramAfterItsMessage) {
    struct Case {
        const char* name;
        TrxSim::SimConfig config;
        const char* message;
    };
    TrxSim::SimConfig noDriver;
    noDriver.driverInstalled = false;
    TrxSim::SimConfig noAnalogInput;
    noAnalogInput.devices[0].model = "TRX-5510";
    noAnalogInput.devices[0].hasAnalogInput = false;
    const Case cases[] = {
        {"no driver", noDriver, "Vantrel driver not opened."},
        {"no analog input", noAnalogInput, "This TRX-5510 does not support analog input."},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        try {
            Start(c.config);
            // This records a failure without leaving the test, so the cleanup below is still
            // reached for the next case.
            ADD_FAILURE() << c.name << ": the program went on";
        } catch (const ProgramEnded& end) {
            EXPECT_NE(end.status, 0) << c.name;
        }
        ASSERT_EQ(host.messages.size(), 1u) << c.name;
        EXPECT_EQ(host.messages[0].text, c.message);
        EXPECT_EQ(host.messages[0].title, "nulbase");
        // The form goes before the driver, and both go before the next round, which starts with
        // its own configuration.
        form.reset();
        driver.reset();
    }
}
