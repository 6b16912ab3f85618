// Numbers typed into the acquisition window's boxes that lie beyond what the box's type holds,
// below what a double holds, or run to thousands of digits.
#include <QApplication>
#include <QTest>
#include <string>

#include "tests/forms/FormFixture.h"

using namespace FormTest;
using TestSupport::ShownMessage;

namespace {

// Types extreme numbers into the acquisition window's boxes and checks both the message shown and
// the values the window keeps. Most tests set a box's text and call its handler directly; one uses
// real keys and clicks. The handlers' messages gather in host.messages until a test clears them,
// and an accepted acquisition waits in the pump until the test runs it. The refusal texts below
// are compared word for word.
const std::string kZeros(10000, '0');
const std::string kHuge = "1" + kZeros;

// The refusal ends with the value that stays, so this text fits only while the device is still the
// initial 0. The frequency and sample texts depend on their initial values in the same way.
const std::string kDeviceRefused =
    "Device must be a whole number from -32768 to 32767. The device stays 0.";
const std::string kFrequencyRefused =
    "Frequency must be a number of samples per second from 3E-39 to 8.5E+37 (for example "
    "100000). The frequency stays 100000.";
// The limit per channel is the total divided by the channels in the list: 16777216 with one,
// 8388608 with two.
const std::string kSamplesRefused =
    "Samples must be a whole number from 1 to 16777216 per channel with 1 channel (at most "
    "16777216 samples in all). Nothing was started; the sample count stays 5000.";
const std::string kChannelRefused =
    "Channel must be a whole number from -32768 to 32767 (for example 0). Nothing was added.";
const std::string kGainRefused =
    "Gain must be a number from -3.4E+38 to 3.4E+38 other than 0, negative for a bipolar range "
    "(for example -1). Nothing was added.";

// One box of the window: where the operator types and what takes the text in.
struct Box {
    const char* name;
    // Pointers to members let the table exist before any window does; each test applies them to
    // its own form.
    QLineEdit* Forms::AIBufferForm::*box;
    // Device and Frequency are taken when the box loses focus. Samples is read only by the Acquire
    // button, and Channel and Gain only by the button that adds an entry.
    void (Forms::AIBufferForm::*leave)();
    const char* initial;
    std::string refusal;
    // Whether the box shows its previous text again after the refusal; the list-entry boxes
    // keep the typed text so that it can be corrected, and the list stays as it was.
    bool restores;
};

const Box kBoxes[] = {
    {"Device", &Forms::AIBufferForm::Text6, &Forms::AIBufferForm::Text6_LostFocus, "0",
     kDeviceRefused, true},
    {"Frequency", &Forms::AIBufferForm::Text1, &Forms::AIBufferForm::Text1_LostFocus, "100000",
     kFrequencyRefused, true},
    {"Samples", &Forms::AIBufferForm::Text2, &Forms::AIBufferForm::cmdAcquire_Click, "5000",
     kSamplesRefused, true},
    {"Channel", &Forms::AIBufferForm::Text12, &Forms::AIBufferForm::Command3_Click, "0",
     kChannelRefused, false},
    {"Gain", &Forms::AIBufferForm::Text13, &Forms::AIBufferForm::Command3_Click, "-1", kGainRefused,
     false},
};

}  // namespace

struct InputTest : FormFixture {
    // Nothing the window holds has moved from its start-up values.
    void ExpectStartupValues(const std::string& context) {
        EXPECT_EQ(session.DeviceNumber, 0) << context;
        // The form and the session each hold a frequency and a sample count, so both are checked:
        // a refusal must not change one without the other.
        EXPECT_EQ(form->Frequency, 100000.0f) << context;
        EXPECT_EQ(session.Frequency, 100000.0f) << context;
        EXPECT_EQ(form->SampleCount, 5000) << context;
        EXPECT_EQ(session.Samples, 5000) << context;
        EXPECT_EQ(pump.PendingCount(), 0u) << context;  // no run was started
        // The list's text and the two vectors describe the same entries in the same order, so a
        // refused entry must leave all three at their single initial one.
        EXPECT_EQ(ListItems(form->List1), (std::vector<std::string>{"0, 0, -1"})) << context;
        EXPECT_EQ(form->ChannelList, (std::vector<std::int16_t>{0})) << context;
        EXPECT_EQ(form->GainList, (std::vector<float>{-1.0f})) << context;
    }
};

