#pragma once
// A read-only view of a block of volts as the acquisition stores it: the channel index varies
// fastest, so element [c][s] lies at s × channels + c (one scan of all channels after another).

#include <cstddef>
#include <cstdint>

namespace VantrelGUIInterface {

struct VoltsView {
    std::int32_t channels = 0;
    std::int32_t samples = 0;
    const double* data = nullptr;

    double At(std::int32_t channel, std::int32_t sample) const {
        return data[static_cast<std::size_t>(sample) * static_cast<std::size_t>(channels) +
                    static_cast<std::size_t>(channel)];
    }
};

}  // namespace VantrelGUIInterface
