#include "forms/AcquisitionMenus.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QMenu>
#include <QWidget>

namespace Forms {

namespace {
bool In(MenuPlace entry, MenuPlace menu) {
    return (static_cast<unsigned>(entry) & static_cast<unsigned>(menu)) != 0;
}
}  // namespace

AcquisitionMenus::AcquisitionMenus(QWidget& window, QWidget& scope, QWidget& list,
                                   const std::vector<MenuEntry>& entries)
    : QObject(&window) {
    for (const MenuEntry& e : entries) {
        auto* action = new QAction(e.text, &window);
        action->setObjectName(e.name);
        action->setCheckable(e.checkable);
        if (!e.shortcut.isEmpty()) {
            action->setShortcut(e.shortcut);
            action->setShortcutContext(Qt::WindowShortcut);
            window.addAction(action);
        }
        const auto run = e.run;
        connect(action, &QAction::triggered, this, [run](bool checked) { run(checked); });
        items_.push_back({e.place, action});
    }
    for (auto [widget, place] : {std::pair{&scope, MenuPlace::Scope}, {&list, MenuPlace::List}}) {
        widget->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(widget, &QWidget::customContextMenuRequested, this,
                [this, widget = widget, place = place](const QPoint& at) {
                    QMenu* menu = MenuFor(place, widget);
                    menu->setAttribute(Qt::WA_DeleteOnClose);
                    // A list reports the point in its viewport's coordinates.
                    const auto* area = qobject_cast<QAbstractScrollArea*>(widget);
                    const QWidget* origin = area != nullptr ? area->viewport() : widget;
                    menu->popup(origin->mapToGlobal(at));
                });
    }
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
        if (item.action->objectName() == name) {
            return item.action;
        }
    }
    return nullptr;
}

}  // namespace Forms
