/*
 * Holds the samples of one finished block and copies ranges of them out as counts or volts. Fill
 * takes the block over and forgets what was read of the last one; ToArray checks a request,
 * converts, and tells Read what was copied. Read may let the counts go, and HeldCounts brings them
 * back, so code here must take the block's length from samples_ and reach the counts through
 * HeldCounts.
 */
#include "component/BlockBuffer.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <variant>

#include "component/DispatchIds.h"
#include "component/MappedStorage.h"

namespace VnsrLib {

void* BlockStorage(std::size_t bytes) {
    return MappedSize(bytes) ? MapStorage(bytes) : ::operator new(bytes);
}

// `bytes` must be the size given to BlockStorage, since it alone decides whether the memory is
// unmapped or deleted.
void FreeBlockStorage(void* p, std::size_t bytes) noexcept {
    if (p == nullptr) {
        return;
    }
    if (MappedSize(bytes)) {
        UnmapStorage(p, bytes);
    } else {
        ::operator delete(p);
    }
}

void BlockBuffer::Fill(BlockData data) {
    data_ = std::move(data);
    samples_ = data_.counts.size();
    filled_ = true;
    countsRead_ = false;
    voltsRead_ = false;
}

Value BlockBuffer::ToArray(std::int16_t bufferIndex, std::int32_t firstSample, std::int32_t count,
                           BufferArray destination, std::int32_t kind) {
    constexpr std::int32_t failed = 0;
    if (!filled_ || bufferIndex != Index || firstSample < 0 || count < 0) {
        return failed;
    }
    const auto first = static_cast<std::size_t>(firstSample);
    const auto n = static_cast<std::size_t>(count);
    // Both are known to be non-negative here. In a block of 1000, first 900 with count 100 passes
    // and count 101 fails.
    if (first + n > samples_) {
        return failed;
    }
    if (kind == ConversionKind::Counts) {
        auto* out = std::get_if<std::span<std::int32_t>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        std::copy_n(HeldCounts() + first, n, out->begin());
        Read(kind, first, n);
        return BufferToArraySuccess;
    }
    if (kind == ConversionKind::Volts) {
        auto* out = std::get_if<std::span<double>>(&destination);
        if (out == nullptr || out->size() < n) {
            return failed;
        }
        // Volts held per sample are copied without touching the counts, so none need remaking.
        if (data_.volts.size() == samples_) {
            std::copy_n(data_.volts.begin() + static_cast<std::ptrdiff_t>(first), n, out->begin());
            Read(kind, first, n);
            return BufferToArraySuccess;
        }
        const std::int32_t* counts = HeldCounts() + first;
        const double* scale = data_.voltsPerCount.data();
        const std::size_t entries = data_.voltsPerCount.size();
        double* to = out->data();
        std::size_t i = 0;
        // A range may start inside a scan: with 4 entries and first 6, samples 6 and 7 take
        // entries 2 and 3, and whole scans run from sample 8.
        std::size_t entry = first % entries;
        // Up to the first whole scan, then scan by scan (a loop the compiler vectorises).
        for (; i < n && entry != 0; ++i) {
            to[i] = counts[i] * scale[entry];
            entry = entry + 1 == entries ? 0 : entry + 1;
        }
        for (; i + entries <= n; i += entries) {
            for (std::size_t e = 0; e < entries; ++e) {
                to[i + e] = counts[i + e] * scale[e];
            }
        }
        for (std::size_t e = 0; i < n; ++i, ++e) {
            to[i] = counts[i] * scale[e];
        }
        Read(kind, first, n);
        return BufferToArraySuccess;
    }
    return failed;
}

const std::int32_t* BlockBuffer::HeldCounts() {
    // The sizes differ only after Read has dropped the counts, which it does only when `remake` is
    // set.
    if (data_.counts.size() != samples_) {
        data_.counts.assign(samples_, 0);
        data_.remake(data_.counts);
    }
    return data_.counts.data();
}

void BlockBuffer::Read(std::int32_t kind, std::size_t first, std::size_t n) {
    // Only a read of the whole block counts; two halves do not add up to one.
    if (!data_.remake || first != 0 || n != samples_) {
        return;
    }
    (kind == ConversionKind::Counts ? countsRead_ : voltsRead_) = true;
    if (countsRead_ && voltsRead_) {
        // Swapping with an empty temporary frees the storage, where clear() would keep the
        // capacity.
        BlockCounts().swap(data_.counts);
        countsRead_ = false;
        voltsRead_ = false;
    }
}

}  // namespace VnsrLib
