// Enter, Space, the focus, the keyboard's context menus and the shortcuts on the real
// acquisition window (offscreen).
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QStyleOptionMenuItem>
#include <QTest>
#include <QWindow>
#include <functional>

#include "tests/forms/FormFixture.h"

using namespace FormTest;

namespace {

// Fixture for tests that type into the window itself. Show insists on an active window, because
// Key sends to the window handle and leaves it to Qt to pass the key on to the focus widget, which
// exists only while a window is active. Key sends no modifiers, so the tests of Shift+F10 and the
// Ctrl shortcuts call QTest::keyClick themselves.
struct KeysTest : FormFixture {
    void Show() {
        Start();
        ASSERT_TRUE(ShowActive(*form));
    }
    // A key as the operator types it: to the window, which gives it to the focus.
    void Key(Qt::Key key) { QTest::keyClick(form->windowHandle(), key); }
};

// Qt reports the main Return key and the keypad's Enter as two different keys, so both are tried
// beside Space.
const Qt::Key kKeys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space};

}  // namespace

// The focused button must act on the key itself. The entry count shows that it did, and a started
// count of 0 shows that the key did not reach Acquire as well.
TEST_F(KeysTest, AFocusedButtonTakesEnterAndSpaceItselfAndNoRunStarts) {
    struct Case {
        const char* name;
        std::function<QWidget*(Forms::AIBufferForm&)> button;
        // Count after one key press: Add turns the single start-up entry into 2, Clear turns it
        // into 0.
        int entriesAfter;  // one entry to begin with
    };
    const Case cases[] = {
        {"Add", [](Forms::AIBufferForm& f) { return f.Command3; }, 2},
        {"Clear", [](Forms::AIBufferForm& f) { return f.Command5; }, 0},
    };
    // Two buttons times three keys gives six passes. Each needs a fresh window, because the key
    // press changes the list that the next pass expects to hold one entry.
    for (const Case& c : cases) {
        for (const Qt::Key key : kKeys) {
            SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(key));
            Show();
            ASSERT_EQ(form->List1->count(), 1);
            c.button(*form)->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), c.button(*form));
            Key(key);
            EXPECT_EQ(form->List1->count(), c.entriesAfter);
            // A run that was wrongly started would report itself through the pump, so the pump is
            // drained before the started count is read.
            pump.RunUntilIdle();
            EXPECT_EQ(events->started, 0);
            EXPECT_TRUE(host.messages.empty());
            // The form goes first, then the driver, and the next Show builds the window again with
            // its one start-up entry.
            form.reset();
            driver.reset();
        }
    }
}

// No focus is set here: the window must come up with Acquire focused, so that Enter starts exactly
// one run.
TEST_F(KeysTest, EnterRightAfterStartIsAcquire) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        Show();
        EXPECT_EQ(QApplication::focusWidget(), form->cmdAcquire);
        Key(key);
        pump.RunUntilIdle();
        EXPECT_EQ(events->started, 1);
        // Null pointers show that Enter did not open either of these windows besides starting the
        // run.
        EXPECT_EQ(form->DacWindow(), nullptr);
        EXPECT_EQ(form->DioWindow(), nullptr);
        form.reset();
        driver.reset();
    }
}

// One window serves all passes, so each run has to finish before the next key: Acquire is disabled
// while a run is going.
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
    // Runs expected so far on this one window. Eight targets with two keys each bring it to 16.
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
            // The boxes Enter is typed in must not add an entry either, so the list keeps its
            // single start-up line.
            EXPECT_EQ(form->List1->count(), 1);
        }
    }
    EXPECT_TRUE(host.messages.empty());
}

// Acquire is disabled during a run, and Qt takes the focus away from a widget that gets disabled.
// The test checks that the focus is back at the end, by looking at it and by typing the same key a
// second time.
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
        // Handles just the events waiting now, which brings the window into the running state.
        // RunUntilIdle here would go straight to the end of the run and hide the disabled button.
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

// Counterpart of the test before: the focus goes back to Acquire only if the operator has not
// chosen another place in the meantime.
TEST_F(KeysTest, AFocusTheOperatorMovedDuringTheRunStaysWhereItWasPut) {
    Show();
    form->cmdAcquire->setFocus(Qt::TabFocusReason);
    Key(Qt::Key_Space);
    pump.ProcessPending();
    ASSERT_FALSE(form->cmdAcquire->isEnabled());
    // The move happens while Acquire is disabled, so the end of the run finds the focus on a box
    // and must leave it there.
    form->Text12->setFocus(Qt::MouseFocusReason);
    pump.RunUntilIdle();
    EXPECT_EQ(QApplication::focusWidget(), form->Text12);
}

