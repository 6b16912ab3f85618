#pragma once
// The names the board's controls share with every board behind the boundary.

#include "component/PropertyReadTypes.h"
#include "component/RequestTable.h"

namespace TrxSim {

using VnsrLib::ListEntryWords;
using VnsrLib::RequestCopy;

using VnsrLib::PropertyReadTypes;

}  // namespace TrxSim
