#pragma once
// The one buffer a request fills (buffer 0), and BufferToArray's checks and conversions on it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "component/BufferArray.h"
#include "component/Value.h"

namespace VnsrLib {

// Storage for a block's counts: from a few megabytes on, a mapping of its own that asks for huge
// pages, so that letting a block go (inside the BufferReady that read it) frees a few dozen
// pages instead of tens of thousands.
void* BlockStorage(std::size_t bytes);
void FreeBlockStorage(void* p, std::size_t bytes) noexcept;

template <typename T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(BlockStorage(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeBlockStorage(p, n * sizeof(T)); }
    friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
};

using BlockCounts = std::vector<std::int32_t, BlockAllocator<std::int32_t>>;

// A block as a board delivers it: every sample in counts, with its volts either per sample or
// as volts per count of the sample's list entry.
struct BlockData {
    BlockCounts counts;
    std::vector<double> volts;          // each sample's own, or none when scaled by entry
    std::vector<double> voltsPerCount;  // by list entry, the samples in scan order
    // For a board that can make the block again, the same to the last count: once the whole
    // block has been read as counts and as volts (what a BufferReady does) the buffer lets its
    // counts go, so a shown block costs only the program's own arrays, and a later read has
    // them made again into a vector of the block's size.
    std::function<void(BlockCounts& counts)> remake;
};

class BlockBuffer {
  public:
    static constexpr std::int16_t Index = 0;

    void Fill(BlockData data);
    void Clear() { *this = BlockBuffer{}; }

    // BufferToArray: `count` samples from `first` into the caller's array of the kind's type;
    // BufferToArraySuccess, or 0 (nothing written) for an empty buffer, another index, a range
    // outside the block, a kind not known or an array of the wrong type or too short.
    Value ToArray(std::int16_t bufferIndex, std::int32_t first, std::int32_t count,
                  BufferArray destination, std::int32_t kind);

  private:
    bool filled_ = false;
    std::size_t samples_ = 0;  // counts held or not
    BlockData data_;
    bool countsRead_ = false;
    bool voltsRead_ = false;

    const std::int32_t* HeldCounts();
    void Read(std::int32_t kind, std::size_t first, std::size_t n);
};

}  // namespace VnsrLib
