#include "viewer/EnvelopeIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TraceViewer {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Below this many samples a run is walked, not looked up.
constexpr std::int64_t kWalk = 2 * EnvelopeIndex::kBucket;

void Merge(double v, double& low, double& high) {
    low = v < low ? v : low;  // not-a-number compares false and is left out
    high = v > high ? v : high;
}
}  // namespace

void EnvelopeIndex::Clear() {
    channels_ = 0;
    samples_ = 0;
    low_.clear();
    high_.clear();
}

void EnvelopeIndex::Build(const VantrelLibrary::VoltsArray& volts) {
    channels_ = volts.Channels();
    samples_ = volts.Samples();
    const auto channels = static_cast<std::size_t>(channels_);
    const auto buckets = static_cast<std::size_t>((samples_ + kBucket - 1) / kBucket);
    low_.assign(buckets * channels, std::numeric_limits<double>::infinity());
    high_.assign(buckets * channels, -std::numeric_limits<double>::infinity());
    const double* scan = volts.Data().data();
    // One pass in storage order: every scan's values go to their bucket's running extremes.
    for (std::size_t k = 0; k < buckets; ++k) {
        double* lo = low_.data() + k * channels;
        double* hi = high_.data() + k * channels;
        const std::int64_t end =
            std::min<std::int64_t>(samples_, (static_cast<std::int64_t>(k) + 1) * kBucket);
        for (std::int64_t s = static_cast<std::int64_t>(k) * kBucket; s < end;
             ++s, scan += channels) {
            for (std::size_t c = 0; c < channels; ++c) {
                Merge(scan[c], lo[c], hi[c]);
            }
        }
    }
}

void EnvelopeIndex::Extremes(const VantrelLibrary::VoltsArray& volts, std::int64_t a,
                             std::int64_t b, double* low, double* high) const {
    const auto channels = static_cast<std::size_t>(volts.Channels());
    std::fill(low, low + channels, std::numeric_limits<double>::infinity());
    std::fill(high, high + channels, -std::numeric_limits<double>::infinity());
    const double* data = volts.Data().data();
    const auto walk = [&](std::int64_t from, std::int64_t to) {
        const double* scan = data + static_cast<std::size_t>(from) * channels;
        for (std::int64_t s = from; s < to; ++s, scan += channels) {
            for (std::size_t c = 0; c < channels; ++c) {
                Merge(scan[c], low[c], high[c]);
            }
        }
    };
    if (b - a < kWalk || !Built() || volts.Samples() != samples_ || volts.Channels() != channels_) {
        walk(a, b);
    } else {
        const std::int64_t firstBucket = (a + kBucket - 1) / kBucket;
        const std::int64_t lastBucket = b / kBucket;  // past the last whole one
        walk(a, firstBucket * kBucket);
        for (std::int64_t k = firstBucket; k < lastBucket; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * channels;
            for (std::size_t c = 0; c < channels; ++c) {
                low[c] = low_[at + c] < low[c] ? low_[at + c] : low[c];
                high[c] = high_[at + c] > high[c] ? high_[at + c] : high[c];
            }
        }
        walk(lastBucket * kBucket, b);
    }
    for (std::size_t c = 0; c < channels; ++c) {
        if (low[c] > high[c]) {
            low[c] = high[c] = kNaN;
        }
    }
}

ColumnPoints PointsForColumns(const VantrelLibrary::VoltsArray& volts, const EnvelopeIndex& index,
                              std::int64_t first, std::int64_t end,
                              const std::function<float(std::int64_t)>& time,
                              const VantrelGUIInterface::PixelMap& map) {
    ColumnPoints points;
    if (end <= first) {
        return points;
    }
    // The runs of samples in one column, found by galloping and bisection along the times.
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    std::int64_t begin = first;
    while (begin < end) {
        const int column = map.Column(time(begin));
        std::int64_t inside = begin;
        std::int64_t outside = end;
        for (std::int64_t step = 1; inside + step < end; step *= 2) {
            if (map.Column(time(inside + step)) != column) {
                outside = inside + step;
                break;
            }
            inside += step;
        }
        while (outside - inside > 1) {
            const std::int64_t mid = inside + (outside - inside) / 2;
            (map.Column(time(mid)) == column ? inside : outside) = mid;
        }
        runs.emplace_back(begin, outside);
        begin = outside;
    }
    points.columns = static_cast<std::int64_t>(runs.size());
    for (const auto& [a, b] : runs) {
        if (b - a <= 3) {
            for (std::int64_t s = a; s < b; ++s) {
                points.times.push_back(time(s));
            }
        } else {
            // The lowest and highest stand at the column's first time: inside it, in order.
            const float t = time(a);
            points.times.insert(points.times.end(), {t, t, t, time(b - 1)});
        }
    }
    const std::size_t n = points.times.size();
    const auto channels = static_cast<std::size_t>(volts.Channels());
    points.values.resize(n * channels);
    std::vector<double> low(channels);
    std::vector<double> high(channels);
    const double* data = volts.Data().data();
    // Column by column, every entry at once, so each scan is read once.
    std::size_t j = 0;
    for (const auto& [a, b] : runs) {
        if (b - a <= 3) {
            for (std::int64_t s = a; s < b; ++s, ++j) {
                const double* scan = data + static_cast<std::size_t>(s) * channels;
                for (std::size_t c = 0; c < channels; ++c) {
                    points.values[c * n + j] = scan[c];
                }
            }
            continue;
        }
        index.Extremes(volts, a, b, low.data(), high.data());
        const double* firstScan = data + static_cast<std::size_t>(a) * channels;
        const double* lastScan = data + static_cast<std::size_t>(b - 1) * channels;
        for (std::size_t c = 0; c < channels; ++c) {
            double* out = points.values.data() + c * n + j;
            out[0] = firstScan[c];
            out[1] = low[c];
            out[2] = high[c];
            out[3] = lastScan[c];
        }
        j += 4;
    }
    return points;
}

}  // namespace TraceViewer
