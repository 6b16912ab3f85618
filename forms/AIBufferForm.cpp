#include "forms/AIBufferForm.h"

#include "forms/FormStyle.h"

namespace Forms {

AIBufferForm::AIBufferForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle(QStringLiteral("Single-Channel, Buffered, Analog Input"));
    ResizeClientTwips(this, 9480, 7500);
    BuildControls();
}

}  // namespace Forms
