/*
 * Turns a zoom, pan, drag or pixel rectangle on one axis into the next span to show. Each
 * operation works out an unconstrained span, directly or through AxisMap, and hands it to Clamped,
 * which enforces the limits. Nothing is kept between calls.
 */
#include "viewer/ViewRange.h"

#include <algorithm>
#include <cmath>

namespace TraceViewer {

Span Clamped(Span s, const SpanLimits& l) {
    const Span& lim = l.limits;
    // The width is tested too, because subtracting two finite ends can still overflow.
    if (!std::isfinite(s.low) || !std::isfinite(s.high) || !std::isfinite(s.Width())) {
        return lim;
    }
    if (s.high < s.low) {
        std::swap(s.low, s.high);
    }
    const double limitWidth = lim.Width();
    const double minWidth = std::min(l.minWidth, limitWidth);
    if (s.Width() < minWidth) {
        const double mid = s.Middle();
        s = {mid - minWidth / 2.0, mid + minWidth / 2.0};
    }
    if (s.Width() >= limitWidth) {
        return lim;
    }
    // The span is narrower than the limits by now, so sliding it to one end cannot push it past
    // the other. With limits 0 to 10, -2 to 3 becomes 0 to 5.
    if (s.low < lim.low) {
        s = {lim.low, lim.low + s.Width()};
    } else if (s.high > lim.high) {
        s = {lim.high - s.Width(), lim.high};
    }
    return s;
}

Span ZoomedAbout(Span s, double factor, double anchor, const SpanLimits& l) {
    // Written as a negation so that a NaN factor is caught as well.
    if (!(factor > 0.0) || !std::isfinite(factor)) {
        return Clamped(s, l);
    }
    if (!std::isfinite(anchor)) {
        anchor = s.Middle();
    }
    // Zooming 0 to 10 by 2 about 4 gives 2 to 7, with 4 still 40% of the way along.
    return Clamped({anchor - (anchor - s.low) / factor, anchor + (s.high - anchor) / factor}, l);
}

Span PannedBy(Span s, double fraction, const SpanLimits& l) {
    const double d = s.Width() * fraction;
    return Clamped({s.low + d, s.high + d}, l);
}

double AxisMap::ToPixel(double v) const {
    const double f = (v - span.low) / span.Width();
    return (upward ? 1.0 - f : f) * pixels;
}

double AxisMap::FromPixel(double p) const {
    const double f = p / pixels;
    return span.low + (upward ? 1.0 - f : f) * span.Width();
}

Span Dragged(Span s, double from, double to, double pixels, bool upward, const SpanLimits& l) {
    const AxisMap map{s, pixels, upward};
    const double d = map.FromPixel(from) - map.FromPixel(to);
    return Clamped({s.low + d, s.high + d}, l);
}

Span BetweenPixels(Span s, double p0, double p1, double pixels, bool upward, const SpanLimits& l) {
    const AxisMap map{s, pixels, upward};
    const double a = map.FromPixel(p0);
    const double b = map.FromPixel(p1);
    return Clamped({std::min(a, b), std::max(a, b)}, l);
}

}  // namespace TraceViewer
