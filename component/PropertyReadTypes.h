#pragma once
// The types the host reads request properties back as ("read as 32-bit, used as 16-bit"):
// part of the wire, so every board behind the boundary answers alike.

#include <span>

#include "component/RequestTable.h"

namespace VnsrLib {

std::span<const ReadType> PropertyReadTypes();

}  // namespace VnsrLib
