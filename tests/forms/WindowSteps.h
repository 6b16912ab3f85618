#pragma once
// Steps the window tests take on any window as the operator and the event loop would.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QWidget>

namespace FormTest {

// What a closed window leaves behind is deleted on the next pass of the event loop.
inline void RunDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Shows `window` and makes it the active one; false when it never became active.
[[nodiscard]] inline bool ShowActive(QWidget& window) {
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// Right-clicks `w` and chooses the entry `text` from the menu that pops up; false when no menu
// popped up or it had no such entry.
[[nodiscard]] inline bool ChooseFromContextMenu(QWidget* w, const QString& text) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(w, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
        return false;
    }
    QAction* chosen = nullptr;
    for (QAction* a : menu->actions()) {
        if (a->text() == text) {
            chosen = a;
        }
    }
    if (chosen != nullptr) {
        chosen->trigger();
    }
    menu->close();
    return chosen != nullptr;
}

}  // namespace FormTest
