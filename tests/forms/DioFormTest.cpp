/*
 * Drives the digital I/O window and compares what it asks of the board with a recorded log of
 * calls. One row of controls writes a value (Combo1, Text1, Command1), the other reads one and
 * shows it (Combo2, Command2, Label1). A test sets the controls, calls the click handler and
 * checks the log lines or the caption. An answer for a read must be in place before the click that
 * asks for it, and the log is cleared wherever a check must see one click alone.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "forms/dioform.h"
#include "tests/forms/ToolWindowFixture.h"

using namespace ToolTest;
using namespace WireLines;
namespace SrId = VnsrLib::SrId;

namespace {

struct DioFormTest : ToolWindowTest<Forms::dioform> {
    // Replaces the box's text by typing, as the operator does.
    static void TypeOver(QComboBox* box, const char* text) {
        // Selecting and deleting first means an empty text leaves an empty box. The keys go to the
        // line edit, so the list's entries are not chosen by index here.
        box->lineEdit()->selectAll();
        QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
        QTest::keyClicks(box->lineEdit(), QString::fromLatin1(text));
    }
};

}  // namespace

TEST_F(DioFormTest, LoadGivesTheDesignedLayout) {
    const Forms::dioform& f = form;
    const ControlRow rows[] = {
        {f.Label4, "Label4", "QLabel", "Dig Out chan (0..4)", 240, 240, 1932, 492, Font::Title,
         Back::Plain},
        {f.Combo1, "Combo1", "QComboBox", "0", 480, 720, 1212, 288, Font::Default, Back::Plain},
        {f.Label2, "Label2", "QLabel", "Dig Out (Hex 0..FF)", 2640, 120, 1932, 492, Font::Title,
         Back::Plain},
        {f.Text1, "Text1", "QLineEdit", "&H0", 3000, 600, 1092, 492, Font::Default, Back::Plain},
        {f.Command1, "Command1", "QPushButton", "Execute", 4320, 600, 972, 492, Font::Default,
         Back::Plain},
        {f.Label5, "Label5", "QLabel", "Dig In chan (0..4)", 240, 1560, 1932, 492, Font::Title,
         Back::Plain},
        {f.Combo2, "Combo2", "QComboBox", "0", 480, 2040, 1212, 288, Font::Default, Back::Info},
        {f.Label3, "Label3", "QLabel", "Dig In (Hex 0..FF)", 2640, 1440, 1932, 492, Font::Title,
         Back::Plain},
        {f.Label1, "Label1", "QLabel", "3F", 3000, 1920, 1092, 492, Font::Default, Back::Info},
        {f.Command2, "Command2", "QPushButton", "Execute", 4320, 1920, 972, 492, Font::Default,
         Back::Info},
        {f.Command3, "Command3", "QPushButton", "Close", 1920, 2760, 1452, 492, Font::Default,
         Back::Plain},
    };
    ExpectLayout(f, rows);

    ExpectToolWindowFrame(f, "Digital I/O form", 5376, 3432);
    for (const QComboBox* box : {f.Combo1, f.Combo2}) {
        EXPECT_EQ(EntriesOf(box), (QStringList{"0", "1", "2", "3", "4"}));
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_TRUE(box->isEditable());
    }
    // Loading the window asks nothing of the board.
    EXPECT_TRUE(rc.log.Lines().empty());
}

TEST_F(DioFormTest, WriteRowSendsTheFullRequestThenTheValue) {
    form.Combo1->setCurrentIndex(3);
    form.Text1->setText("&HFF");
    form.Command1_Click();
    // No gain on a digital port.
    EXPECT_EQ(rc.log.Lines(),
              SingleValueRequest(VnsrLib::SubsystemCode::DigitalOutput, 3, std::nullopt, 255.0));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DioFormTest, OutputTextIsReadByItsPrefixWithoutRangeCheck) {
    struct Case {
        const char* text;
        double written;
    };
    // "&H" reads as hexadecimal, "&O" as octal (8 + 7 = 15), a bare number as decimal, and text
    // without a number as 0. "&H1FF" goes out as 256 + 255 = 511 although the label speaks of
    // 0..FF.
    const Case cases[] = {
        {"&HFF", 255}, {"&H0", 0}, {"12", 12}, {"&H1FF", 511}, {"abc", 0}, {"&O17", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        rc.log.Clear();
        form.Text1->setText(QString::fromLatin1(c.text));
        form.Command1_Click();
        // Comparing the whole list shows that a click writes the value once.
        EXPECT_EQ(WritesOf(SrId::IoValue),
                  std::vector<std::string>{SrSet(SrId::IoValue, Dbl(c.written))});
        EXPECT_NE(std::find(rc.log.Lines().begin(), rc.log.Lines().end(), SrRefresh()),
                  rc.log.Lines().end());
    }
}

TEST_F(DioFormTest, ReadRowExecutesThenReadsSubsystemAndValue) {
    form.Combo2->setCurrentIndex(4);
    rc.sr.Reads().Answer(SrId::IoValue, {VnsrLib::Value(std::int32_t{63})});
    form.Command2_Click();
    const std::vector<std::string>& lines = rc.log.Lines();
    // The next check steps back five lines from the end, so there must be at least that many.
    ASSERT_GE(lines.size(), 5u);
    // The value is fetched only after the refresh that executes the request, and the result code
    // and text are read last.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
              (std::vector<std::string>{SrRefresh(), SrGet(SrId::Subsystem), SrGet(SrId::IoValue),
                                        SrGet(SrId::ResultCode), SrGet(SrId::ResultText)}));
    EXPECT_EQ(WritesOf(SrId::Subsystem),
              std::vector<std::string>{
                  SrSet(SrId::Subsystem, I16(VnsrLib::SubsystemCode::DigitalInput))});
    EXPECT_EQ(WritesOf(SrId::StartChannel),
              std::vector<std::string>{SrSet(SrId::StartChannel, I16(4))});
    // The read row sets up the request but writes no value to the port.
    EXPECT_TRUE(WritesOf(SrId::IoValue).empty());
    EXPECT_EQ(form.Label1->text(), "Hex: 3F");
}

TEST_F(DioFormTest, InputValueShowsAsUpperCaseHexWithoutLeadingZeros) {
    struct Case {
        std::int32_t value;
        const char* caption;
    };
    // The value is shown as 16 bits: -1 gives FFFF and not eight digits, and -256 gives 65536 -
    // 256 = 65280, which is FF00.
    const Case cases[] = {
        {0, "Hex: 0"},       {63, "Hex: 3F"},       {255, "Hex: FF"},
        {10, "Hex: A"},      {-1, "Hex: FFFF"},     {-256, "Hex: FF00"},
        {4096, "Hex: 1000"}, {-32768, "Hex: 8000"}, {32767, "Hex: 7FFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        rc.sr.Reads().Answer(SrId::IoValue, {VnsrLib::Value(c.value)});
        form.Command2_Click();
        EXPECT_EQ(form.Label1->text().toStdString(), c.caption);
    }
}

TEST_F(DioFormTest, ChannelIsTheEntryTheBoxTextNamesOrMinusOne) {
    struct Case {
        const char* typed;
        int channel;
    };
    // The text must equal an entry character for character: " 1" and "01" do not name entry "1".
    // The -1 for no match is still sent as the channel.
    const Case cases[] = {
        {"2", 2}, {"4", 4}, {"7", -1}, {"x", -1}, {"", -1}, {" 1", -1}, {"01", -1}, {"0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("typed '") + c.typed + "'");
        TypeOver(form.Combo1, c.typed);
        TypeOver(form.Combo2, c.typed);
        // An editable combo box may complete what is typed, so the text is checked before the
        // clicks rely on it.
        ASSERT_EQ(form.Combo1->currentText().toStdString(), c.typed);
        rc.log.Clear();
        form.Command1_Click();
        EXPECT_EQ(WritesOf(SrId::StartChannel),
                  std::vector<std::string>{SrSet(SrId::StartChannel, I16(c.channel))});
        rc.log.Clear();
        form.Command2_Click();
        EXPECT_EQ(WritesOf(SrId::StartChannel),
                  std::vector<std::string>{SrSet(SrId::StartChannel, I16(c.channel))});
        // Typing never adds an entry.
        EXPECT_EQ(form.Combo1->count(), 5);
    }
}

TEST_F(DioFormTest, WriteRowNeverChangesTheInputCaption) {
    form.Command1_Click();
    // This is the designed text. A read puts "Hex: " in front, so the two can be told apart.
    EXPECT_EQ(form.Label1->text(), "3F");
    rc.sr.Reads().Answer(SrId::IoValue, {VnsrLib::Value(std::int32_t{255})});
    form.Command2_Click();
    ASSERT_EQ(form.Label1->text(), "Hex: FF");
    rc.log.Clear();
    form.Text1->setText("&H12");
    form.Command1_Click();
    EXPECT_EQ(form.Label1->text(), "Hex: FF");
    // Only the result is read back, never the input.
    for (const std::string& line : rc.log.Lines()) {
        if (line.starts_with("SR get")) {
            EXPECT_TRUE(line == SrGet(SrId::ResultCode) || line == SrGet(SrId::ResultText)) << line;
        }
    }
}

TEST_F(DioFormTest, CloseButtonUnloadsTheWindow) {
    ExpectCloseButtonUnloads(&Forms::dioform::Command3);
}
