#include "export/CsvFormat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "export/ShortestText.h"

namespace DataExport {

namespace {
// An int64 takes 20 characters, an int32 11.
constexpr std::size_t kInt32Max = 11;
constexpr std::size_t kInt64Max = 20;
constexpr std::size_t kDoubleMax = ShortestTextMax;
// What a text may write beyond its end: a remembered text is copied whole, a new one is laid out
// in whole blocks.
constexpr std::size_t kSlack = ShortestTextRoom;
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kSlots = std::size_t{1} << 16;
// How many values ahead a remembered text is fetched into the cache: the tables together are
// larger than a core's cache.
constexpr std::size_t kLookAhead = 16;
// Times whose tics have at most 15 digits: their decimal is the shortest text of their double.
constexpr std::int64_t kExactTics = 1'000'000'000'000'000;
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
    char text[ShortestTextRoom];
    return std::string(text, PutShortest(text, v));
}

CsvRowWriter::CsvRowWriter(Sink sink, void* context, std::int32_t channels, bool withBlockColumn)
    : sink_(sink), context_(context), withBlock_(withBlockColumn) {
    const std::size_t perChannel = 2 + kDoubleMax + kInt32Max;
    rowLimit_ = kInt64Max + 1 + kDoubleMax +
                static_cast<std::size_t>(std::max(channels, 0)) * perChannel + 1;
    buffer_.resize(std::max(kBufferBytes, 2 * rowLimit_) + kSlack);
    remembered_.resize(static_cast<std::size_t>(std::max(channels, 0)));
    tableOf_.resize(remembered_.size());
    for (std::size_t c = 0; c < tableOf_.size(); ++c) {
        tableOf_[c] = c;
    }
}

void CsvRowWriter::ShareTablesByRange(const std::vector<ListEntry>& entries) {
    for (std::size_t c = 0; c < tableOf_.size() && c < entries.size(); ++c) {
        tableOf_[c] = c;
        for (std::size_t e = 0; e < c; ++e) {
            if (entries[e].gain == entries[c].gain) {
                tableOf_[c] = tableOf_[e];
                break;
            }
        }
    }
}

void CsvRowWriter::FreeTable::operator()(void* memory) const {
    std::free(memory);
}

CsvRowWriter::Remembered* CsvRowWriter::TableOf(std::size_t entry) {
    Table& table = remembered_[entry];
    if (!table.memory) {
        // calloc: the pages of codes a block never has are never touched, so cost no memory.
        // One slot more, for the start moved on to a whole cache line.
        table.memory.reset(std::calloc(kSlots + 1, sizeof(Remembered)));
        if (!table.memory) {
            return nullptr;
        }
        const auto at = reinterpret_cast<std::uintptr_t>(table.memory.get());
        const std::uintptr_t line = alignof(Remembered);
        table.lined = reinterpret_cast<Remembered*>((at + line - 1) / line * line);
    }
    return table.lined;
}

bool CsvRowWriter::Flush() {
    if (used_ == 0) {
        return true;
    }
    const bool ok = sink_(context_, buffer_.data(), used_);
    used_ = 0;
    return ok;
}

char* CsvRowWriter::PutPair(char* p, Remembered* table, double v, std::int32_t count) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    Remembered* const r =
        table != nullptr ? &table[static_cast<std::uint32_t>(count) & (kSlots - 1)] : nullptr;
    if (r != nullptr && r->length != 0 && r->bits == bits && r->count == count) {
        // A fixed-size copy; the buffer always has room for it beyond a whole row.
        static_assert(sizeof r->text <= kSlack);
        std::memcpy(p, r->text, sizeof r->text);
        return p + r->length;
    }
    char* next = p;
    *next++ = ',';
    next = PutShortest(next, v);
    *next++ = ',';
    next = std::to_chars(next, next + kInt32Max, count).ptr;
    const auto length = static_cast<std::size_t>(next - p);
    if (r != nullptr && length <= sizeof r->text) {
        r->bits = bits;
        r->count = count;
        r->length = static_cast<std::uint8_t>(length);
        std::memcpy(r->text, p, length);
    }
    return next;
}

namespace {
constexpr std::uint64_t kEachByte = 0x0101010101010101ull;

// Eight decimal digits, one a byte, the least significant lowest, as a word.
void DigitsOf(std::uint64_t n, std::uint64_t& high, std::uint64_t& low) {
    high = 0;
    low = 0;
    for (int i = 0; i < 8; ++i) {
        low |= (n % 10) << (8 * i);
        n /= 10;
    }
    for (int i = 0; i < 8; ++i) {
        high |= (n % 10) << (8 * i);
        n /= 10;
    }
}

// a + b + carry on eight digits a byte: each byte gets 246 more, so a digit sum of 10 or more
// carries into the next byte by itself; the bytes that did not carry give the 246 back.
std::uint64_t AddDigits(std::uint64_t a, std::uint64_t b, bool carryIn, bool& carryOut) {
    std::uint64_t s = 0;
    carryOut = __builtin_add_overflow(a + b + (carryIn ? 1 : 0), 0xF6 * kEachByte, &s);
    return s - ((s >> 7) & kEachByte) * 0xF6;
}

// The digits as text, the most significant first.
std::uint64_t TextOf(std::uint64_t digits) {
    return __builtin_bswap64(digits) | 0x30 * kEachByte;
}
}  // namespace

