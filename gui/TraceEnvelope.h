#pragma once
// The lines that light the same pixels as drawing every segment of a block of traces with a
// 1-pixel aliased pen: a run of samples in one pixel column lights that column from its lowest
// to its highest row (consecutive segments share their ends), and only the segments that cross
// from one column to the next are drawn as they are. So a trace costs about one vertical line
// and one joining line per column, however many samples fall into each.

#include <QPoint>
#include <functional>

#include "gui/PixelMap.h"
#include "gui/ScopeSurface.h"

namespace VantrelGUIInterface {

using LineSink = std::function<void(QPoint from, QPoint to)>;

// Not-a-number samples are left out of their column's span and join nothing.
void TraceEnvelope(const TraceBlock& block, const PixelMap& map, const LineSink& sink);

}  // namespace VantrelGUIInterface
