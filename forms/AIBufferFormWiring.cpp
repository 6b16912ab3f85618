// How the acquisition window's controls, keys and pointer reach its handlers, and the window's
// own events: a close, its first placement in its frame.
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolTip>

#include "forms/AIBufferForm.h"
#include "forms/AcquisitionMenus.h"
#include "gui/CenterForm.h"
#include "gui/PictureBox.h"

namespace Forms {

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
    if (IsContextMenuKey(*event)) {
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
