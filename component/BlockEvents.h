#pragma once
// The parts of a buffered request that every board so far reads alike: the block starts on
// command or on the external digital trigger (polarity 0 rising, 1 falling), ends when its one
// buffer is full, and holds a whole number of samples. The refusals' codes and texts are each
// board's own: its Result names them.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "component/DispatchIds.h"
#include "component/Outcome.h"
#include "component/RequestTable.h"

namespace VnsrLib {

struct BlockStart {
    bool triggered = false;
    int triggerPolarity = 0;
};

// The start, stop and buffer count events; the refusal is TriggerPolarityUnknown,
// StartEventNotAvailable, StopEventNotAvailable or BufferCountNotOne of the board's Result.
template <class Result>
std::optional<Outcome> CheckBlockEvents(const RequestCopy& r, BlockStart& start) {
    if (r.startEvent == StartEvent::DigitalTrigger) {
        if (r.triggerPolarity != 0 && r.triggerPolarity != 1) {
            return MakeOutcome(Result::TriggerPolarityUnknown, {std::to_string(r.triggerPolarity)});
        }
        start = {true, r.triggerPolarity};
    } else if (r.startEvent == StartEvent::OnCommand) {
        start = {};
    } else {
        return MakeOutcome(Result::StartEventNotAvailable, {std::to_string(r.startEvent)});
    }
    if (r.stopEvent != StopEvent::BufferedInput) {
        return MakeOutcome(Result::StopEventNotAvailable, {std::to_string(r.stopEvent)});
    }
    if (r.bufferCount != 1) {
        return MakeOutcome(Result::BufferCountNotOne, {std::to_string(r.bufferCount)});
    }
    return std::nullopt;
}

// BufferSamples as a whole number of samples from 1 to `most`; nothing for any other value.
inline std::optional<std::int64_t> WholeSamples(double samples, std::int64_t most) {
    if (!(samples >= 1.0) || samples > static_cast<double>(most) ||
        samples != std::floor(samples)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(samples);
}

}  // namespace VnsrLib
