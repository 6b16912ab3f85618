#pragma once
// Large blocks in a mapping of their own that asks for huge pages: letting one go frees a few
// dozen pages instead of tens of thousands, and until written it is the system's zero pages.
// Smaller ones stay on the heap, and under the address sanitizer every one does, so it keeps
// watching their ends.

#include <cstddef>

namespace VnsrLib {

// Whether `bytes` take a mapping of their own rather than the heap.
bool MappedSize(std::size_t bytes) noexcept;
// A fresh mapping of zeros (throws std::bad_alloc); give it back with UnmapStorage.
void* MapStorage(std::size_t bytes);
void UnmapStorage(void* p, std::size_t bytes) noexcept;

}  // namespace VnsrLib
