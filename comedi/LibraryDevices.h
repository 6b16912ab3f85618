#pragma once
// The device files as comedilib opens them, in a build that has comedilib.

#include <memory>

#include "comedi/ComediCalls.h"

namespace ComediBackend {

// Whether this build was linked with comedilib.
bool BuiltWithComedi();
// comedilib's devices; nullptr in a build without Comedi.
std::unique_ptr<ComediDevices> LibraryDevices();

}  // namespace ComediBackend
