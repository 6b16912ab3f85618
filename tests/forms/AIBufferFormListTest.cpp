/*
 * Drives the channel list of the acquisition window through Add, Delete and Clear and checks what
 * the form derives from it. An accepted change rebuilds the channel, mode and gain vectors, the
 * channel count, both data arrays and the service request together, so the tests read several of
 * these after one action. An empty list is a special state: the count is 0, yet the vectors keep
 * one zero element and the arrays one channel. Refusals arrive in host.messages, which keeps
 * growing within a test and is therefore cleared between cases.
 */
#include <QCoreApplication>
#include <QTest>

#include "tests/forms/FormFixture.h"

using namespace FormTest;
using TestSupport::ShownMessage;

using ListTest = FormFixture;

namespace {
// The fallback -999 stands for a property that does not read as an integer. No test here expects
// that number, so such a property fails the comparison.
std::int32_t ReadI32(VnsrLib::VantrelSR& sr, VnsrLib::DispatchId id) {
    return sr.GetProperty(id).ToInt32().value_or(-999);
}
}  // namespace

TEST_F(ListTest, AddAppendsTheTypedEntryAndRebuildsEverything) {
    Start();
    // The rebuild must replace the last block, so put something in it first.
    form->VoltsData(0, 0) = 1.5;
    AddEntry("1", "2", "-2");
    // The entry from start-up stays in front and the new one follows it, and the three vectors
    // below use the same order.
    EXPECT_EQ(ListItems(form->List1), (std::vector<std::string>{"0, 0, -1", "1, 2, -2"}));
    EXPECT_EQ(form->ChannelList, (std::vector<std::int16_t>{0, 1}));
    EXPECT_EQ(form->InputModeList, (std::vector<std::int16_t>{0, 2}));
    EXPECT_EQ(form->GainList, (std::vector<float>{-1.0f, -2.0f}));
    EXPECT_EQ(form->ChannelCount, 2);
    EXPECT_EQ(form->VoltsData.Channels(), 2);
    EXPECT_EQ(form->CountsData.Channels(), 2);
    EXPECT_EQ(form->VoltsData.Samples(), 5000);
    EXPECT_EQ(form->VoltsData(0, 0), 0.0);
    EXPECT_TRUE(form->Command4->isEnabled());
    // The request follows: two entries, one buffer of both channels.
    VnsrLib::VantrelSR& sr = driver->ServiceRequest();
    EXPECT_EQ(ReadI32(sr, VnsrLib::SrId::ChannelCount), 2);
    // The samples of both channels share one buffer: 2 channels times 5000 samples are 10000.
    EXPECT_EQ(ReadI32(sr, VnsrLib::SrId::BufferSamples), 10000);
    EXPECT_EQ(ReadI32(sr, VnsrLib::SrId::BufferCount), 1);
}

// The vectors must hold what the list lines say, position by position. A blank before the channel
// number is accepted, so " 5" becomes channel 5. The gains used are exact in a float, which allows
// comparing them with equality.
TEST_F(ListTest, GainAndModeAreParsedAsTheListShowsThem) {
    Start();
    AddEntry("3", "0", "-0.25");
    AddEntry("4", "3", "-10");
    AddEntry(" 5", "2", "100");
    EXPECT_EQ(form->GainList, (std::vector<float>{-1.0f, -0.25f, -10.0f, 100.0f}));
    EXPECT_EQ(form->InputModeList, (std::vector<std::int16_t>{0, 0, 3, 2}));
    EXPECT_EQ(form->ChannelList, (std::vector<std::int16_t>{0, 3, 4, 5}));
    EXPECT_EQ(form->List1->item(1)->text(), "3, 0, -0.25");
}

TEST_F(ListTest, AddRefusesEntriesThatWouldNotParse) {
    Start();
    struct Case {
        const char* channel;
        const char* mode;
        const char* gain;
        // The message must begin with this name, which tells the operator which of the three boxes
        // was refused.
        const char* field;
    };
    // Some cases sit just past a limit: 40000 does not fit a 16-bit channel number (at most
    // 32767), and mode 4 follows 3, which is accepted. A mode of two characters such as "23" or "
    // 2" is refused, although the channel box takes a leading blank. Gain 0 is refused, and so is
    // a comma as decimal sign.
    const Case cases[] = {
        {"x", "0", "-1", "Channel"},   {"40000", "0", "-1", "Channel"}, {"", "0", "-1", "Channel"},
        {"1,2", "0", "-1", "Channel"}, {"1", "23", "-1", "SE / DE"},    {"1", "", "-1", "SE / DE"},
        {"1", "a", "-1", "SE / DE"},   {"1", "4", "-1", "SE / DE"},     {"1", "9", "-1", "SE / DE"},
        {"1", " 2", "-1", "SE / DE"},  {"1", "0", "0", "Gain"},         {"1", "0", "abc", "Gain"},
        {"1", "0", "", "Gain"},        {"1", "0", "-1,5", "Gain"},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        AddEntry(c.channel, c.mode, c.gain);
        ASSERT_EQ(host.messages.size(), 1u) << c.channel << '|' << c.mode << '|' << c.gain;
        // rfind with position 0 can match only at the start, so this means "begins with".
        EXPECT_EQ(host.messages[0].text.rfind(c.field, 0), 0u) << host.messages[0].text;
        EXPECT_EQ(form->List1->count(), 1);
        EXPECT_EQ(form->ChannelCount, 1);
    }
}

