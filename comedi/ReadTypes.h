#pragma once
// How the host reads a Comedi board's request properties back. The table that keeps them is
// the one both backends share (component/RequestTable.h).

#include <span>

#include "component/RequestTable.h"

namespace ComediBackend {

using VnsrLib::ChannelListCapacity;
using VnsrLib::ListEntryWords;
using VnsrLib::RequestCopy;

std::span<const VnsrLib::ReadType> ReadTypes();

}  // namespace ComediBackend
