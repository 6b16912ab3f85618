#pragma once
// The names the board's controls share with every board behind the boundary.

#include "component/Outcome.h"
#include "component/RequestTable.h"

namespace ComediBackend {

using VnsrLib::ChannelListCapacity;
using VnsrLib::MakeOutcome;
using VnsrLib::Outcome;
using VnsrLib::RequestCopy;

}  // namespace ComediBackend
