#pragma once
// When a block's conversions happen and how it ends: pacing, the external trigger, and the
// transfer from the board's FIFO to host memory, which overflows when the transfer cannot keep
// up. All times are board time in nanoseconds.

#include <cstdint>

namespace TrxSim {

// The transfer that empties the FIFO, by transfer mode code (1 polled, 2 DMA, 3 interrupt).
std::int64_t TransferCapacity(int mode);  // samples per second; 0 for an unknown mode

// Conversions per second over all entries, and whether that exceeds the converter.
double AggregateRate(std::int64_t entries, std::int64_t scanPeriodTics);
bool ExceedsConverter(std::int64_t entries, std::int64_t scanPeriodTics);

// Time from `armedAtNs` to the external trigger's next edge: rising (polarity 0) or falling
// (polarity 1). The edge must come after the arming; one at the same instant is missed.
std::int64_t TriggerDelayNs(std::int64_t armedAtNs, int polarity);

// How fast the board's time base runs against its nominal 10 MHz: 1 + ppm / 10^6.
double TimeBaseRatio(double timeBasePpm);

struct BlockPlan {
    std::int64_t entries = 1;
    std::int64_t scans = 1;
    std::int64_t scanPeriodTics = 1;
    double timeBaseRatio = 1.0;  // the tics' clock against its nominal rate (1 when paced outside)
    std::int64_t transferCapacity = 0;  // samples per second
    bool transferStalls = false;        // an injected fault: the host stops taking data
};

struct BlockTiming {
    std::int64_t acquireNs = 0;  // first conversion to the end of the last scan period
    std::int64_t endNs = 0;      // first conversion to the buffer's filling or the data loss
    bool overrun = false;
};

BlockTiming PlanBlock(const BlockPlan& plan);

}  // namespace TrxSim
