#include "forms/AIBufferForm.h"

#include "gui/Twips.h"

namespace Forms {

AIBufferForm::AIBufferForm(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Single-Channel, Buffered, Analog Input"));
    resize(VantrelGUIInterface::TwipsToPixels(9480), VantrelGUIInterface::TwipsToPixels(7500));
}

}  // namespace Forms
