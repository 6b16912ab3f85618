// The acquisition window's start-up, scope scale and parameter handlers.
#include "forms/AIBufferForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>
#include <span>

#include "export/BlockRecorder.h"
#include "forms/FormStyle.h"
#include "forms/NumberLabel.h"
#include "gui/CenterForm.h"
#include "gui/PictureBox.h"
#include "gui/ScopePlot.h"
#include "gui/WindowPlacement.h"
#include "library/DeviceAccess.h"
#include "library/EchoedInput.h"
#include "library/NumberText.h"

namespace Forms {

using namespace VantrelLibrary;

namespace {
constexpr const char* kDriverName = "TRX5520";
constexpr float kStartupRange = 20.0f;

// Shows the one instance of a tool window, or brings it forward when it is open. A closed
// window is hidden at once and deleted later; it counts as gone from the moment it closes.
// A new one opens beside the acquisition window, clear of the other tool window, and in front:
// it has no owner, so the window manager would not keep it above by itself.
template <typename Window>
void OpenToolWindow(QPointer<Window>& window, AIBufferForm& owner, DeviceSession& session,
                    VnsrLib::HostServices& host, std::span<const QWidget* const> others) {
    if (window != nullptr && window->isVisible()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->raise();
        window->activateWindow();
        return;
    }
    window = new Window(session, host);
    window->Load();
    QObject::connect(&owner, &AIBufferForm::Unloading, window.data(), &QWidget::close);
    VantrelGUIInterface::PlaceToolWindow(*window, owner, others);
    window->show();
    window->raise();
    window->activateWindow();
}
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
    Setup_Device();
    ShowNumber(Label5, QString::fromStdString(
                           PlainNumberText(-NumericPrefixValue(Text3->text().toStdString()))));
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

void AIBufferForm::Command1_Click() {
    const QWidget* const others[] = {dioWindow_.data(), spectrumWindow_.data()};
    OpenToolWindow(dacWindow_, *this, ctx_.Session, ctx_.Host, others);
}

void AIBufferForm::Command2_Click() {
    const QWidget* const others[] = {dacWindow_.data(), spectrumWindow_.data()};
    OpenToolWindow(dioWindow_, *this, ctx_.Session, ctx_.Host, others);
}

bool AIBufferForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pictureCRT) {
        // The readout follows the pointer; it is worked out only while the pointer moves here.
        if (event->type() == QEvent::MouseMove) {
            const auto* move = static_cast<QMouseEvent*>(event);
            const QString text = ScopeReadoutText(move->position());
            if (text.isEmpty()) {
                QToolTip::hideText();
            } else {
                QToolTip::showText(move->globalPosition().toPoint(), text, pictureCRT);
            }
        } else if (event->type() == QEvent::Leave) {
            QToolTip::hideText();
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() == QEvent::FocusOut) {
        // Only a move of the focus inside the program is a loss of focus; switching to another
        // application or opening a popup is not.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == Text1) {
                Text1_LostFocus();
            } else if (watched == Text3) {
                Text3_LostFocus();
            } else if (watched == Text6) {
                Text6_LostFocus();
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AIBufferForm::closeEvent(QCloseEvent* event) {
    // A close from the window manager takes the Exit path, so the driver is released.
    event->ignore();
    if (!exiting_) {
        cmdExit_Click();
    }
}

void AIBufferForm::PlaceInFrame() {
    // Start-up centres the window before it is shown, when its frame is not known yet: a title
    // bar would push the bottom off a screen the window only just fits. Once the frame is
    // there, the same placement runs again with it.
    if (placedInFrame_ || !isVisible() || frameGeometry() == geometry()) {
        return;
    }
    placedInFrame_ = true;
    VantrelGUIInterface::CenterForm(*this);
}

void AIBufferForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    PlaceInFrame();
}

void AIBufferForm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PlaceInFrame();
}

void AIBufferForm::keyPressEvent(QKeyEvent* event) {
    // The keyboard's context menu, where the window system gives none for it: the control
    // with the focus opens its own (the scope and the statistics list theirs).
    const bool menuKey = (event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier) ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        QWidget* focus = focusWidget();
        if (focus != nullptr && QApplication::activePopupWidget() == nullptr) {
            const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at),
                                   event->modifiers());
            QApplication::sendEvent(focus, &menu);
        }
        return;
    }
    // Enter anywhere in the window is Acquire, the default button, except on a focused button,
    // which takes it itself; a plain window does not do this by itself as a dialog would.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && cmdAcquire->isEnabled()) {
        cmdAcquire->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AIBufferForm::ConnectHandlers() {
    // Outside a dialog a push button lets Enter through to the window unless it is
    // auto-default.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(true);
    }
    Text1->installEventFilter(this);
    Text3->installEventFilter(this);
    Text6->installEventFilter(this);
    connect(Option1, &QRadioButton::clicked, this, [this] { Option1_Click(); });
    connect(Option2, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    connect(Option3, &QRadioButton::clicked, this, [this] { Option3_Click(); });
    connect(Option4, &QRadioButton::clicked, this, [this] { Option4_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(cmdAcquire, &QPushButton::clicked, this, [this] { cmdAcquire_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(200);
    connect(progressTimer_, &QTimer::timeout, this, [this] { UpdateRunProgress(); });
}

}  // namespace Forms
