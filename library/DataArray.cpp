#include "library/DataArray.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace VantrelLibrary {

namespace {
// Below this, calloc's own zeros; from here on, a mapping of its own. Under the address
// sanitizer always calloc, so it keeps watching the arrays' ends.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMappedFrom = SIZE_MAX;
#else
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;
#endif
}  // namespace

void* ZeroedStorage(std::size_t bytes) {
    if (bytes < kMappedFrom) {
        void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
        if (p == nullptr) {
            throw std::bad_alloc();
        }
        return p;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block still works
    return p;
}

void FreeZeroedStorage(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) {
        return;
    }
    if (bytes < kMappedFrom) {
        std::free(p);
    } else {
        munmap(p, bytes);
    }
}

}  // namespace VantrelLibrary