TEST_F(ListTest, DeleteOfTheOnlyEntryEmptiesEverythingAndDisablesDelete) {
    Start();
    form->List1->setCurrentRow(0);
    form->Command4_Click();
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_EQ(form->ChannelCount, 0);
    // An empty list leaves one zero element in each vector. ChannelCount, and not the vector size,
    // tells how many channels there are.
    EXPECT_EQ(form->ChannelList, std::vector<std::int16_t>{0});
    EXPECT_EQ(form->InputModeList, std::vector<std::int16_t>{0});
    EXPECT_EQ(form->GainList, std::vector<float>{0.0f});
    EXPECT_EQ(form->VoltsData.Channels(), 1);
    EXPECT_EQ(form->VoltsData.Samples(), 5000);
    EXPECT_FALSE(form->Command4->isEnabled());
    VnsrLib::VantrelSR& sr = driver->ServiceRequest();
    EXPECT_EQ(ReadI32(sr, VnsrLib::SrId::ChannelCount), 0);
    // 0 channels times 5000 samples: the request asks for nothing, although the data array still
    // has its one channel.
    EXPECT_EQ(ReadI32(sr, VnsrLib::SrId::BufferSamples), 0);
    // Add always enables Delete again.
    AddEntry("2", "0", "1");
    EXPECT_TRUE(form->Command4->isEnabled());
    EXPECT_EQ(form->ChannelList, std::vector<std::int16_t>{2});
}

TEST_F(ListTest, DeleteRemovesOnlyTheClickedEntryAndLeavesNoneSelected) {
    struct Case {
        const char* name;
        int entries;  // the start-up entry 0 and then 1, 2, ...
        int clicked;
        std::vector<std::string> left;
        // Expected ChannelList. The case that empties the list expects {0}, the placeholder
        // element and not a channel 0.
        std::vector<std::int16_t> channels;
    };
    const Case cases[] = {
        {"the last of three", 3, 2, {"0, 0, -1", "1, 0, -1"}, {0, 1}},
        {"a middle one", 3, 1, {"0, 0, -1", "2, 0, -1"}, {0, 2}},
        {"the first of three", 3, 0, {"1, 0, -1", "2, 0, -1"}, {1, 2}},
        {"the only one", 1, 0, {}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        // The window has to be shown so that the list is laid out and the click lands on the
        // wanted line.
        form->show();
        for (int i = 1; i < c.entries; ++i) {
            const std::string channel = std::to_string(i);
            AddEntry(channel.c_str(), "0", "-1");
        }
        // Selected as the operator does it, with the mouse on the list itself.
        QListWidget* list = form->List1;
        // An item view gets its mouse events through the viewport, and visualItemRect is in the
        // viewport's coordinates too.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(c.clicked)).center());
        ASSERT_EQ(list->selectedItems().size(), 1);
        ASSERT_TRUE(list->item(c.clicked)->isSelected());
        form->Command4_Click();
        // Anything Qt has queued after the removal runs first, so the check below also covers a
        // selection that would come back late.
        QCoreApplication::processEvents();
        EXPECT_EQ(ListItems(list), c.left);
        EXPECT_EQ(form->ChannelList, c.channels);
        EXPECT_TRUE(list->selectedItems().isEmpty());
        EXPECT_EQ(form->Command4->isEnabled(), !c.left.empty());
        EXPECT_TRUE(host.messages.empty());

        // Nothing is selected now, so a second Delete only says so.
        form->Command4_Click();
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0],
                  (ShownMessage{"There are no selected Channels to Delete!", "OOPS!"}));
        EXPECT_EQ(ListItems(list), c.left);
        host.messages.clear();
        form.reset();
    }
}

// Looks at the data as well as the list: a rebuild would zero the arrays, so the marked sample
// shows that none took place.
TEST_F(ListTest, DeleteWithNothingSelectedOnlyShowsItsMessage) {
    Start();
    AddEntry("1", "2", "-2");
    form->List1->clearSelection();
    form->VoltsData(1, 7) = 2.0;  // must survive: nothing changes
    form->Command4_Click();
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0],
              (ShownMessage{"There are no selected Channels to Delete!", "OOPS!"}));
    EXPECT_EQ(form->List1->count(), 2);
    EXPECT_EQ(form->VoltsData(1, 7), 2.0);
}

TEST_F(ListTest, ClearAlwaysDisablesDeleteAlsoOnAnEmptyList) {
    Start();
    form->Command5_Click();
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_FALSE(form->Command4->isEnabled());
    EXPECT_EQ(form->ChannelCount, 0);
    // The second Clear meets a list that is already empty. It must give the same state and no
    // message.
    form->Command5_Click();
    EXPECT_FALSE(form->Command4->isEnabled());
    EXPECT_EQ(form->VoltsData.Channels(), 1);
    EXPECT_TRUE(host.messages.empty());
}
