// Every Execute of the tool windows says when the board refused it, with the board's own text,
// after the label has been set as usual.
#include <QLabel>
#include <QLineEdit>
#include <functional>
#include <optional>

#include "forms/dacform.h"
#include "forms/dioform.h"
#include "tests/forms/ToolWindowFixture.h"

using namespace ToolTest;
using TestSupport::ShownMessage;
namespace SrId = VnsrLib::SrId;

namespace {

// Both tool windows share one recording session and host, so answers scripted on its request
// control reach whichever window is clicked. The test crosses four Execute handlers with six board
// results, 24 clicks in all. Each pass scripts the answers, hooks the message host, clicks, then
// compares the message and the caption.
struct ToolWindowRefusalTest : RecordingSession {
    Forms::dacform dac{session, host};
    Forms::dioform dio{session, host};
    ToolWindowRefusalTest() {
        dac.Load();
        dio.Load();
    }
};

// The functions take the fixture as an argument, so the rows need no captures.
struct Execute {
    const char* name;
    std::function<void(ToolWindowRefusalTest&)> click;
    std::function<QString(ToolWindowRefusalTest&)> label;  // the caption this Execute sets
    // One text serves all six results, since a refusal does not change the caption.
    const char* shown;                                     // that caption afterwards
};

}  // namespace

TEST_F(ToolWindowRefusalTest, ARefusedExecuteShowsTheBoardsTextAfterTheLabel) {
    // On the +/-10 V range the caption is code * 20 / 65536 - 10, so 70000 gives 11.3623 and 32768
    // gives 0.
    dac.Text1->setText("70000");
    dac.Text2->setText("32768");
    // Both DIO rows look at the same label: it opens as 3F, and the write runs before the read
    // turns it into "Hex: 2A".
    const Execute executes[] = {
        {"DAC0", [](auto& t) { t.dac.Command1_Click(); },
         [](auto& t) { return t.dac.Label3->text(); }, "11.3623"},
        {"DAC1", [](auto& t) { t.dac.Command3_Click(); },
         [](auto& t) { return t.dac.Label4->text(); }, "0"},
        {"DIO write", [](auto& t) { t.dio.Command1_Click(); },
         [](auto& t) { return t.dio.Label1->text(); }, "3F"},
        {"DIO read", [](auto& t) { t.dio.Command2_Click(); },
         [](auto& t) { return t.dio.Label1->text(); }, "Hex: 2A"},
    };
    struct Result {
        std::int16_t code;
        const char* text;
        std::optional<std::string> message;
    };
    // Code 0 stays silent even without a text; nonzero codes of either sign count as refusals.
    const Result results[] = {
        {0, "OK", std::nullopt},
        {0, "", std::nullopt},
        {403, "D/A code 70000 is outside 0 to 65535.", "D/A code 70000 is outside 0 to 65535."},
        {-1, "Refused.", "Refused."},
        {32767, "x", "x"},
        // No text from the board: the code at least, never an empty box.
        {404, "", "The board refused the request (result code 404)."},
    };
    for (const Execute& e : executes) {
        for (const Result& r : results) {
            SCOPED_TRACE(std::string(e.name) + " answered " + std::to_string(r.code));
            rc.sr.Reads().Answer(SrId::ResultCode, {VnsrLib::Value(r.code)});
            rc.sr.Reads().Answer(SrId::ResultText, {VnsrLib::Value(std::string(r.text))});
            // 42 is 2A in hex, the caption expected of the DIO read.
            rc.sr.Reads().Answer(SrId::IoValue, {VnsrLib::Value(std::int32_t{42})});
            host.messages.clear();
            QString labelAtMessage;
            // Copies the caption while the message is being shown; checked only after the click,
            // it could not prove that the label was set first.
            host.onMessage = [&](const ShownMessage&) { labelAtMessage = e.label(*this); };
            e.click(*this);
            if (!r.message) {
                EXPECT_TRUE(host.messages.empty());
            } else {
                ASSERT_EQ(host.messages.size(), 1u);
                // An OK-only message under the program's title.
                EXPECT_EQ(host.messages[0], (ShownMessage{*r.message, "nulbase"}));
                EXPECT_EQ(labelAtMessage.toStdString(), e.shown);
            }
            EXPECT_EQ(e.label(*this).toStdString(), e.shown);
        }
    }
}
