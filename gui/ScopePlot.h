#pragma once
// The scope's coordinate scale and its traces: x is seconds from the start of the block, y is
// volts.

#include <cstdint>
#include <span>

#include "gui/ScopeSurface.h"
#include "gui/VoltsView.h"

namespace VantrelGUIInterface {

// x from 0 to `xSpan`. With `flag` zero, y from +yRange/2 at the top to -yRange/2 at the
// bottom; otherwise from yRange down to -bottomOffset. Sets top, left, height, width in that
// order. A span or range that gives no valid scale (zero or not finite) changes nothing: the
// picture keeps the scale it had.
void SetupScopeScale(ScopeSurface& picture, float xSpan, float yRange, std::int16_t flag,
                     std::int16_t bottomOffset);

// Clears the picture and draws each channel from x = 0, sample after sample, at the running
// single-precision sum of 1 / frequency, until that sum passes the scale width read before the
// clearing. Samples are rounded to single. Draws only what `volts` holds; a channel with no
// sample draws nothing. A zero frequency draws each channel's first point only.
// The times PlotTraces draws samples at: 0, then the running single-precision sum of
// 1 / frequency while it stays within `xLimit`. Fills the front of `times`; returns how many.
std::int32_t PlottedTimes(float frequency, float xLimit, std::span<float> times);

void PlotTraces(ScopeSurface& picture, std::int16_t channelCount, std::int32_t samples,
                float frequency, const VoltsView& volts);

}  // namespace VantrelGUIInterface
