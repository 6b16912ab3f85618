#pragma once
// The pointer readout over the scope: the time and voltage under a pixel in the scope's scale,
// and for each plotted channel the sample drawn nearest that time.

#include <QPointF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "export/AcquisitionDescription.h"
#include "gui/PixelMap.h"

namespace Forms {

struct ScopePoint {
    double time = 0.0;   // seconds
    double volts = 0.0;  // V
};

// The user point at the centre of the pixel under `position` (device-independent pixels of a
// drawing area of `size`); nothing without a valid scale or outside the area.
std::optional<ScopePoint> ScopePointAt(const VantrelGUIInterface::UserScale& scale, QSize size,
                                       QPointF position);

// The index of the time in `times` (ascending) nearest `t`; the earlier one on a tie.
std::int32_t NearestIndex(const std::vector<float>& times, double t);

struct ReadoutSample {
    DataExport::ListEntry entry;
    std::int32_t sample = 0;
    float drawnAt = 0.0f;        // where the scope drew it: a running sum in single precision
    std::optional<double> time;  // sample / actual rate; nothing when the rate is not known
    bool externalClock = false;  // why the rate is not known
    bool drawnApart = false;     // drawn a pixel or more away from its time
    double volts = 0.0;
    std::int32_t counts = 0;
};

// The tooltip: the pointer's time and voltage on the first line, one line per channel after.
QString ReadoutText(const ScopePoint& point, const std::vector<ReadoutSample>& samples,
                    std::size_t channelsInAll);

// Lines beyond this many channels are summed up in one line.
inline constexpr std::size_t kReadoutChannelLines = 16;

}  // namespace Forms
