// The acquisition window's parameters as the operator leaves them: the rate, range and device
// boxes, the transfer (DMA, INT) and the units of the statistics (Volts, Counts).
#include <QLineEdit>
#include <QRadioButton>
#include <cmath>

#include "forms/AIBufferForm.h"
#include "library/DeviceAccess.h"
#include "library/EchoedInput.h"
#include "library/NumberText.h"

namespace Forms {

using namespace VantrelLibrary;

void AIBufferForm::Option1_Click() {
    Option1->setChecked(true);
    Option2->setChecked(false);
    ctx_.Session.TransferChoice = TransferChoice::Dma;
    Setup_Device();
}

void AIBufferForm::Option2_Click() {
    Option2->setChecked(true);
    Option1->setChecked(false);
    ctx_.Session.TransferChoice = TransferChoice::Interrupt;
    Setup_Device();
}

void AIBufferForm::Option3_Click() {
    Option3->setChecked(true);
    Option4->setChecked(false);
}

void AIBufferForm::Option4_Click() {
    Option4->setChecked(true);
    Option3->setChecked(false);
}

void AIBufferForm::ShowBadInput(const std::string& text) {
    ctx_.Host.ShowMessage(text);
}

void AIBufferForm::Text1_LostFocus() {
    const std::optional<float> f = ToSingleStrict(Text1->text().toStdString());
    // 1 / f must be a usable sample period: a normal single (not infinite, zero or subnormal).
    if (!f || !(*f > 0.0f) || !std::isnormal(1.0f / *f)) {
        // The bounds are those of a period that is a normal single.
        ShowBadInput(
            "Frequency must be a number of samples per second from 3E-39 to 8.5E+37 "
            "(for example 100000). The frequency stays " +
            EchoedInput(acceptedText1_.toStdString()) + ".");
        Text1->setText(acceptedText1_);
        return;
    }
    acceptedText1_ = Text1->text();
    Frequency = *f;
    SamplePeriod = 1.0f / Frequency;
    UpdateSweepTime();
    ctx_.Session.Frequency = Frequency;
    Setup_Device();
}

void AIBufferForm::Text3_LostFocus() {
    // The rescale shows the range's bottom label too.
    Setup_Device();
}

void AIBufferForm::Text6_LostFocus() {
    const std::optional<std::int16_t> device = ToInt16Strict(Text6->text().toStdString());
    if (!device) {
        ShowBadInput("Device must be a whole number from -32768 to 32767. The device stays " +
                     EchoedInput(acceptedText6_.toStdString()) + ".");
        Text6->setText(acceptedText6_);
        return;
    }
    acceptedText6_ = Text6->text();
    ctx_.Session.DeviceNumber = *device;
    OpenAndValidateDevice(ctx_.Session, ctx_.Host);
}

}  // namespace Forms
