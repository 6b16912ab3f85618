// A build without comedilib: the backend's logic is there, its device files are not.
#include "comedi/LibraryDevices.h"

namespace ComediBackend {

bool BuiltWithComedi() {
    return false;
}

std::unique_ptr<ComediDevices> LibraryDevices() {
    return nullptr;
}

}  // namespace ComediBackend
