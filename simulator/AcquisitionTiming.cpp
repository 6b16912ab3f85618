#include "simulator/AcquisitionTiming.h"

#include <algorithm>
#include <cmath>

#include "component/DispatchIds.h"
#include "simulator/BoardModel.h"

namespace TrxSim {

namespace {
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int64_t SecondsToNs(double seconds) {
    return std::llround(seconds * 1e9);
}
}  // namespace

std::int64_t TransferCapacity(int mode) {
    switch (mode) {
        case VnsrLib::ModeCode::Dma:
            return Board::ConverterLimit;
        case VnsrLib::ModeCode::Interrupt:
            return Board::InterruptCapacity;
        case VnsrLib::ModeCode::Polled:
            return Board::PolledCapacity;
        default:
            return 0;
    }
}

double AggregateRate(std::int64_t entries, std::int64_t scanPeriodTics) {
    return static_cast<double>(entries) * static_cast<double>(Board::TimeBaseHz) /
           static_cast<double>(scanPeriodTics);
}

bool ExceedsConverter(std::int64_t entries, std::int64_t scanPeriodTics) {
    // entries * 10^7 / tics > 10^6, in integers so that the limit itself passes exactly.
    return entries * (Board::TimeBaseHz / Board::ConverterLimit) > scanPeriodTics;
}

std::int64_t TriggerDelayNs(std::int64_t armedAtNs, int polarity) {
    const std::int64_t edge = polarity == 0 ? 0 : Board::TriggerPulseNs;
    const std::int64_t k = FloorDiv(armedAtNs - edge, Board::TriggerPeriodNs) + 1;
    return k * Board::TriggerPeriodNs + edge - armedAtNs;
}

double TimeBaseRatio(double timeBasePpm) {
    return 1.0 + timeBasePpm * 1e-6;
}

BlockTiming PlanBlock(const BlockPlan& plan) {
    BlockTiming t;
    const std::int64_t nominalNs = plan.scans * plan.scanPeriodTics * Board::NanosecondsPerTic;
    // A fast time base counts its tics off sooner.
    t.acquireNs = plan.timeBaseRatio == 1.0
                      ? nominalNs
                      : SecondsToNs(static_cast<double>(nominalNs) * 1e-9 / plan.timeBaseRatio);
    t.endNs = t.acquireNs;
    const double samples = static_cast<double>(plan.entries * plan.scans);
    const double rate = AggregateRate(plan.entries, plan.scanPeriodTics) * plan.timeBaseRatio;
    const double fifo = static_cast<double>(Board::FifoSamples);

    if (plan.transferStalls) {
        // Nothing leaves the FIFO; it fills after 1024 conversions, or the block ends first
        // with its data stuck on the board.
        t.overrun = true;
        t.endNs = std::min(t.acquireNs, SecondsToNs(fifo / rate));
        return t;
    }
    const double capacity = static_cast<double>(plan.transferCapacity);
    if (rate <= capacity) {
        return t;
    }
    // The FIFO fills at the difference of the two rates; if the block ends before it is full
    // the transfer drains it afterwards.
    const double fillSeconds = fifo / (rate - capacity);
    if (fillSeconds * 1e9 < static_cast<double>(t.acquireNs)) {
        t.overrun = true;
        t.endNs = SecondsToNs(fillSeconds);
    } else {
        t.endNs = std::max(t.acquireNs, SecondsToNs(samples / capacity));
    }
    return t;
}

}  // namespace TrxSim
