#include "forms/ToolWindowLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QPalette>

#include "gui/FormStyle.h"

namespace Forms {

QLabel* MakeToolLabel(QWidget* parent, const char* name, const QString& caption) {
    auto* l = MakeNamed<QLabel>(parent, name, caption);
    // A title wider than its place goes on to a second line instead of being cut off, which
    // happens where the designed font is missing and a wider one stands in.
    l->setWordWrap(true);
    return l;
}

QComboBox* MakeToolCombo(QWidget* parent, const char* name, const QStringList& entries,
                         bool editable) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    if (editable) {
        c->setInsertPolicy(QComboBox::NoInsert);
        // Completion would turn a typed text into an entry behind the operator's back.
        c->setCompleter(nullptr);
    }
    c->addItems(entries);
    c->setCurrentIndex(0);
    return c;
}

void UseInfoBackground(QWidget* w) {
    const QColor info = InfoBackground();
    QPalette p = w->palette();
    p.setColor(QPalette::Window, info);
    p.setColor(QPalette::Base, info);
    p.setColor(QPalette::Button, info);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

}  // namespace Forms
