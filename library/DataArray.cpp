/*
 * Supplies zero-filled memory from mapped pages or calloc, the size alone choosing between them.
 */
#include "library/DataArray.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "component/MappedStorage.h"

namespace VantrelLibrary {

void* ZeroedStorage(std::size_t bytes) {
    if (VnsrLib::MappedSize(bytes)) {
        return VnsrLib::MapStorage(bytes);
    }
    // calloc(0) may return null, which would look like a failed allocation.
    void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

// `bytes` must be the size originally requested.
void FreeZeroedStorage(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) {
        return;
    }
    if (VnsrLib::MappedSize(bytes)) {
        VnsrLib::UnmapStorage(p, bytes);
    } else {
        std::free(p);
    }
}

}  // namespace VantrelLibrary
