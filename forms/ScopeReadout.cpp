/*
 * Turns a pointer position over the scope into a time and a voltage, finds the sample drawn
 * nearest to a time, and words the result as a tooltip. The three functions share no state: the
 * caller takes the point from the first, looks up an index per channel with the second, and passes
 * the point and the samples it filled in to the third.
 */
#include "forms/ScopeReadout.h"

#include <algorithm>
#include <cmath>

#include "export/AcquisitionDescription.h"
#include "library/NumberText.h"

namespace Forms {

using VantrelLibrary::PlainNumberText;

namespace {
// The pointer is as exact as a pixel: four figures say where it is.
QString PointerNumber(double v) {
    return QString::number(v, 'g', 4);
}
}  // namespace

std::optional<ScopePoint> ScopePointAt(const VantrelGUIInterface::UserScale& scale, QSize size,
                                       QPointF position) {
    if (!scale.IsValid() || size.width() <= 0 || size.height() <= 0) {
        return std::nullopt;
    }
    const double column = std::floor(position.x());
    const double row = std::floor(position.y());
    // Checked after rounding down, so -0.5 becomes column -1 and is outside; a position equal to
    // the width is outside as well.
    if (column < 0 || row < 0 || column >= size.width() || row >= size.height()) {
        return std::nullopt;
    }
    // The inverse of the drawing map: a user point lies at (x - left) / width of the pixels.
    return ScopePoint{scale.left + (column + 0.5) / size.width() * scale.width,
                      scale.top + (row + 0.5) / size.height() * scale.height};
}

// An empty list also gives 0, so the caller has to check for that before using the index.
std::int32_t NearestIndex(const std::vector<float>& times, double t) {
    if (times.empty()) {
        return 0;
    }
    const auto after =
        std::lower_bound(times.begin(), times.end(), t, [](float a, double b) { return a < b; });
    if (after == times.begin()) {
        return 0;
    }
    if (after == times.end()) {
        return static_cast<std::int32_t>(times.size() - 1);
    }
    const auto before = after - 1;
    // With times 0, 1, 2 and t = 1.5 both distances are 0.5, and index 1 wins.
    const bool earlier = t - *before <= *after - t;
    return static_cast<std::int32_t>((earlier ? before : after) - times.begin());
}

QString ReadoutText(const ScopePoint& point, const std::vector<ReadoutSample>& samples,
                    std::size_t channelsInAll) {
    QString text =
        QStringLiteral("%1 s, %2 V").arg(PointerNumber(point.time), PointerNumber(point.volts));
    for (const ReadoutSample& s : samples) {
        const QString drawn = QString::fromStdString(PlainNumberText(s.drawnAt));
        QString when;
        if (!s.time) {
            when = QStringLiteral(", time not known%1 (drawn at %2 s)")
                       .arg(s.externalClock ? QStringLiteral(" on the external clock") : QString(),
                            drawn);
        } else {
            when = QStringLiteral(" at %1 s").arg(QString::fromStdString(PlainNumberText(*s.time)));
            if (s.drawnApart) {
                when += QStringLiteral(" (drawn at %1 s)").arg(drawn);
            }
        }
        text += QStringLiteral("\nch%1: sample %2%3: %4 V, %5 counts")
                    .arg(s.entry.channel)
                    .arg(s.sample)
                    .arg(when, QString::fromStdString(PlainNumberText(s.volts)))
                    .arg(s.counts);
    }
    // Compared before subtracting, since both are unsigned: 20 channels with 16 samples given add
    // "(4 more channels)".
    if (channelsInAll > samples.size()) {
        text += QStringLiteral("\n(%1 more channels)").arg(channelsInAll - samples.size());
    }
    return text;
}

}  // namespace Forms
