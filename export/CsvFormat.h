#pragma once
// The CSV text of a block: RFC 4180 fields (none needs quoting), LF line ends, every double in
// its shortest round-trip form and every count as an integer, whatever the locale.

#include <cstdint>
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

  private:
    // The text of a double, remembered by its bits: a 16-bit converter gives each list entry at
    // most 65536 distinct volts, and to_chars is the cost of an export.
    char* PutVolts(char* p, char* end, double v);

    struct Remembered {
        std::uint64_t bits = 0;
        std::uint8_t length = 0;  // 0: empty
        char text[23] = {};
    };
    std::vector<Remembered> remembered_;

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
