#include "component/BlockBuffer.h"

#include <algorithm>
#include <span>
#include <variant>

#include "component/DispatchIds.h"

namespace VnsrLib {

void BlockBuffer::Fill(BlockData data) {
    data_ = std::move(data);
    filled_ = true;
}

Value BlockBuffer::ToArray(std::int16_t bufferIndex, std::int32_t firstSample, std::int32_t count,
                           BufferArray destination, std::int32_t kind) const {
    constexpr std::int32_t failed = 0;
    if (!filled_ || bufferIndex != Index || firstSample < 0 || count < 0) {
        return failed;
    }
    const auto first = static_cast<std::size_t>(firstSample);
    const auto n = static_cast<std::size_t>(count);
    if (first + n > data_.counts.size()) {
        return failed;
    }
    const auto from = static_cast<std::ptrdiff_t>(first);
    if (kind == ConversionKind::Counts) {
        auto* out = std::get_if<std::span<std::int32_t>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        std::copy_n(data_.counts.begin() + from, n, out->begin());
        return BufferToArraySuccess;
    }
    if (kind == ConversionKind::Volts) {
        auto* out = std::get_if<std::span<double>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        if (data_.volts.size() == data_.counts.size()) {
            std::copy_n(data_.volts.begin() + from, n, out->begin());
            return BufferToArraySuccess;
        }
        const std::size_t entries = data_.voltsPerCount.size();
        std::size_t entry = first % entries;
        for (std::size_t i = 0; i < n; ++i) {
            (*out)[i] = data_.counts[first + i] * data_.voltsPerCount[entry];
            entry = entry + 1 == entries ? 0 : entry + 1;
        }
        return BufferToArraySuccess;
    }
    return failed;
}

}  // namespace VnsrLib
