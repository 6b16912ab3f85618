#pragma once
// The names the board's controls share with every board behind the boundary.

#include "component/Outcome.h"
#include "component/RequestTable.h"

namespace TrxSim {

using VnsrLib::MakeOutcome;
using VnsrLib::Outcome;
using VnsrLib::RequestCopy;

}  // namespace TrxSim
