/*
 * Looks the gain up among the board's input ranges and words the result for display, with its own
 * wording when the lookup finds none.
 */
#include "qtcore/RangeText.h"

#include "export/AcquisitionDescription.h"
#include "library/NumberText.h"

namespace Forms {

using VantrelLibrary::PlainNumberText;

QString RangeText(float gain) {
    const auto range = DataExport::InputRangeOfGain(gain);
    if (!range) {
        return QStringLiteral("gain %1, no range of the board")
            .arg(QString::fromStdString(PlainNumberText(gain)));
    }
    // Only the upper bound is printed, so a range starting below zero is taken as symmetric.
    if (range->low < 0.0) {
        return QStringLiteral("\u00b1%1 V")
            .arg(QString::fromStdString(PlainNumberText(range->high)));
    }
    return QStringLiteral("0 to %1 V").arg(QString::fromStdString(PlainNumberText(range->high)));
}

}  // namespace Forms
