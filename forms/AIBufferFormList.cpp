// The channel/gain list: Add, Delete, Clear, and the arrays and request that follow each edit.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "forms/AIBufferForm.h"
#include "library/NumberText.h"
#include "library/RequestBuilders.h"

namespace Forms {

using namespace VantrelLibrary;

namespace {
constexpr std::int16_t kAnalogInput = VnsrLib::SubsystemCode::AnalogInput;
constexpr std::int16_t kOneBuffer = 1;
// The mode is read from the two characters after the first comma: its blank and one digit.
constexpr int kModeFieldWidth = 2;
}  // namespace

void AIBufferForm::RedimDataArrays(std::int16_t channels) {
    const std::int32_t c = channels < 1 ? 1 : channels;
    KeepShownBlockApart();
    VoltsData.Redim(c, SampleCount);
    CountsData.Redim(c, SampleCount);
}

bool AIBufferForm::ParseEntry(const QString& entry, std::int16_t& channel, std::int16_t& mode,
                              float& gain) const {
    const qsizetype c1 = entry.indexOf(QLatin1Char(','));
    if (c1 < 0) {
        return false;
    }
    const qsizetype c2 = entry.indexOf(QLatin1Char(','), c1 + 1);
    if (c2 < 0) {
        return false;
    }
    const auto ch = ToInt16Strict(entry.left(c1).toStdString());
    const auto md = ToInt16Strict(entry.mid(c1 + 1, kModeFieldWidth).toStdString());
    // The gain runs to the end of the entry, so the request uses the gain the list shows.
    const auto gn = ToSingleStrict(entry.mid(c2 + 1).toStdString());
    if (!ch || !md || !gn) {
        return false;
    }
    channel = *ch;
    mode = *md;
    gain = *gn;
    return true;
}

void AIBufferForm::RebuildList() {
    ++listGeneration_;
    ChannelCount = static_cast<std::int16_t>(List1->count());
    RedimDataArrays(ChannelCount);
    const std::size_t n = ChannelCount < 1 ? 1 : static_cast<std::size_t>(ChannelCount);
    GainList.assign(n, 0.0f);
    ChannelList.assign(n, 0);
    InputModeList.assign(n, 0);
    for (std::int16_t i = 0; i < ChannelCount; ++i) {
        const auto k = static_cast<std::size_t>(i);
        // Every entry was checked by Add; one that still does not parse stays all zero.
        ParseEntry(List1->item(i)->text(), ChannelList[k], InputModeList[k], GainList[k]);
    }
    SetupChannelGainList(ctx_.VantrelSR1, kAnalogInput, ChannelCount, ChannelList, GainList,
                         InputModeList);
    SetupBuffers(ctx_.VantrelSR1, kOneBuffer, static_cast<float>(SampleCount), ChannelCount);
}

void AIBufferForm::Command3_Click() {
    const std::string channel = Text12->text().toStdString();
    const std::string mode = Text14->text().toStdString();
    const std::string gain = Text13->text().toStdString();
    if (!ToInt16Strict(channel)) {
        ShowBadInput(
            "Channel must be a whole number from -32768 to 32767 (for example 0). "
            "Nothing was added.");
        return;
    }
    // Modes above 3 would not fit the gain code word's two mode bits.
    if (mode.size() != 1 || mode[0] < '0' || mode[0] > '3') {
        ShowBadInput(
            "SE / DE must be one digit from 0 to 3: 0 single-ended, 2 differential or 3 "
            "pseudo-differential. Nothing was added.");
        return;
    }
    const std::optional<float> g = ToSingleStrict(gain);
    if (!g || *g == 0.0f) {
        ShowBadInput(
            "Gain must be a number from -3.4E+38 to 3.4E+38 other than 0, negative for a "
            "bipolar range (for example -1). Nothing was added.");
        return;
    }
    if (List1->count() >= INT16_MAX) {
        ShowBadInput("The channel list is full. Nothing was added.");
        return;
    }
    List1->addItem(NewEntryText());
    Command4->setEnabled(true);
    RebuildList();
}

void AIBufferForm::Command4_Click() {
    if (List1->selectedItems().isEmpty()) {
        ctx_.Host.ShowMessage("There are no selected Channels to Delete!", "OOPS!");
        return;
    }
    // The selection is taken before anything is removed: removing a row makes a
    // single-selection list select a neighbour, which must not be removed too.
    std::vector<bool> selected(static_cast<std::size_t>(List1->count()));
    for (int i = 0; i < List1->count(); ++i) {
        selected[static_cast<std::size_t>(i)] = List1->item(i)->isSelected();
    }
    for (int i = List1->count() - 1; i >= 0; --i) {
        if (selected[static_cast<std::size_t>(i)]) {
            delete List1->takeItem(i);
        }
    }
    // Whatever the list moved to is not the operator's choice; the next Delete needs a new one.
    List1->setCurrentItem(nullptr);
    List1->clearSelection();
    RebuildList();
    if (ChannelCount == 0) {
        Command4->setEnabled(false);
    }
}

void AIBufferForm::Command5_Click() {
    List1->clear();
    RebuildList();
    Command4->setEnabled(false);
}

}  // namespace Forms
