// Enter, Space and the focus on the real acquisition window (offscreen).
#include <QApplication>
#include <QTest>
#include <QWindow>
#include <functional>

#include "tests/forms/FormFixture.h"

using namespace FormTest;

namespace {

struct KeysTest : FormFixture {
    void Show() {
        Start();
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // A key as the operator types it: to the window, which gives it to the focus.
    void Key(Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }
};

const Qt::Key kKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};

}  // namespace

TEST_F(KeysTest, AFocusedButtonTakesEnterAndSpaceItselfAndNoRunStarts) {
    struct Case {
        const char* name;
        std::function<QWidget*(Forms::AIBufferForm&)> button;
        int entriesAfter;  // one entry to begin with
    };
    const Case cases[] = {
        {"Add", [](Forms::AIBufferForm& f) { return f.Command3; }, 2},
        {"Clear", [](Forms::AIBufferForm& f) { return f.Command5; }, 0},
    };
    for (const Case& c : cases) {
        for (const Qt::Key key : kKeys) {
            SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(key));
            Show();
            ASSERT_EQ(form->List1->count(), 1);
            c.button(*form)->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), c.button(*form));
            Key(key);
            EXPECT_EQ(form->List1->count(), c.entriesAfter);
            pump.RunUntilIdle();
            EXPECT_EQ(events->started, 0);
            EXPECT_TRUE(host.messages.empty());
            form.reset();
            driver.reset();
        }
    }
}

TEST_F(KeysTest, EnterRightAfterStartIsAcquire) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        Show();
        EXPECT_EQ(QApplication::focusWidget(), form->cmdAcquire);
        Key(key);
        pump.RunUntilIdle();
        EXPECT_EQ(events->started, 1);
        EXPECT_EQ(form->DacWindow(), nullptr);
        EXPECT_EQ(form->DioWindow(), nullptr);
        form.reset();
        driver.reset();
    }
}

TEST_F(KeysTest, EnterInTheBoxesAndTheListStartsAcquire) {
    const std::function<QWidget*(Forms::AIBufferForm&)> targets[] = {
        [](Forms::AIBufferForm& f) { return f.Text1; },
        [](Forms::AIBufferForm& f) { return f.Text2; },
        [](Forms::AIBufferForm& f) { return f.Text3; },
        [](Forms::AIBufferForm& f) { return f.Text6; },
        [](Forms::AIBufferForm& f) { return f.Text12; },
        [](Forms::AIBufferForm& f) { return f.Text14; },
        [](Forms::AIBufferForm& f) { return f.Text13; },
        [](Forms::AIBufferForm& f) { return f.List1; },
    };
    Show();
    int runs = 0;
    for (const auto& target : targets) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QWidget* w = target(*form);
            SCOPED_TRACE(w->objectName().toStdString() + " key " + std::to_string(key));
            w->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), w);
            Key(key);
            pump.RunUntilIdle();
            EXPECT_EQ(events->started, ++runs);
            EXPECT_EQ(form->List1->count(), 1);
        }
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(KeysTest, AfterARunTheFocusIsWhereItWasBeforeAcquireDisabledItself) {
    struct Case {
        const char* name;
        std::function<QWidget*(Forms::AIBufferForm&)> focus;
        Qt::Key key;
    };
    const Case cases[] = {
        {"Acquire, Space", [](Forms::AIBufferForm& f) { return f.cmdAcquire; }, Qt::Key_Space},
        {"Acquire, Return", [](Forms::AIBufferForm& f) { return f.cmdAcquire; }, Qt::Key_Return},
        {"Samples, Return", [](Forms::AIBufferForm& f) { return f.Text2; }, Qt::Key_Return},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show();
        QWidget* start = c.focus(*form);
        start->setFocus(Qt::TabFocusReason);
        Key(c.key);
        pump.ProcessPending();
        ASSERT_FALSE(form->cmdAcquire->isEnabled());
        pump.RunUntilIdle();
        EXPECT_EQ(QApplication::focusWidget(), start);
        // The same key again starts the next run; it does not toggle Continuous.
        Key(c.key);
        pump.RunUntilIdle();
        EXPECT_EQ(events->started, 2);
        EXPECT_FALSE(form->Check1->isChecked());
        form.reset();
        driver.reset();
    }
}

TEST_F(KeysTest, AFocusTheOperatorMovedDuringTheRunStaysWhereItWasPut) {
    Show();
    form->cmdAcquire->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    pump.ProcessPending();
    ASSERT_FALSE(form->cmdAcquire->isEnabled());
    form->Text12->setFocus(Qt::MouseFocusReason);
    pump.RunUntilIdle();
    EXPECT_EQ(QApplication::focusWidget(), form->Text12);
}
