#pragma once
// What the tool windows do after an Execute: a request the board refused is said so, since the
// label alone would read as an output that was set.

#include "component/HostServices.h"
#include "component/VantrelSR.h"

namespace Forms {

// Reads the last execution's result; a non-zero code shows the board's result text in an
// OK-only message.
void ShowRefusal(VnsrLib::VantrelSR& serviceRequest, VnsrLib::HostServices& host);

}  // namespace Forms
