#pragma once
// Building blocks of the two tool windows: controls named as the design names them, and the
// information background of the controls that carry it.

#include <QStringList>

class QComboBox;
class QLabel;
class QString;
class QWidget;

namespace Forms {

QLabel* MakeToolLabel(QWidget* parent, const char* name, const QString& caption);
// A drop-down box of `entries`, entry 0 selected. An editable box keeps its entries as they
// are: typed text is never added to them.
QComboBox* MakeToolCombo(QWidget* parent, const char* name, const QStringList& entries,
                         bool editable);

// The system's information (tooltip) colour behind the control, whatever part of the
// palette its kind paints its face with.
void UseInfoBackground(QWidget* w);

}  // namespace Forms
