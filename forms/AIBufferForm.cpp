// The acquisition window's start-up, its end and its scope scale.
#include "forms/AIBufferForm.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "export/BlockRecorder.h"
#include "gui/CenterForm.h"
#include "gui/FormStyle.h"
#include "gui/NumberLabel.h"
#include "gui/PictureBox.h"
#include "gui/ScopePlot.h"
#include "library/DeviceAccess.h"
#include "library/NumberText.h"

namespace Forms {

using namespace VantrelLibrary;

namespace {
constexpr const char* kDriverName = "TRX5520";
constexpr float kStartupRange = 20.0f;
}  // namespace

AIBufferForm::AIBufferForm(AIBufferFormContext context, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ctx_(context) {
    setObjectName(QStringLiteral("AIBufferForm"));
    setWindowTitle(QStringLiteral("Single-Channel, Buffered, Analog Input"));
    ResizeClientTwips(this, 9480, 7500);
    BuildControls();
    ConnectHandlers();
    BuildMenus();
}

AIBufferForm::~AIBufferForm() {
    // The tool windows have no owner; they must not outlive the session they write through.
    delete dacWindow_.data();
    delete dioWindow_.data();
    delete spectrumWindow_.data();
    delete viewerWindow_.data();
    if (loaded_) {
        ctx_.VantrelSR1.SetEventSink(nullptr);
    }
    // The pump outlives the window: nothing of the window may be left for it to run.
    if (recordingStatePending_) {
        ctx_.Pump.Cancel(recordingStateTicket_);
    }
}

void AIBufferForm::Load() {
    DeviceSession& session = ctx_.Session;
    ctx_.VantrelSR1.SetEventSink(this);
    loaded_ = true;

    ChannelCount = 1;
    session.ServiceRequest = &ctx_.VantrelSR1;
    session.DeviceDescriptor = &ctx_.VantrelLDD1;
    session.DriverName = kDriverName;
    session.DeviceNumber = ToInt16Strict(Text6->text().toStdString()).value_or(0);
    acceptedText6_ = Text6->text();
    OpenAndValidateDevice(session, ctx_.Host);

    Frequency = ToSingleStrict(Text1->text().toStdString()).value_or(0.0f);
    SamplePeriod = 1.0f / Frequency;
    SampleCount = ToInt32Strict(Text2->text().toStdString()).value_or(0);
    acceptedText1_ = Text1->text();
    acceptedText2_ = Text2->text();

    session.Frequency = Frequency;
    session.Samples = SampleCount;
    session.TransferChoice = TransferChoice::Dma;

    UpdateSweepTime();
    VantrelGUIInterface::CenterForm(*this);
    VantrelGUIInterface::SetupScopeScale(*pictureCRT, SweepTime, kStartupRange, 0, 0);

    RedimDataArrays(ChannelCount);
    ChannelList.assign(static_cast<std::size_t>(ChannelCount), 0);
    InputModeList.assign(static_cast<std::size_t>(ChannelCount), 0);
    GainList.assign(static_cast<std::size_t>(ChannelCount), 0.0f);
    for (std::int16_t i = 0; i < ChannelCount; ++i) {
        GainList[static_cast<std::size_t>(i)] = -1.0f;
        ChannelList[static_cast<std::size_t>(i)] = i;
        InputModeList[static_cast<std::size_t>(i)] = 0;
    }
    List1->addItem(NewEntryText());
    Command4->setEnabled(true);
    // Focused buttons take Enter themselves, so the window opens with the focus on the
    // default button: Enter at start is Acquire, not the first button of the tab chain.
    cmdAcquire->setFocus(Qt::OtherFocusReason);
}

void AIBufferForm::UpdateSweepTime() {
    SweepTime = static_cast<float>(static_cast<double>(SamplePeriod) * SampleCount);
}

QString AIBufferForm::NewEntryText() const {
    return Text12->text() + QStringLiteral(", ") + Text14->text() + QStringLiteral(", ") +
           Text13->text();
}

void AIBufferForm::ShowStatusText() {
    lblStatus->setText(QString::fromStdString(StatusText));
}

void AIBufferForm::Setup_Device() {
    const double value = NumericPrefixValue(Text3->text().toStdString());
    const double range = value * 2.0;
    VantrelGUIInterface::SetupScopeScale(*pictureCRT, SweepTime, static_cast<float>(range), 0, 0);
    // The scope is read by its labels and its trace together: the bottom label follows the
    // range box at every rescale (Enter runs Acquire without leaving the box), and the block
    // shown is drawn again in the new scale rather than left in the old one.
    ShowNumber(Label5, QString::fromStdString(PlainNumberText(-value)));
    RedrawShownBlock();
}

void AIBufferForm::RedrawShownBlock() {
    // Acquire rescales before every run, mostly to the scale the block is drawn in already.
    if (!shown_.valid || (pictureCRT->DrawingScale() == shown_.drawnScale &&
                          pictureCRT->ScaleWidth() == shown_.xLimit)) {
        return;
    }
    const DataExport::BlockView block = ShownView();
    if (block.volts == nullptr) {
        return;
    }
    const VantrelGUIInterface::VoltsView view{block.channels, block.samples, block.volts};
    VantrelGUIInterface::PlotTraces(*pictureCRT, shown_.channels, shown_.samples, shown_.frequency,
                                    view);
    shown_.xLimit = pictureCRT->ScaleWidth();
    shown_.drawnScale = pictureCRT->DrawingScale();
    shown_.plottedTimes.clear();
}

}  // namespace Forms
