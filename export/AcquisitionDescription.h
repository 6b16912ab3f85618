#pragma once
// What an exported block or a recording was acquired with, in plain values: the windows fill
// it from the request they built, the writers copy it into the sidecar.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DataExport {

struct ListEntry {
    std::int16_t channel = 0;
    std::int16_t inputMode = 0;  // 0 single-ended, 2 differential, 3 pseudo-differential
    float gain = 0.0f;           // negative selects a bipolar range
    std::int16_t gainCode = -1;  // as the driver gave it; -1 when it knows none
};

struct AcquisitionDescription {
    std::vector<ListEntry> entries;
    float requestedRate = 0.0f;       // samples per second per channel, as typed
    std::int32_t ratePeriodTics = 0;  // the scan period the request holds; 0 when unknown
    std::int32_t samplesPerChannel = 0;
    std::int16_t deviceNumber = 0;
    std::string transfer;  // "DMA" or "interrupt"
    bool externalTrigger = false;
    std::int16_t triggerPolarity = 0;  // 0 rising edge, 1 falling edge
    bool externalClock = false;
    bool analogTriggerRequested = false;  // asked for, never applied
    bool zeroCorrection = false;
    std::chrono::system_clock::time_point blockEnded{};
    std::string programVersion;
};

// The board's time base: a scan period is a whole number of 100 ns tics.
inline constexpr double TimeBaseHz = 1e7;

// 10^7 / tics; nothing for a period of no tics.
std::optional<double> ActualRate(std::int32_t ratePeriodTics);

// The rate a block's time column counts in: the actual rate when the request holds a period,
// else the requested one.
double TimeColumnRate(const AcquisitionDescription& d);

// The TRX-5520's input range for a gain: negative g gives +/-10/|g| V, positive g 0 to 10/g V,
// for |g| of 1, 2, 4 or 8; nothing for any other gain.
struct InputRange {
    double low = 0.0;
    double high = 0.0;
};
std::optional<InputRange> InputRangeOfGain(float gain);

// "single-ended", "differential", "pseudo-differential"; "mode N" for any other code.
std::string InputModeName(std::int16_t mode);

// The column names of a block: ch<channel>_V and ch<channel>_counts per entry in list order; an
// entry whose channel came before gets _2, _3, ... so every name is unique.
struct EntryColumns {
    std::string volts;
    std::string counts;
};
std::vector<EntryColumns> ColumnNames(const std::vector<ListEntry>& entries);

// 2026-12-22T05:30:00.123Z
std::string IsoUtcText(std::chrono::system_clock::time_point t);

// The block's arrays as the acquisition window holds them: channel index fastest.
struct BlockView {
    std::int32_t channels = 0;
    std::int32_t samples = 0;  // per channel
    const double* volts = nullptr;
    const std::int32_t* counts = nullptr;
};

}  // namespace DataExport
