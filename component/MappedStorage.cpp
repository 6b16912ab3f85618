/*
 * Draws the line between heap and mapping in MappedSize, and takes and returns the blocks above it
 * with mmap and munmap, both given the same byte count.
 */
#include "component/MappedStorage.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace VnsrLib {

namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kMappedFrom = SIZE_MAX;
#else
// 4 << 20 is 4194304 bytes, and a block of exactly that size is already mapped.
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;
#endif
}  // namespace

bool MappedSize(std::size_t bytes) noexcept {
    return bytes >= kMappedFrom;
}

void* MapStorage(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        throw std::bad_alloc();
    }
    madvise(p, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block still works
    return p;
}

void UnmapStorage(void* p, std::size_t bytes) noexcept {
    munmap(p, bytes);
}

}  // namespace VnsrLib
