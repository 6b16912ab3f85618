#pragma once
// How the host reads the simulated board's request properties back. The table that keeps them
// is the one both backends share (component/RequestTable.h).

#include <span>

#include "component/RequestTable.h"

namespace TrxSim {

using VnsrLib::ListEntryWords;
using VnsrLib::RequestCopy;

std::span<const VnsrLib::ReadType> ReadTypes();

}  // namespace TrxSim