TEST_F(InputTest, NumbersTooLargeForTheBoxAreRefusedWithItsMessageAndChangeNothing) {
    Start();
    // Some of these are too large even for a double, but 1E39 fits a double and exceeds only a
    // float, whose limit is about 3.4E+38. Each must give the same refusal.
    const std::string tooLarge[] = {
        "1e999", "-1e999", kHuge, "-" + kHuge, "1e99999999999999999999", "1e+400", "1E39",
    };
    for (const Box& b : kBoxes) {
        QLineEdit* box = (*form).*b.box;
        for (const std::string& text : tooLarge) {
            // The text is cut to 30 characters so that a failure does not print ten thousand
            // zeros.
            const std::string context = std::string(b.name) + ": " + text.substr(0, 30);
            host.messages.clear();
            box->setText(QString::fromStdString(text));
            ((*form).*b.leave)();
            // Exactly one message is expected, and the next line reads it, so the test ends here
            // if there is none.
            ASSERT_EQ(host.messages.size(), 1u) << context;
            EXPECT_EQ(host.messages[0], (ShownMessage{b.refusal, "nulbase"})) << context;
            if (b.restores) {
                EXPECT_EQ(box->text(), b.initial) << context;
            }
            ExpectStartupValues(context);
            // Channel and Gain keep refused text and share one handler, so a value left behind
            // would disturb the next row's check.
            box->setText(b.initial);
        }
    }
}

TEST_F(InputTest, NumbersTooSmallForADoubleReadAsZero) {
    Start();
    for (const char* tiny : {"1e-999", "-1e-999", "1e-99999999999999999999"}) {
        // The device is 0, validated without a message.
        host.messages.clear();
        Type(form->Text6, tiny);
        form->Text6_LostFocus();
        EXPECT_TRUE(host.messages.empty()) << tiny;
        EXPECT_EQ(session.DeviceNumber, 0);
        // An accepted text stays in the box as typed, even though the device number it stands for
        // is 0.
        EXPECT_EQ(form->Text6->text(), tiny);

        // A frequency, sample count or gain of 0 is refused as 0 is.
        Type(form->Text1, tiny);
        form->Text1_LostFocus();
        Type(form->Text2, tiny);
        form->cmdAcquire_Click();
        AddEntry("0", "0", tiny);
        // The messages were not cleared between the three refusals, so this also checks their
        // order and that none gave a second one.
        EXPECT_EQ(host.messages, (std::vector<ShownMessage>{{kFrequencyRefused, "nulbase"},
                                                            {kSamplesRefused, "nulbase"},
                                                            {kGainRefused, "nulbase"}}))
            << tiny;
        Type(form->Text13, "-1");
    }
    // As a channel it is channel 0.
    host.messages.clear();
    AddEntry("1e-999", "0", "-1");
    EXPECT_TRUE(host.messages.empty());
    // The list shows the channel as the operator typed it, while ChannelList holds the number it
    // was read as.
    EXPECT_EQ(ListItems(form->List1), (std::vector<std::string>{"0, 0, -1", "1e-999, 0, -1"}));
    EXPECT_EQ(form->ChannelList, (std::vector<std::int16_t>{0, 0}));
}

TEST_F(InputTest, LongNumbersInRangeAreTakenAndEchoedShortened) {
    Start();
    // 10,000 zeros before (or after) the digits do not change the value.
    Type(form->Text6, kZeros.c_str());
    form->Text6_LostFocus();
    Type(form->Text1, ("20000." + kZeros).c_str());
    form->Text1_LostFocus();
    // Leading zeros leave channel 3, and zeros after the decimal point leave gain -2.
    AddEntry((kZeros + "3").c_str(), "0", ("-2." + kZeros).c_str());
    Type(form->Text2, (kZeros + "100").c_str());
    form->cmdAcquire_Click();
    // The accepted run is carried out here; until then it would only be waiting, and the status
    // checked below would not be reached.
    pump.RunUntilIdle();
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(session.DeviceNumber, 0);
    EXPECT_EQ(form->Frequency, 20000.0f);
    EXPECT_EQ(form->ChannelList, (std::vector<std::int16_t>{0, 3}));
    EXPECT_EQ(form->GainList, (std::vector<float>{-1.0f, -2.0f}));
    EXPECT_EQ(form->SampleCount, 100);
    EXPECT_EQ(Status(), "Stopped");

    // A refusal repeats those accepted texts cut to their start and length.
    Type(form->Text6, "x");
    form->Text6_LostFocus();
    Type(form->Text1, "x");
    form->Text1_LostFocus();
    Type(form->Text2, "x");
    form->cmdAcquire_Click();
    // A long text is repeated as its first 24 characters followed by its full length. The lengths
    // differ by what was typed: 10000 zeros for the device, "20000." plus the zeros for 10006, and
    // the zeros plus "100" for 10003.
    const std::string zeros24(24, '0');
    EXPECT_EQ(host.messages,
              (std::vector<ShownMessage>{
                  {"Device must be a whole number from -32768 to 32767. The device stays " +
                       zeros24 + "... (10000 characters).",
                   "nulbase"},
                  {"Frequency must be a number of samples per second from 3E-39 to 8.5E+37 (for "
                   "example 100000). The frequency stays 20000.000000000000000000... (10006 "
                   "characters).",
                   "nulbase"},
                  {"Samples must be a whole number from 1 to 8388608 per channel with 2 channels "
                   "(at most 16777216 samples in all). Nothing was started; the sample count "
                   "stays " +
                       zeros24 + "... (10003 characters).",
                   "nulbase"},
              }));
    // Only the message is shortened; the box gets the whole accepted text back.
    EXPECT_EQ(form->Text2->text().toStdString(), kZeros + "100");
}

