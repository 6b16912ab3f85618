#pragma once
// What the scope routines draw on: a picture with a user scale, a current point and a fore
// colour. PictureBox is the real one; tests record the calls.

#include <cstdint>
#include <span>

#include "gui/VoltsView.h"

namespace VantrelGUIInterface {

// Traces that share one time axis: channel c is the point (times[0], volts[c][0]) followed by
// lines to (times[j], volts[c][j]) for every further j, each value rounded to single.
struct TraceBlock {
    std::int16_t channelCount = 0;
    std::span<const float> times;
    VoltsView volts;
    // Set when the times are known never to decrease (and to be numbers), so that a surface
    // need not check them; false says nothing.
    bool timesAscending = false;

    // What is drawn: no channel or point that `volts` does not hold.
    std::int16_t Channels() const {
        return volts.data == nullptr || channelCount < 0 ? std::int16_t{0}
               : channelCount < volts.channels           ? channelCount
                                               : static_cast<std::int16_t>(volts.channels);
    }
    std::int32_t Points() const {
        const auto points = static_cast<std::int64_t>(times.size());
        return volts.data == nullptr    ? 0
               : points < volts.samples ? static_cast<std::int32_t>(points)
                                        : volts.samples;
    }
};

class ScopeSurface {
  public:
    virtual ~ScopeSurface() = default;

    virtual float ScaleLeft() const = 0;
    virtual float ScaleTop() const = 0;
    virtual float ScaleWidth() const = 0;
    virtual float ScaleHeight() const = 0;
    virtual void SetScaleLeft(float v) = 0;
    virtual void SetScaleTop(float v) = 0;
    virtual void SetScaleWidth(float v) = 0;
    virtual void SetScaleHeight(float v) = 0;

    // Fills the drawing area with the back colour.
    virtual void Clear() = 0;
    // Draws the point in the fore colour; it becomes the current point.
    virtual void PSet(float x, float y) = 0;
    // Draws a line in the fore colour from the current point; its end becomes the current point.
    virtual void LineTo(float x, float y) = 0;

    // Channel after channel: PSet on the first point, LineTo on each next one.
    // A surface may override it to draw the same picture in fewer steps.
    virtual void DrawTraces(const TraceBlock& block);
};

}  // namespace VantrelGUIInterface
