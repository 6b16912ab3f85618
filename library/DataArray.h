#pragma once
// VoltsData and CountsData: [channel][sample] arrays stored channel-fastest, so that storage
// order is the buffer's order (one scan of all list entries after another).

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace VantrelLibrary {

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
        data_.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(samples), T{});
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

    std::vector<T> data_;
    std::int32_t channels_ = 0;
    std::int32_t samples_ = 0;
};

using VoltsArray = DataArray<double>;
using CountsArray = DataArray<std::int32_t>;

}  // namespace VantrelLibrary