void CsvRowWriter::SetTics(std::int64_t sample) {
    if (ticSample_ >= 0 && sample == ticSample_ + 1) {
        bool carry = false;
        ticLow_ = AddDigits(ticLow_, stepLow_, false, carry);
        ticHigh_ = AddDigits(ticHigh_, stepHigh_, carry, carry);
    } else {
        DigitsOf(static_cast<std::uint64_t>(sample * tics_), ticHigh_, ticLow_);
    }
    ticSample_ = sample;
}

// The tics' decimal with the point 7 places from its end, as to_chars lays such a time out;
// nullptr for the few it leaves to the general layout (a whole number of seconds, a time
// below 10^-4 s).
char* CsvRowWriter::PutTicsText(char* p) const {
    // The fraction's digits are the low word's lowest seven bytes.
    const std::uint64_t fraction = ticLow_ & 0x00FFFFFFFFFFFFFFull;
    if (fraction == 0) {
        return nullptr;
    }
    const int last = 15 - std::countr_zero(fraction) / 8;
    const int first =
        ticHigh_ != 0 ? std::countl_zero(ticHigh_) / 8 : 8 + std::countl_zero(ticLow_) / 8;
    char d[32];
    const std::uint64_t high = TextOf(ticHigh_);
    const std::uint64_t low = TextOf(ticLow_);
    std::memcpy(d, &high, 8);
    std::memcpy(d + 8, &low, 8);
    std::memcpy(d + 16, &low, 8);  // anything: copied beyond the text's end, never shown
    if (first <= 8) {
        // Whole seconds, the point, the fraction: in whole blocks, the point put in after.
        const int whole = 9 - first;
        std::memcpy(p, d + first, 16);
        p[whole] = '.';
        std::memcpy(p + whole + 1, d + 9, 8);
        return p + whole + 1 + (last - 8);
    }
    // Below a second: "0." and the zeros after the point, unless the exponent form is shorter.
    const int zeros = first - 9;
    const int k = last - first + 1;
    if (zeros > 2 + (k > 1 ? 1 : 0)) {
        return nullptr;
    }
    std::memcpy(p, "0.000", 5);
    std::memcpy(p + 2 + zeros, d + first, 8);
    return p + 2 + zeros + k;
}

char* CsvRowWriter::PutTime(char* p, std::int64_t sample, double rate) {
    // The time of the sample itself, not a running sum: no error builds up along the block.
    const double t = static_cast<double>(sample) / rate;
    if (rate != ticsOfRate_) {
        ticsOfRate_ = rate;
        const double tics = std::round(TimeBaseHz / rate);
        tics_ = tics >= 1.0 && tics <= 4294967296.0 ? static_cast<std::int64_t>(tics) : 0;
        DigitsOf(static_cast<std::uint64_t>(tics_), stepHigh_, stepLow_);
        ticSample_ = -1;
    }
    // sample x tics x 10^-7 s is the time's exact decimal; when the double nearest to it is
    // the time itself, that decimal is its shortest text (at most 15 digits: nothing shorter
    // lies as near).
    if (tics_ > 0 && sample >= 0 && sample < kExactTics / tics_) {
        const std::int64_t n = sample * tics_;
        if (std::bit_cast<std::uint64_t>(static_cast<double>(n) / TimeBaseHz) ==
            std::bit_cast<std::uint64_t>(t)) {
            SetTics(sample);
            if (char* const end = PutTicsText(p)) {
                return end;
            }
            return PutDecimal(p, static_cast<std::uint64_t>(n), -7);
        }
    }
    return PutShortest(p, t);
}

bool CsvRowWriter::WriteRows(const BlockView& block, std::int32_t firstRow, std::int32_t endRow,
                             std::int64_t blockNumber, std::int64_t firstSample, double rate,
                             double startSeconds) {
    const auto channels = static_cast<std::size_t>(block.channels);
    std::vector<Remembered*> tables(channels);
    for (std::size_t c = 0; c < channels && c < remembered_.size(); ++c) {
        tables[c] = TableOf(tableOf_[c]);
    }
    // Whole rows ahead, so a later value's slot is in the same entry's table.
    const std::int32_t rowsAhead =
        channels == 0 ? 1 : static_cast<std::int32_t>((kLookAhead + channels - 1) / channels);
    char* const begin = buffer_.data();
    char* const end = begin + buffer_.size();
    char* p = begin + used_;
    for (std::int32_t s = firstRow; s < endRow; ++s) {
        if (static_cast<std::size_t>(end - p) < rowLimit_ + kSlack) {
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
        // A recording's later blocks start where their board or host time says; the first block
        // and an export start at 0, whose text comes exactly from whole tics.
        p = startSeconds == 0.0
                ? PutTime(p, firstSample + s, rate)
                : PutShortest(p, startSeconds + static_cast<double>(firstSample + s) / rate);
        const std::size_t at = static_cast<std::size_t>(s) * channels;
        const double* volts = block.volts + at;
        const std::int32_t* counts = block.counts + at;
        const std::int32_t* later = s + rowsAhead < endRow
                                        ? counts + static_cast<std::size_t>(rowsAhead) * channels
                                        : nullptr;
        for (std::size_t c = 0; c < channels; ++c) {
            if (later != nullptr && tables[c] != nullptr) {
                __builtin_prefetch(&tables[c][static_cast<std::uint32_t>(later[c]) & (kSlots - 1)]);
            }
            p = PutPair(p, tables[c], volts[c], counts[c]);
        }
        *p++ = '\n';
    }
    used_ = static_cast<std::size_t>(p - begin);
    return true;
}

}  // namespace DataExport