// The Samples box as the operator uses it: typed keys, a click on Acquire.
TEST_F(InputTest, SamplesShowsTheLastAcceptedCountAgainAfterARefusal) {
    Start();
    // Typed keys reach the box only in a window that is active and holds the focus.
    ASSERT_TRUE(ShowActive(*form));

    const auto typeAndAcquire = [&](const char* keys) {
        form->Text2->setFocus();
        // Selecting the old text makes the keys replace it instead of adding to it.
        form->Text2->selectAll();
        QTest::keyClicks(form->Text2, keys);
        // The box must let every key through, even the "x", so that the refusal comes from Acquire
        // and not from the typing.
        EXPECT_EQ(form->Text2->text(), keys);
        QTest::mouseClick(form->cmdAcquire, Qt::LeftButton);
    };

    typeAndAcquire("12x");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kSamplesRefused);
    EXPECT_EQ(form->Text2->text(), "5000");
    EXPECT_EQ(pump.PendingCount(), 0u);

    // This accepted count replaces 5000 as the one to fall back on, so the refused 0 below must
    // bring back 400. The run is finished first so that a pending count of 0 at the end shows that
    // the refusal started nothing.
    typeAndAcquire("400");
    pump.RunUntilIdle();
    EXPECT_EQ(form->SampleCount, 400);
    EXPECT_EQ(Status(), "Stopped");

    host.messages.clear();
    typeAndAcquire("0");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find("the sample count stays 400."), std::string::npos)
        << host.messages[0].text;
    EXPECT_EQ(form->Text2->text(), "400");
    EXPECT_EQ(form->SampleCount, 400);
    EXPECT_EQ(pump.PendingCount(), 0u);
}

// The ranges the messages name are the ranges taken.
TEST_F(InputTest, TheBoundsTheMessagesNameAreTakenAndJustBeyondAreRefused) {
    Start();
    struct Case {
        const char* text;
        std::optional<float> taken;
    };
    const Case frequencies[] = {{"3E-39", 3E-39f},
                                {"8.5E+37", 8.5E+37f},
                                {"2.9E-39", std::nullopt},
                                {"8.6E+37", std::nullopt}};
    float frequency = form->Frequency;
    for (const auto& c : frequencies) {
        // A refused case expects the value taken last: after 8.5E+37, both 2.9E-39 and 8.6E+37
        // must leave the frequency at 8.5E+37.
        frequency = c.taken.value_or(frequency);
        host.messages.clear();
        Type(form->Text1, c.text);
        form->Text1_LostFocus();
        EXPECT_EQ(host.messages.empty(), c.taken.has_value()) << c.text;
        EXPECT_EQ(form->Frequency, frequency) << c.text;
    }
    const Case gains[] = {{"3.4E+38", 3.4E+38f},
                          {"-3.4E+38", -3.4E+38f},
                          {"3.5E+38", std::nullopt},
                          {"-3.5E+38", std::nullopt}};
    for (const auto& c : gains) {
        host.messages.clear();
        // Accepted gains stay in the list from case to case, so the count is compared with the one
        // just before: it goes from 1 to 2 to 3, then stays at 3 for the two refused.
        const int before = form->List1->count();
        AddEntry("0", "0", c.text);
        EXPECT_EQ(host.messages.empty(), c.taken.has_value()) << c.text;
        EXPECT_EQ(form->List1->count(), before + (c.taken ? 1 : 0)) << c.text;
        if (c.taken) {
            EXPECT_EQ(form->GainList.back(), *c.taken) << c.text;
        }
    }
}
