/*
 * Builds the context menus of two widgets from one list of entries and opens them by mouse or
 * keyboard. The constructor makes one lasting QAction per entry; each opening wraps a fresh menu
 * around those shared actions, so a checked state survives between openings. Mouse requests reach
 * Popup through customContextMenuRequested, while eventFilter catches keyboard requests before the
 * widget does and sends them through PopupFromKeyboard.
 */
#include "forms/AcquisitionMenus.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace Forms {

namespace {
// Places are bit sets: Both (3) shares a bit with Scope (1) and with List (2), while 1 & 2 is 0.
bool In(MenuPlace entry, MenuPlace menu) {
    return (static_cast<unsigned>(entry) & static_cast<unsigned>(menu)) != 0;
}
}  // namespace

bool IsContextMenuKey(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Menu && key.modifiers() == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier);
}

AcquisitionMenus::AcquisitionMenus(QWidget& window, QWidget& scope, QWidget& list,
                                   const std::vector<MenuEntry>& entries)
    : QObject(&window), scope_(&scope), list_(&list) {
    for (const MenuEntry& e : entries) {
        auto* action = new QAction(e.text, &window);
        action->setObjectName(e.name);
        action->setCheckable(e.checkable);
        if (!e.shortcut.isEmpty()) {
            action->setShortcut(e.shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
            // Context menus leave shortcuts out unless told: the menu is where they are learnt.
            action->setShortcutVisibleInContextMenu(true);
            // A shortcut works only once its action is added to a widget; having the window as
            // parent is not enough.
            window.addAction(action);
        }
        // Copied, because `entries` may be gone by the time the action is triggered.
        const auto run = e.run;
        connect(action, &QAction::triggered, this, [run](bool checked) { run(checked); });
        items_.push_back({e.place, action});
    }
    for (auto [widget, place] : {std::pair{&scope, MenuPlace::Scope}, {&list, MenuPlace::List}}) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget = widget, place = place](const QPoint& at) {
                    // A list reports the point in its viewport's coordinates.
                    auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                    Popup(place, area != nullptr ? area->viewport() : widget, at);
                });
        widget->installEventFilter(this);
    }
}

void AcquisitionMenus::Popup(MenuPlace place, QWidget* origin, QPoint at) {
    QMenu* menu = MenuFor(place, origin);
    // Each opening makes a new menu, which would otherwise linger as a child of `origin`; the
    // actions belong to the window and outlive it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(origin->mapToGlobal(at));
}

void AcquisitionMenus::PopupFromKeyboard(MenuPlace place) {
    if (place == MenuPlace::List) {
        auto* view = qobject_cast<QAbstractItemView*>(list_);
        QWidget* origin = view != nullptr ? view->viewport() : list_;
        QPoint at(0, 0);
        if (view != nullptr && view->currentIndex().isValid()) {
            // In viewport coordinates, to match `origin`: a line at y 40 that is 20 high gives y
            // 59. Without a current line the menu opens at the top left corner.
            at = view->visualRect(view->currentIndex()).bottomLeft();
        }
        Popup(place, origin, at);
    } else {
        Popup(place, scope_, scope_->rect().center());
    }
}

bool AcquisitionMenus::eventFilter(QObject* watched, QEvent* event) {
    // The filter is installed on these two widgets only, so what is not the scope is the list.
    const MenuPlace place = watched == scope_ ? MenuPlace::Scope : MenuPlace::List;
    bool fromKeyboard = false;
    if (event->type() == QEvent::ContextMenu) {
        // A window system that turns the Menu key into a context menu event sends it at the
        // pointer, wherever that is; the keyboard's menu opens by the focus instead.
        fromKeyboard =
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
    } else if (event->type() == QEvent::KeyPress) {
        fromKeyboard = IsContextMenuKey(*static_cast<QKeyEvent*>(event));
    }
    if (!fromKeyboard || QApplication::activePopupWidget() != nullptr) {
        return QObject::eventFilter(watched, event);
    }
    PopupFromKeyboard(place);
    event->accept();
    // Stops the event here: passed on, a keyboard context menu event would make the widget emit
    // customContextMenuRequested and open a second menu.
    return true;
}

QMenu* AcquisitionMenus::MenuFor(MenuPlace place, QWidget* parent) const {
    auto* menu = new QMenu(parent);
    for (const Item& item : items_) {
        if (In(item.place, place)) {
            menu->addAction(item.action);
        }
    }
    return menu;
}

QAction* AcquisitionMenus::Action(const QString& name) const {
    for (const Item& item : items_) {
        // The first match wins if names repeat; an unknown name gives null.
        if (item.action->objectName() == name) {
            return item.action;
        }
    }
    return nullptr;
}

}  // namespace Forms
