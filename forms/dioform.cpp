// The digital I/O window: layout and the Execute handlers.
#include "forms/dioform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "component/DispatchIds.h"
#include "component/Value.h"
#include "forms/ToolWindowLayout.h"
#include "forms/ToolWindowResult.h"
#include "gui/FormStyle.h"
#include "library/AcquisitionSequence.h"
#include "library/BufferRetrieval.h"
#include "library/NumberText.h"
#include "library/RequestBuilders.h"

namespace Forms {

using namespace VantrelLibrary;

namespace {

constexpr float kPortGain = -1.0f;

const QStringList& ChannelEntries() {
    static const QStringList entries{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                     QStringLiteral("3"), QStringLiteral("4")};
    return entries;
}

// The entry the box's text names, or -1: typing over the text does not move a combo box's
// current index, so the index is taken from the text itself.
std::int16_t SelectedChannel(const QComboBox* box) {
    return static_cast<std::int16_t>(box->findText(box->currentText(), Qt::MatchExactly));
}

// Upper-case hexadecimal without leading zeros; a negative value as its 16-bit pattern.
QString HexText(std::int16_t value) {
    return QString::number(static_cast<std::uint16_t>(value), 16).toUpper();
}

}  // namespace

dioform::dioform(DeviceSession& session, VnsrLib::HostServices& host)
    : QWidget(nullptr), session_(session), host_(host) {
    setObjectName(QStringLiteral("dioform"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Digital I/O form"));
    ResizeClientTwips(this, 5376, 3432);
    BuildControls();
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

void dioform::BuildControls() {
    setFont(DesignFont(DefaultPointSize));
    const QFont title = DesignFont(LargerPointSize);

    // Output row.
    Label4 = MakeToolLabel(this, "Label4", QStringLiteral("Dig Out chan (0..4)"));
    Label4->setFont(title);
    PlaceTwips(Label4, 240, 240, 1932, 492);
    Combo1 = MakeToolCombo(this, "Combo1", ChannelEntries(), true);
    PlaceTwips(Combo1, 480, 720, 1212, 288);
    Label2 = MakeToolLabel(this, "Label2", QStringLiteral("Dig Out (Hex 0..FF)"));
    Label2->setFont(title);
    PlaceTwips(Label2, 2640, 120, 1932, 492);
    Text1 = MakeNamed<QLineEdit>(this, "Text1", QStringLiteral("&H0"));
    PlaceTwips(Text1, 3000, 600, 1092, 492);
    Command1 = MakeNamed<QPushButton>(this, "Command1", QStringLiteral("Execute"));
    PlaceTwips(Command1, 4320, 600, 972, 492);

    // Input row, in the information colour.
    Label5 = MakeToolLabel(this, "Label5", QStringLiteral("Dig In chan (0..4)"));
    Label5->setFont(title);
    PlaceTwips(Label5, 240, 1560, 1932, 492);
    Combo2 = MakeToolCombo(this, "Combo2", ChannelEntries(), true);
    UseInfoBackground(Combo2);
    PlaceTwips(Combo2, 480, 2040, 1212, 288);
    Label3 = MakeToolLabel(this, "Label3", QStringLiteral("Dig In (Hex 0..FF)"));
    Label3->setFont(title);
    PlaceTwips(Label3, 2640, 1440, 1932, 492);
    Label1 = MakeToolLabel(this, "Label1", QStringLiteral("3F"));
    UseInfoBackground(Label1);
    PlaceTwips(Label1, 3000, 1920, 1092, 492);
    Command2 = MakeNamed<QPushButton>(this, "Command2", QStringLiteral("Execute"));
    UseInfoBackground(Command2);
    PlaceTwips(Command2, 4320, 1920, 972, 492);

    Command3 = MakeNamed<QPushButton>(this, "Command3", QStringLiteral("Close"));
    PlaceTwips(Command3, 1920, 2760, 1452, 492);
}

void dioform::Load() {
    Combo2->setCurrentIndex(0);
    Combo1->setCurrentIndex(0);
}

void dioform::Command1_Click() {
    // Neither the channel nor the value is checked: the board refuses what it cannot take.
    const double value = NumericPrefixValue(Text1->text().toStdString());
    VnsrLib::VantrelSR& sr = *session_.ServiceRequest;
    WriteSingleValue(sr, *session_.DeviceDescriptor, session_.DeviceNumber,
                     VnsrLib::SubsystemCode::DigitalOutput, SelectedChannel(Combo1), kPortGain,
                     value);
    ShowRefusal(sr, host_);
}

void dioform::Command2_Click() {
    VnsrLib::VantrelSR& sr = *session_.ServiceRequest;
    // After a refused read the label shows what IoValue holds, and the refusal is said.
    const std::int16_t value = ReadDigitalInput(
        sr, *session_.DeviceDescriptor, session_.DeviceNumber, SelectedChannel(Combo2), kPortGain);
    Label1->setText(QStringLiteral("Hex: ") + HexText(value));
    ShowRefusal(sr, host_);
}

void dioform::Command3_Click() {
    close();
}

}  // namespace Forms
