#pragma once
// VoltsData and CountsData: [channel][sample] arrays stored channel-fastest, so that storage
// order is the buffer's order (one scan of all list entries after another).

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>
#include <vector>

namespace VantrelLibrary {

// Storage that starts as zeros without writing them: a block of a few megabytes or more is
// mapped afresh, as the system's zero pages, so a re-dimensioned array costs memory only where
// a block is written into it. The scope's shown block and the next run's zeroed arrays then do
// not take twice a block's memory while the run acquires. Such a block asks for huge pages, so
// the block written into it later faults in a few hundred pages, not hundreds of thousands.
void* ZeroedStorage(std::size_t bytes);
void FreeZeroedStorage(void* p, std::size_t bytes) noexcept;

template <typename T>
struct ZeroedAllocator {
    using value_type = T;
    ZeroedAllocator() = default;
    template <typename U>
    ZeroedAllocator(const ZeroedAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(ZeroedStorage(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { FreeZeroedStorage(p, n * sizeof(T)); }
    // Value-initialising an element leaves the zeros as they are.
    template <typename U>
    void construct(U*) noexcept {}
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

template <typename T>
class DataArray {
  public:
    DataArray() = default;
    DataArray(std::int32_t channels, std::int32_t samples) { Redim(channels, samples); }

    // New dimensions with every element 0. A count below 1 gives an empty array.
    void Redim(std::int32_t channels, std::int32_t samples) {
        if (channels < 1 || samples < 1) {
            channels = 0;
            samples = 0;
        }
        // The old storage goes first, so the two never take memory together.
        data_ = Storage();
        data_ = Storage(static_cast<std::size_t>(channels) * static_cast<std::size_t>(samples));
        channels_ = channels;
        samples_ = samples;
    }

    std::int32_t Channels() const { return channels_; }
    std::int32_t Samples() const { return samples_; }

    // Element [c][s]: value number s x Channels() + c of the storage.
    T& operator()(std::int32_t c, std::int32_t s) { return data_[Index(c, s)]; }
    const T& operator()(std::int32_t c, std::int32_t s) const { return data_[Index(c, s)]; }

    // The whole storage as one block, as BufferToArray fills it.
    std::span<T> Data() { return data_; }
    std::span<const T> Data() const { return data_; }

  private:
    std::size_t Index(std::int32_t c, std::int32_t s) const {
        assert(c >= 0 && c < channels_ && s >= 0 && s < samples_);
        return static_cast<std::size_t>(s) * static_cast<std::size_t>(channels_) +
               static_cast<std::size_t>(c);
    }

    using Storage = std::vector<T, ZeroedAllocator<T>>;
    Storage data_;
    std::int32_t channels_ = 0;
    std::int32_t samples_ = 0;
};

using VoltsArray = DataArray<double>;
using CountsArray = DataArray<std::int32_t>;

}  // namespace VantrelLibrary
