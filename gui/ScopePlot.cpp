#include "gui/ScopePlot.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <span>

#include "gui/PixelMap.h"

namespace VantrelGUIInterface {

void SetupScopeScale(ScopeSurface& picture, float xSpan, float yRange, std::int16_t flag,
                     std::int16_t bottomOffset) {
    const UserScale scale{0.0f, flag != 0 ? yRange : yRange / 2.0f, xSpan,
                          flag != 0 ? -(static_cast<float>(bottomOffset) + yRange) : -yRange};
    // Set one by one, a partly new scale would already be valid and drawn with.
    if (!scale.IsValid()) {
        return;
    }
    picture.SetScaleTop(scale.top);
    picture.SetScaleLeft(scale.left);
    picture.SetScaleHeight(scale.height);
    picture.SetScaleWidth(scale.width);
}

namespace {
// Without a frequency no time passes that the scale could show: the first sample stands alone
// (an infinite step ends every trace after it).
float StepOf(float frequency) {
    return frequency != 0.0f ? 1.0f / frequency : std::numeric_limits<float>::infinity();
}
}  // namespace

std::int32_t PlottedTimes(float frequency, float xLimit, std::span<float> times) {
    if (times.empty()) {
        return 0;
    }
    const float dt = StepOf(frequency);
    times[0] = 0.0f;
    float t = 0.0f;
    std::size_t drawn = 1;
    for (; drawn < times.size(); ++drawn) {
        t += dt;
        if (t > xLimit) {
            break;
        }
        times[drawn] = t;
    }
    return static_cast<std::int32_t>(drawn);
}

void PlotTraces(ScopeSurface& picture, std::int16_t channelCount, std::int32_t samples,
                float frequency, const VoltsView& volts) {
    const float dt = StepOf(frequency);
    const float xLimit = picture.ScaleWidth();
    picture.Clear();

    const auto channels = static_cast<std::int16_t>(
        std::clamp<std::int32_t>(std::min<std::int32_t>(channelCount, volts.channels), 0,
                                 std::numeric_limits<std::int16_t>::max()));
    const std::int32_t count = std::min(samples, volts.samples);
    if (channels <= 0 || count < 1 || volts.data == nullptr) {
        return;
    }
    // Every channel runs over the same times, so they are summed once, exactly as each trace
    // would sum them.
    const auto times = std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(count));
    const std::int32_t drawn = PlottedTimes(
        frequency, xLimit, std::span<float>(times.get(), static_cast<std::size_t>(count)));
    // From 0 by a step that is not negative, the sum never decreases.
    picture.DrawTraces(
        TraceBlock{channels, std::span<const float>(times.get(), static_cast<std::size_t>(drawn)),
                   volts, dt >= 0.0f});
}

}  // namespace VantrelGUIInterface
