/*
 * Tests a window with two analog outputs, where a row has a code box, a range box, an Execute
 * button and a label for the resulting voltage. Execute reads its row, sends a request to the
 * driver and shows the voltage that the code stands for in the chosen range. The tests follow both
 * ends: the request as lines in rc.log, and the label text. The log keeps growing, so a test that
 * looks at one request clears it before the click.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <array>

#include "forms/dacform.h"
#include "tests/forms/ToolWindowFixture.h"

using namespace ToolTest;
using namespace WireLines;
namespace SrId = VnsrLib::SrId;

namespace {

using DacFormTest = ToolWindowTest<Forms::dacform>;

}  // namespace

TEST_F(DacFormTest, LoadGivesTheDesignedLayout) {
    const Forms::dacform& f = form;
    // Code 0 on +/-10 V stands for the bottom of the range, so both result labels read -10 before
    // anything has been written.
    const ControlRow rows[] = {
        {f.Label1, "Label1", "QLabel", "DAC0 (0 to 65535)", 120, 480, 1692, 492, Font::Title,
         Back::Plain},
        {f.Text1, "Text1", "QLineEdit", "0", 2040, 480, 972, 492, Font::Default, Back::Plain},
        {f.Combo1, "Combo1", "QComboBox", "+/-10 V", 3480, 480, 1212, 288, Font::Default,
         Back::Plain},
        {f.Command1, "Command1", "QPushButton", "Execute", 5040, 480, 972, 492, Font::Default,
         Back::Plain},
        {f.Label3, "Label3", "QLabel", "-10", 6240, 480, 972, 372, Font::Default, Back::Info},
        {f.Label5, "Label5", "QLabel", "V", 7320, 480, 372, 372, Font::Title, Back::Plain},
        {f.Label2, "Label2", "QLabel", "DAC1 (0 to 65535)", 120, 1440, 1692, 492, Font::Title,
         Back::Plain},
        {f.Text2, "Text2", "QLineEdit", "0", 2040, 1440, 972, 492, Font::Default, Back::Plain},
        {f.Combo2, "Combo2", "QComboBox", "+/-10 V", 3480, 1440, 1212, 288, Font::Default,
         Back::Plain},
        {f.Command3, "Command3", "QPushButton", "Execute", 5040, 1440, 972, 492, Font::Default,
         Back::Plain},
        {f.Label4, "Label4", "QLabel", "-10", 6240, 1440, 972, 372, Font::Default, Back::Info},
        {f.Label6, "Label6", "QLabel", "V", 7320, 1440, 372, 372, Font::Title, Back::Plain},
        {f.Command2, "Command2", "QPushButton", "Close", 3240, 2280, 1572, 492, Font::Default,
         Back::Plain},
    };
    ExpectLayout(f, rows);

    ExpectToolWindowFrame(f, "D/A control", 7956, 2988);
    // The gains run parallel to the range entries below, and the selected index picks from both:
    // index 1 is +/-5 V with gain -2, index 2 is 0-10 V with gain 1. Reordering one list alone
    // would send the wrong gain.
    EXPECT_EQ(f.RangeGains, (std::array<float, 4>{-1.0f, -2.0f, 1.0f, 2.0f}));
    const QStringList ranges{"+/-10 V", "+/-5 V", "0-10 V", "0-5 V"};
    for (const QComboBox* box : {f.Combo1, f.Combo2}) {
        EXPECT_EQ(EntriesOf(box), ranges);
        EXPECT_EQ(box->currentIndex(), 0);
        // Only the four ranges have a gain, so nothing else can be typed in.
        EXPECT_FALSE(box->isEditable());
    }
    EXPECT_TRUE(rc.log.Lines().empty());  // Load talks to no driver
}

TEST_F(DacFormTest, ExecuteWritesTheFullSingleValueRequestThenTheCode) {
    form.Text1->setText("49152");
    form.Command1_Click();
    // The whole log is compared, so a missing, extra or misplaced line fails. The label follows
    // from 49152 / 65536 * 20 - 10 = 5.
    EXPECT_EQ(rc.log.Lines(),
              SingleValueRequest(VnsrLib::SubsystemCode::AnalogOutput, 0, -1.0f, 49152.0));
    EXPECT_EQ(form.Label3->text(), "5");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DacFormTest, CodeAndRangeGiveTheWrittenValueGainAndShownVoltage) {
    struct Case {
        const char* code;
        int range;
        double written;
        const char* shown;
    };
    // The voltage is the low end plus code / 65536 times the span, rounded to five decimals with
    // trailing zeros dropped. Dividing by 65536 keeps the top code one step short of the limit:
    // 65535 on +/-5 V gives 4.99985. For "12abc" the leading 12 counts, and 12 / 65536 * 5 shows
    // as 0.00092.
    const Case cases[] = {
        {"0", 0, 0, "-10"},
        {"32768", 0, 32768, "0"},
        {"65535", 0, 65535, "9.99969"},
        {"1", 1, 1, "-4.99985"},
        {"65535", 1, 65535, "4.99985"},
        {"65535", 2, 65535, "9.99985"},
        // 0.078125 lies halfway: the even neighbour, the lower one.
        {"512", 2, 512, "0.07812"},
        // -9.921875 lies halfway: the even neighbour, here farther from zero.
        {"256", 0, 256, "-9.92188"},
        {"32768", 3, 32768, "2.5"},
        // One step of the smallest range stays in fixed notation.
        {"1", 3, 1, "0.00008"},
        {"32767.8", 0, 32767.8, "-0.00006"},
        // A tiny negative voltage rounds to zero without a sign.
        {"32767.99", 0, 32767.99, "0"},
        {"&H100", 0, 256, "-9.92188"},
        {"abc", 0, 0, "-10"},
        {"12abc", 3, 12, "0.00092"},
        // Neither clamped nor rounded to a whole code.
        {"70000", 2, 70000, "10.68115"},
        {"2.5", 2, 2.5, "0.00038"},
        {"-1", 0, -1, "-10.00031"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " at range " + std::to_string(c.range));
        rc.log.Clear();
        form.Text1->setText(QString::fromLatin1(c.code));
        form.Combo1->setCurrentIndex(c.range);
        form.Command1_Click();
        // The value must be written exactly once and as a double, so that 32767.8 arrives with its
        // fraction.
        EXPECT_EQ(WritesOf(SrId::IoValue),
                  std::vector<std::string>{SrSet(SrId::IoValue, Dbl(c.written))});
        // The expected gain comes from the form's own table, so this checks the choice by index;
        // the numbers themselves are pinned in the layout test.
        const float gain = form.RangeGains[static_cast<std::size_t>(c.range)];
        EXPECT_NE(std::find(rc.log.Lines().begin(), rc.log.Lines().end(), SrGainToCode(gain)),
                  rc.log.Lines().end());
        EXPECT_NE(std::find(rc.log.Lines().begin(), rc.log.Lines().end(), SrRefresh()),
                  rc.log.Lines().end());
        EXPECT_EQ(form.Label3->text().toStdString(), c.shown);
        EXPECT_EQ(form.Label4->text(), "-10");
    }
}

TEST_F(DacFormTest, SecondOutputUsesChannelOneItsOwnBoxesAndOnlyItsLabel) {
    // Moving the first output to 0 V takes its label off the initial -10, so a later change by the
    // other button would be noticed.
    form.Text1->setText("32768");
    form.Command1_Click();
    ASSERT_EQ(form.Label3->text(), "0");
    rc.log.Clear();

    form.Text2->setText("49152");
    form.Combo2->setCurrentIndex(1);
    form.Text1->setText("0");  // the first row's boxes play no part
    form.Command3_Click();
    // Start and stop channel are both 1, which limits the request to the second output.
    EXPECT_EQ(WritesOf(SrId::StartChannel),
              std::vector<std::string>{SrSet(SrId::StartChannel, I16(1))});
    EXPECT_EQ(WritesOf(SrId::StopChannel),
              std::vector<std::string>{SrSet(SrId::StopChannel, I16(1))});
    EXPECT_EQ(WritesOf(SrId::IoValue), std::vector<std::string>{SrSet(SrId::IoValue, Dbl(49152))});
    EXPECT_EQ(std::count(rc.log.Lines().begin(), rc.log.Lines().end(), SrGainToCode(-2.0f)), 1);
    // 49152 / 65536 * 10 - 5 = 2.5; using the first row's range instead would show 5.
    EXPECT_EQ(form.Label4->text(), "2.5");
    EXPECT_EQ(form.Label3->text(), "0");
}

TEST_F(DacFormTest, CloseButtonUnloadsTheWindow) {
    // The button is passed as a pointer to member, so the shared check can find it on the form
    // under test.
    ExpectCloseButtonUnloads(&Forms::dacform::Command2);
}
