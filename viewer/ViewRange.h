#pragma once
// The arithmetic of zooming and panning one axis: what is shown is a span of values mapped
// onto a length of pixels. Time spans stay inside the block; volts spans stay within sane
// limits. Nothing here knows a widget.

namespace TraceViewer {

struct Span {
    double low = 0.0;
    double high = 1.0;
    double Width() const { return high - low; }
    double Middle() const { return low + (high - low) / 2.0; }
    bool operator==(const Span&) const = default;
};

// What a span may become: within `limits` (a span no wider than the limits and inside them),
// never narrower than minWidth.
struct SpanLimits {
    Span limits;
    double minWidth = 0.0;
};

// Inside the limits with at least the least width; a span wider than the limits becomes them.
// A span that is not finite becomes the limits.
Span Clamped(Span s, const SpanLimits& l);

// Zoomed by `factor` (above 1 zooms in, below 1 out) about `anchor`, which stays where it is
// on the screen; then clamped.
Span ZoomedAbout(Span s, double factor, double anchor, const SpanLimits& l);

// Moved by `fraction` of its width (positive: to higher values); then clamped.
Span PannedBy(Span s, double fraction, const SpanLimits& l);

// Moved so that the value under pixel `from` comes under pixel `to` (a drag); then clamped.
Span Dragged(Span s, double from, double to, double pixels, bool upward, const SpanLimits& l);

// Between the values under two pixels (a rectangle's edges, in either order); then clamped.
Span BetweenPixels(Span s, double p0, double p1, double pixels, bool upward, const SpanLimits& l);

// A span mapped onto `pixels`: value at pixel 0 is `low` (or `high` when the axis runs
// upward, as volts do on the screen).
struct AxisMap {
    Span span;
    double pixels = 1.0;
    bool upward = false;

    double ToPixel(double v) const;
    double FromPixel(double p) const;
};

}  // namespace TraceViewer
