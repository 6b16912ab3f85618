// The host's message boxes on real Qt widgets (offscreen).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "forms/QtHostServices.h"

namespace {

// Runs `inspect` on the message box while its own event loop shows it, and lets `inspect`
// close it.
void WhileShown(std::function<void(QMessageBox&)> inspect) {
    // Call this before the call that opens the box: the zero-delay timer only queues the lambda,
    // which runs once the box's event loop turns. WhileShown has returned by then, so `inspect` is
    // moved into the lambda, and whatever it captures by reference must outlive the blocking call.
    QTimer::singleShot(0, [inspect = std::move(inspect)] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible()) {
                inspect(*box);
                return;
            }
        }
        ADD_FAILURE() << "no message box is shown";
    });
}

// A title bar holds the title (often bold) and the window manager's icon and three buttons,
// each at least one and a half text lines wide.
int TitleBarWidth(const QMessageBox& box) {
    QFont bold = box.font();
    bold.setBold(true);
    // Icon plus three buttons at 1.5 lines each make 6 line heights: with a 16-pixel font height,
    // 96 pixels are added to the bold title's width.
    return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) +
           6 * QFontMetrics(box.font()).height();
}

struct Box {
    const char* title;
    const char* text;
};

// The first title is longer than its text, so a box sized to the text alone could cut the title
// off.
const Box kBoxes[] = {
    {"AIBufferForm", "Data Lost!"},
    {"OOPS!", "There are no selected Channels to Delete!"},
    {"nulbase", "Vantrel driver not opened."},
};

}  // namespace

TEST(QtHostServicesTest, AMessageShowsItsTextAndIsWideEnoughForItsTitle) {
    Forms::QtHostServices host;
    for (const Box& b : kBoxes) {
        SCOPED_TRACE(b.title);
        bool seen = false;
        WhileShown([&](QMessageBox& box) {
            seen = true;
            EXPECT_EQ(box.windowTitle().toStdString(), b.title);
            EXPECT_EQ(box.text().toStdString(), b.text);
            EXPECT_EQ(box.buttons().size(), 1);
            EXPECT_GE(box.width(), TitleBarWidth(box));
            // The click ends the box's event loop; without it ShowMessage would not return.
            box.button(QMessageBox::Ok)->click();
        });
        host.ShowMessage(b.text, b.title);
        EXPECT_TRUE(seen);
    }
}

TEST(QtHostServicesTest, AQuestionAnswersYesOnlyWhenYesIsClicked) {
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> answer;
        bool yes;
    };
    // Enter expects false, so No has to be the default button; Escape and closing the window must
    // also count as No.
    const Case cases[] = {
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, true},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, false},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, false},
        {"Enter", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, false},
        {"closed", [](QMessageBox& box) { box.close(); }, false},
    };
    Forms::QtHostServices host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Capturing `c` by reference works because the lambda runs inside AskYesNo below, within
        // the same loop pass.
        WhileShown([&](QMessageBox& box) {
            EXPECT_EQ(box.windowTitle(), QStringLiteral("nulbase"));
            EXPECT_EQ(box.buttons().size(), 2);
            EXPECT_GE(box.width(), TitleBarWidth(box));
            c.answer(box);
        });
        EXPECT_EQ(host.AskYesNo("Save anyway?", "nulbase"), c.yes);
    }
}
