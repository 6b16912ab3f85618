// The analog output window: layout and the Execute handlers.
#include "forms/dacform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <charconv>
#include <cmath>
#include <string>

#include "component/DispatchIds.h"
#include "component/Value.h"
#include "forms/ToolWindowLayout.h"
#include "forms/ToolWindowResult.h"
#include "gui/FormStyle.h"
#include "gui/NumberLabel.h"
#include "library/AcquisitionSequence.h"
#include "library/NumberText.h"
#include "library/RequestBuilders.h"

namespace Forms {

using namespace VantrelLibrary;

namespace {

constexpr std::int16_t kDac0 = 0;
constexpr std::int16_t kDac1 = 1;
constexpr int kVoltageDecimals = 5;

// Range box entries, in the order of RangeGains.
const QStringList& RangeEntries() {
    static const QStringList entries{QStringLiteral("+/-10 V"), QStringLiteral("+/-5 V"),
                                     QStringLiteral("0-10 V"), QStringLiteral("0-5 V")};
    return entries;
}

// Multiply, divide, subtract, in this order, so the label shows the same digits as the
// board's own scale.
double OutputVolts(std::int16_t rangeIndex, double code) {
    switch (rangeIndex) {
        case 0:
            return code * 10.0 / 32768.0 - 10.0;
        case 1:
            return code * 5.0 / 32768.0 - 5.0;
        case 2:
            return code * 10.0 / 65536.0;
        default:
            return code * 5.0 / 65536.0;
    }
}

// The plain number text, except that a step below 0.0001 V stays in fixed notation: an
// exponent form like 8E-05 next to "V" reads badly.
std::string VoltageText(double rounded) {
    if (rounded != 0.0 && std::fabs(rounded) < 0.0001) {
        char buf[32];
        const auto r = std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed,
                                     kVoltageDecimals);
        std::string text(buf, r.ptr);
        text.erase(text.find_last_not_of('0') + 1);
        return text;
    }
    return PlainNumberText(rounded);
}

}  // namespace

dacform::dacform(DeviceSession& session, VnsrLib::HostServices& host)
    : QWidget(nullptr), session_(session), host_(host) {
    setObjectName(QStringLiteral("dacform"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("D/A control"));
    ResizeClientTwips(this, 7956, 2988);
    BuildControls();
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void dacform::BuildControls() {
    setFont(DesignFont(DefaultPointSize));
    const QFont title = DesignFont(LargerPointSize);

    Label1 = MakeToolLabel(this, "Label1", QStringLiteral("DAC0 (0 to 65535)"));
    Label1->setFont(title);
    PlaceTwips(Label1, 120, 480, 1692, 492);
    Text1 = MakeNamed<QLineEdit>(this, "Text1", QStringLiteral("0"));
    PlaceTwips(Text1, 2040, 480, 972, 492);
    // The range boxes take only their four entries: there is no gain for any other text.
    Combo1 = MakeToolCombo(this, "Combo1", RangeEntries(), false);
    PlaceTwips(Combo1, 3480, 480, 1212, 288);
    Command1 = MakeNamed<QPushButton>(this, "Command1", QStringLiteral("Execute"));
    PlaceTwips(Command1, 5040, 480, 972, 492);
    Label3 = MakeToolLabel(this, "Label3", QStringLiteral("-10"));
    UseInfoBackground(Label3);
    PlaceTwips(Label3, 6240, 480, 972, 372);
    Label5 = MakeToolLabel(this, "Label5", QStringLiteral("V"));
    Label5->setFont(title);
    PlaceTwips(Label5, 7320, 480, 372, 372);
    // A long voltage grows to the right, taking its unit along, up to the window's edge.
    MakeNumberLabel(Label3, GrowTowards::Right, 7956, Label5);

    Label2 = MakeToolLabel(this, "Label2", QStringLiteral("DAC1 (0 to 65535)"));
    Label2->setFont(title);
    PlaceTwips(Label2, 120, 1440, 1692, 492);
    Text2 = MakeNamed<QLineEdit>(this, "Text2", QStringLiteral("0"));
    PlaceTwips(Text2, 2040, 1440, 972, 492);
    Combo2 = MakeToolCombo(this, "Combo2", RangeEntries(), false);
    PlaceTwips(Combo2, 3480, 1440, 1212, 288);
    Command3 = MakeNamed<QPushButton>(this, "Command3", QStringLiteral("Execute"));
    PlaceTwips(Command3, 5040, 1440, 972, 492);
    Label4 = MakeToolLabel(this, "Label4", QStringLiteral("-10"));
    UseInfoBackground(Label4);
    PlaceTwips(Label4, 6240, 1440, 972, 372);
    Label6 = MakeToolLabel(this, "Label6", QStringLiteral("V"));
    Label6->setFont(title);
    PlaceTwips(Label6, 7320, 1440, 372, 372);
    MakeNumberLabel(Label4, GrowTowards::Right, 7956, Label6);

    Command2 = MakeNamed<QPushButton>(this, "Command2", QStringLiteral("Close"));
    PlaceTwips(Command2, 3240, 2280, 1572, 492);
}

void dacform::Load() {
    RangeGains = {-1.0f, -2.0f, 1.0f, 2.0f};
    Combo1->setCurrentIndex(0);
    Combo2->setCurrentIndex(0);
}

void dacform::Command1_Click() {
    ExecuteOutput(kDac0, Combo1, Text1, Label3);
}

void dacform::Command3_Click() {
    ExecuteOutput(kDac1, Combo2, Text2, Label4);
}

void dacform::Command2_Click() {
    close();
}

void dacform::ExecuteOutput(std::int16_t channel, const QComboBox* range, const QLineEdit* code,
                            QLabel* volts) {
    const auto i = static_cast<std::int16_t>(range->currentIndex());
    if (i < 0 || static_cast<std::size_t>(i) >= RangeGains.size()) {
        return;  // the box always has one of its entries selected
    }
    VnsrLib::VantrelSR& sr = *session_.ServiceRequest;
    const double value = NumericPrefixValue(code->text().toStdString());
    WriteSingleValue(sr, *session_.DeviceDescriptor, session_.DeviceNumber,
                     VnsrLib::SubsystemCode::AnalogOutput, channel,
                     RangeGains[static_cast<std::size_t>(i)], value);

    // The label shows what the code stands for either way; a refusal is said beside it.
    const double v = RoundToDecimals(OutputVolts(i, value), kVoltageDecimals);
    ShowNumber(volts, QString::fromStdString(VoltageText(v)));
    ShowRefusal(sr, host_);
}

}  // namespace Forms