namespace {

// A context menu like the window's, to read the text it draws for an entry.
struct MenuPeek : QMenu {
    using QMenu::initStyleOption;
};

// Null when no popup is open or when the open popup is not a QMenu, so callers assert on the
// result before they use it.
QMenu* OpenMenu() {
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Takes the actions in menu order and skips none. A separator would give an empty string, so
// comparing with a full list also checks order and the absence of extra entries.
std::vector<std::string> Texts(const QMenu* menu) {
    std::vector<std::string> texts;
    for (const QAction* a : menu->actions()) {
        texts.push_back(a->text().toStdString());
    }
    return texts;
}

}  // namespace

// Shift+F10 and the Menu key open the context menu of the control with the focus: the scope's
// in its middle, the statistics list's at its current line, a box's own editing menu.
TEST_F(KeysTest, ShiftF10AndTheMenuKeyOpenTheMenuWhereTheFocusIs) {
    const std::vector<std::string> scopeMenu{"Export Block as CSV\u2026",
                                             "Record to CSV\u2026",
                                             "Save Scope Picture\u2026",
                                             "Copy Scope Picture",
                                             "Spectrum\u2026",
                                             "Trace Viewer\u2026",
                                             "Load Settings\u2026",
                                             "Save Settings\u2026",
                                             "Run Test Plan\u2026",
                                             "History\u2026"};
    // The scope's menu without its two picture entries, which have no meaning for the statistics.
    const std::vector<std::string> listMenu{
        "Export Block as CSV\u2026", "Record to CSV\u2026", "Spectrum\u2026",
        "Trace Viewer\u2026",        "Load Settings\u2026", "Save Settings\u2026",
        "Run Test Plan\u2026",       "History\u2026"};
    struct MenuKey {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const MenuKey keys[] = {{"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
                            {"Menu", Qt::Key_Menu, Qt::NoModifier}};
    Show();
    // A second channel gives the statistics list two lines, so that the current line can be one
    // other than the first and the menu position below tells them apart.
    AddEntry("3", "0", "-1");
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    ASSERT_EQ(form->List2->count(), 2);
    form->List2->setCurrentRow(1);
    for (const MenuKey& k : keys) {
        SCOPED_TRACE(k.name);
        // The scope is reached with Tab from the button before it.
        form->Command6->setFocus(Qt::TabFocusReason);
        Key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), form->pictureCRT);
        QTest::keyClick(form->windowHandle(), k.key, k.modifiers);
        // The key click returns while the menu is still open, which lets the test read its texts
        // and position.
        QMenu* menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Texts(menu), scopeMenu);
        EXPECT_EQ(menu->pos(), form->pictureCRT->mapToGlobal(form->pictureCRT->rect().center()));
        // OpenMenu finds whichever popup is active, so each menu is closed before the next key is
        // typed.
        menu->close();

        form->List2->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->windowHandle(), k.key, k.modifiers);
        menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Texts(menu), listMenu);
        const QRect line = form->List2->visualItemRect(form->List2->item(1));
        EXPECT_EQ(menu->pos(), form->List2->viewport()->mapToGlobal(line.bottomLeft()));
        menu->close();

        // A box opens its own editing menu.
        form->Text1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form->windowHandle(), k.key, k.modifiers);
        menu = OpenMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_NE(Texts(menu), listMenu);
        // The parent shows that the menu belongs to the box. Different texts alone would also fit
        // the scope's menu.
        EXPECT_EQ(menu->parentWidget(), form->Text1);
        menu->close();
        QApplication::processEvents();
    }
    EXPECT_TRUE(host.messages.empty());
    // Opening the menus must not trigger an entry, and several of the entries open a file dialog.
    EXPECT_EQ(dialog.shown, 0);
}

// Every entry of the menus shows its shortcut, and the shortcuts work from anywhere in the
// window.
TEST_F(KeysTest, MenuEntriesShowTheirShortcutsAndTheShortcutsWork) {
    // A finished run comes first, so there is a block and a drawn scope picture when the shortcuts
    // are used.
    Show();
    form->cmdAcquire_Click();
    pump.RunUntilIdle();
    const std::pair<const char*, const char*> shown[] = {
        {"exportBlockCsv", "Export Block as CSV\u2026\tCtrl+E"},
        {"recordToCsv", "Record to CSV\u2026\tCtrl+R"},
        {"saveScopePicture", "Save Scope Picture\u2026\tCtrl+Shift+S"},
        {"copyScopePicture", "Copy Scope Picture\tCtrl+Shift+C"},
        {"spectrum", "Spectrum\u2026\tCtrl+F"},
    };
    // As on a desktop whose theme leaves shortcuts out of context menus.
    const bool hides = QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus);
    // The attribute holds for the whole application. With it on, Qt shows a shortcut in a context
    // menu only for an action that asks for it itself, which is what the loop checks.
    QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, true);
    for (const auto& [name, text] : shown) {
        SCOPED_TRACE(name);
        QAction* action = form->MenuAction(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr);
        // A menu that does not hang from a menu bar counts as a context menu for Qt. The text it
        // fills in has the label, a tab and then the shortcut.
        MenuPeek menu;
        menu.addAction(action);
        QStyleOptionMenuItem option;
        menu.initStyleOption(&option, action);
        EXPECT_EQ(option.text.toStdString(), text);
    }
    // Puts the old value back, since the attribute would otherwise stay on for later tests in the
    // same process.
    QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, hides);

    struct Shortcut {
        const char* title;  // of the dialog the shortcut opens
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Shortcut dialogs[] = {
        {"Export Block as CSV", Qt::Key_E, Qt::ControlModifier},
        {"Record to CSV", Qt::Key_R, Qt::ControlModifier},
        {"Save Scope Picture", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier},
    };
    // The focus sits in a text box, so each shortcut has to work although the box sees the keys
    // first.
    form->Text2->setFocus(Qt::TabFocusReason);
    // Running total: each key must open exactly one dialog, so the count goes 1, 2, 3.
    int opened = 0;
    for (const Shortcut& s : dialogs) {
        SCOPED_TRACE(s.title);
        QTest::keyClick(form->windowHandle(), s.key, s.modifiers);
        EXPECT_EQ(dialog.shown, ++opened);
        EXPECT_EQ(dialog.titleShown.toStdString(), s.title);
    }
    // The test gave the dialogs no answer, so opening the one for Ctrl+R must not have begun a
    // recording.
    EXPECT_FALSE(form->Recording());
    // Emptied first, so a picture found afterwards can only come from the shortcut.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(form->windowHandle(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // Images in different formats do not compare equal in Qt, so both sides are brought to the
    // same one first.
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              form->ScopePicture().image.convertToFormat(QImage::Format_RGB32));
}
