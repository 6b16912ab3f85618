#pragma once
// The CSV text of a block: RFC 4180 fields (none needs quoting), LF line ends, every double in
// its shortest round-trip form and every count as an integer, whatever the locale.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/AcquisitionDescription.h"

namespace DataExport {

// "time_s,ch0_V,ch0_counts,...\n", with "block," in front for a recording.
std::string CsvHeader(const std::vector<ListEntry>& entries, bool withBlockColumn);

// Writes rows into a buffer and hands each full buffer to the sink, so memory stays bounded
// whatever the block's length.
class CsvRowWriter {
  public:
    // sink(data, size) returns false when the text could not be written.
    using Sink = bool (*)(void* context, const char* data, std::size_t size);

    CsvRowWriter(Sink sink, void* context, std::int32_t channels, bool withBlockColumn);

    // Rows firstRow to endRow - 1 of the block; sample s is at time
    // startSeconds + (firstSample + s) / rate.
    bool WriteRows(const BlockView& block, std::int32_t firstRow, std::int32_t endRow,
                   std::int64_t blockNumber, std::int64_t firstSample, double rate,
                   double startSeconds = 0.0);

    // Hands what is buffered to the sink.
    bool Flush();

    // Entries of the same range convert a count to the same volts: they share one table of
    // texts, which then stays in the processor's cache. Without this every entry has its own.
    void ShareTablesByRange(const std::vector<ListEntry>& entries);

  private:
    // A list entry's volts are its counts times the entry's volts per count, so the text of a
    // count's two fields is made once per entry and count: a table per entry indexed by the
    // count's low 16 bits (every code of a 16-bit converter has a slot of its own), each slot
    // ",volts,count" in one cache line. Each slot keeps the count and the volts' bits its text
    // is of, so any other pair (a wider converter, another conversion) is written afresh, never
    // taken from the table.
    struct alignas(64) Remembered {
        char text[48] = {};
        std::uint64_t bits = 0;
        std::int32_t count = 0;
        std::uint8_t length = 0;  // 0: empty
    };
    struct FreeTable {
        void operator()(void* memory) const;
    };
    struct Table {
        std::unique_ptr<void, FreeTable> memory;
        Remembered* lined = nullptr;  // in memory, from a cache line's start
    };
    Remembered* TableOf(std::size_t entry);
    static char* PutPair(char* p, Remembered* table, double v, std::int32_t count);
    char* PutTime(char* p, std::int64_t sample, double rate);

    std::vector<Table> remembered_;
    std::vector<std::size_t> tableOf_;  // each entry's table
    // The period in 100 ns tics the rate is 10^7 / of, when it is; 0 otherwise. Times are then
    // whole numbers of tics, written exactly from the integer.
    std::int64_t tics_ = 0;
    double ticsOfRate_ = 0.0;
    // The last time's whole tics as 16 decimal digits (the last 7 after the point), and the
    // period's, one digit a byte, the least significant in each word's lowest byte: the next
    // sample's digits are one addition of eight digits at a time away.
    char* PutTicsText(char* p) const;
    void SetTics(std::int64_t sample);
    std::uint64_t ticHigh_ = 0;  // digits 0 to 7
    std::uint64_t ticLow_ = 0;   // digits 8 to 15
    std::uint64_t stepHigh_ = 0;
    std::uint64_t stepLow_ = 0;
    std::int64_t ticSample_ = -1;

    Sink sink_;
    void* context_;
    bool withBlock_;
    std::size_t rowLimit_;  // the longest row this layout can give
    std::vector<char> buffer_;
    std::size_t used_ = 0;
};

// One double as the CSV writes it (shortest round-trip, "." as the point).
std::string CsvDoubleText(double v);

}  // namespace DataExport
