#pragma once
// The context menus of the scope and the statistics list, from one table of entries: a new
// entry is one more row, and the menus and the window's shortcuts follow from it.

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QKeyEvent;
class QMenu;
class QWidget;

namespace Forms {

// Whether a key press asks for the keyboard's context menu: the Menu key, or Shift+F10.
bool IsContextMenuKey(const QKeyEvent& key);

enum class MenuPlace : unsigned { Scope = 1, List = 2, Both = 3 };

struct MenuEntry {
    QString name;  // the action's object name, for tests and look-ups
    QString text;
    MenuPlace place = MenuPlace::Both;
    QKeySequence shortcut;  // a shortcut of the whole window; none when empty
    bool checkable = false;
    std::function<void(bool checked)> run;
};

class AcquisitionMenus : public QObject {
    Q_OBJECT
  public:
    // Makes one action per entry, owned by `window`; the shortcuts work anywhere in it.
    AcquisitionMenus(QWidget& window, QWidget& scope, QWidget& list,
                     const std::vector<MenuEntry>& entries);

    // A new menu with the entries of one place, in table order; the caller owns it.
    QMenu* MenuFor(MenuPlace place, QWidget* parent) const;

    QAction* Action(const QString& name) const;

    // Opens the menu of `place` as the keyboard asks for it (Shift+F10, the Menu key): by the
    // list's current line, or in the middle of the scope.
    void PopupFromKeyboard(MenuPlace place);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Popup(MenuPlace place, QWidget* origin, QPoint at);
    QWidget* scope_;
    QWidget* list_;
    struct Item {
        MenuPlace place;
        QAction* action;
    };
    std::vector<Item> items_;
};

}  // namespace Forms
