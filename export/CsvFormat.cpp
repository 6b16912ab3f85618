#include "export/CsvFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>

namespace DataExport {

namespace {
// "-2.2250738585072014e-308" is the longest shortest form of a double; an int64 takes 20.
constexpr std::size_t kDoubleMax = 24;
constexpr std::size_t kInt32Max = 11;
constexpr std::size_t kInt64Max = 20;
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr int kRememberedBits = 16;

inline char* PutDouble(char* p, char* end, double v) {
    return std::to_chars(p, end, v).ptr;
}
}  // namespace

std::string CsvHeader(const std::vector<ListEntry>& entries, bool withBlockColumn) {
    std::string header = withBlockColumn ? "block,time_s" : "time_s";
    for (const EntryColumns& names : ColumnNames(entries)) {
        header += ',';
        header += names.volts;
        header += ',';
        header += names.counts;
    }
    header += '\n';
    return header;
}

std::string CsvDoubleText(double v) {
    char text[kDoubleMax + 8];
    return std::string(text, PutDouble(text, text + sizeof text, v));
}

CsvRowWriter::CsvRowWriter(Sink sink, void* context, std::int32_t channels, bool withBlockColumn)
    : sink_(sink), context_(context), withBlock_(withBlockColumn) {
    const std::size_t perChannel = 2 + kDoubleMax + kInt32Max;
    rowLimit_ = kInt64Max + 1 + kDoubleMax +
                static_cast<std::size_t>(std::max(channels, 0)) * perChannel + 1;
    buffer_.resize(std::max(kBufferBytes, 2 * rowLimit_));
    remembered_.resize(std::size_t{1} << kRememberedBits);
}

bool CsvRowWriter::Flush() {
    if (used_ == 0) {
        return true;
    }
    const bool ok = sink_(context_, buffer_.data(), used_);
    used_ = 0;
    return ok;
}

namespace {
// Fibonacci hashing: the top bits of the product spread nearby doubles over the table.
inline std::size_t SlotOf(std::uint64_t bits) {
    return (bits * 0x9E3779B97F4A7C15ull) >> (64 - kRememberedBits);
}
// How many values ahead a remembered text is fetched into the cache.
constexpr std::size_t kLookAhead = 16;
}  // namespace

char* CsvRowWriter::PutVolts(char* p, char* end, double v) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    Remembered& r = remembered_[SlotOf(bits)];
    if (r.length != 0 && r.bits == bits) {
        // A fixed-size copy; the buffer always has room for a whole row beyond p.
        std::memcpy(p, r.text, sizeof r.text);
        return p + r.length;
    }
    char* const next = PutDouble(p, end, v);
    const auto length = static_cast<std::size_t>(next - p);
    if (length <= sizeof r.text) {
        r.bits = bits;
        r.length = static_cast<std::uint8_t>(length);
        std::memcpy(r.text, p, length);
    }
    return next;
}

bool CsvRowWriter::WriteRows(const BlockView& block, std::int32_t firstRow, std::int32_t endRow,
                             std::int64_t blockNumber, std::int64_t firstSample, double rate,
                             double startSeconds) {
    const auto channels = static_cast<std::size_t>(block.channels);
    const std::size_t values = static_cast<std::size_t>(endRow) * channels;
    char* const begin = buffer_.data();
    char* const end = begin + buffer_.size();
    char* p = begin + used_;
    for (std::int32_t s = firstRow; s < endRow; ++s) {
        if (static_cast<std::size_t>(end - p) < rowLimit_) {
            used_ = static_cast<std::size_t>(p - begin);
            if (!Flush()) {
                return false;
            }
            p = begin;
        }
        if (withBlock_) {
            p = std::to_chars(p, end, blockNumber).ptr;
            *p++ = ',';
        }
        // The time of the sample itself, not a running sum: no error builds up along the block.
        p = PutDouble(p, end, startSeconds + static_cast<double>(firstSample + s) / rate);
        const std::size_t at = static_cast<std::size_t>(s) * channels;
        const double* volts = block.volts + at;
        const std::int32_t* counts = block.counts + at;
        for (std::size_t c = 0; c < channels; ++c) {
            // The table is larger than a core's cache: ask for a later value's slot early.
            if (at + c + kLookAhead < values) {
                __builtin_prefetch(&remembered_[SlotOf(
                    std::bit_cast<std::uint64_t>(block.volts[at + c + kLookAhead]))]);
            }
            *p++ = ',';
            p = PutVolts(p, end, volts[c]);
            *p++ = ',';
            p = std::to_chars(p, end, counts[c]).ptr;
        }
        *p++ = '\n';
    }
    used_ = static_cast<std::size_t>(p - begin);
    return true;
}

}  // namespace DataExport
