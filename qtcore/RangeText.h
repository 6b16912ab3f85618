#pragma once
// A list entry's input range as the windows name it: "±10 V", "0 to 2.5 V".

#include <QString>

namespace Forms {

// For a gain with no range of the board: "gain 3, no range of the board".
QString RangeText(float gain);

}  // namespace Forms
