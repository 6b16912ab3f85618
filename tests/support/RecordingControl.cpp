/*
 * Calls on the two doubles pass through the same steps: a line goes to the shared CallLog, then a
 * ReadScript supplies any return value. Property writes are also kept per id, which lets a read
 * without a scripted answer return what was last written. Method results have a script of their
 * own, and indexed list writes leave nothing but their log line. Since both doubles can share one
 * log, its lines give the order of calls across them.
 */
#include "tests/support/RecordingControl.h"

#include <variant>

namespace TestSupport {

using VnsrLib::DispatchId;
using VnsrLib::Value;

namespace {
std::string Line(const char* control, const char* kind, DispatchId id) {
    return std::string(control) + ' ' + kind + ' ' + std::to_string(id);
}
}  // namespace

// Replaces the whole queue of that id, unused answers included. An empty list brings back the
// fallback to the written value.
void ReadScript::Answer(DispatchId id, std::vector<Value> values) {
    answers_[id] = std::deque<Value>(values.begin(), values.end());
}

Value ReadScript::Next(DispatchId id, const std::map<DispatchId, Value>& written) {
    auto it = answers_.find(id);
    if (it != answers_.end() && !it->second.empty()) {
        Value v = it->second.front();
        // Answers {1, 2} are read as 1, 2, 2 and so on, so code that polls a property does not run
        // out of answers.
        if (it->second.size() > 1) {
            it->second.pop_front();
        }
        return v;
    }
    // Reached only without a scripted answer: a script for an id hides later writes to it.
    auto w = written.find(id);
    if (w != written.end()) {
        return w->second;
    }
    return Value{};
}

void RecordingSR::SetProperty(DispatchId id, const Value& value) {
    log_.Add(Line("SR", "set", id) + ' ' + value.ToString());
    written_[id] = value;
}

Value RecordingSR::GetProperty(DispatchId id) {
    log_.Add(Line("SR", "get", id));
    return reads_.Next(id, written_);
}

void RecordingSR::Refresh() {
    log_.Add(Line("SR", "call", VnsrLib::SrId::Refresh));
    // The line is logged first, so calls made by the callback appear after it in the log.
    if (onRefresh) {
        onRefresh();
    }
}

Value RecordingSR::GainToCode(float& gain) {
    log_.Add(Line("SR", "call", VnsrLib::SrId::GainToCode) + ' ' + Value(gain).ToString());
    // The empty map leaves out the fallback to written properties, so an unscripted call returns
    // the default value.
    return results_.Next(VnsrLib::SrId::GainToCode, {});
}

Value RecordingSR::SecondsToTics(std::int16_t base, float seconds) {
    log_.Add(Line("SR", "call", VnsrLib::SrId::SecondsToTics) + ' ' + Value(base).ToString() + ' ' +
             Value(seconds).ToString());
    return results_.Next(VnsrLib::SrId::SecondsToTics, {});
}

Value RecordingSR::BufferToArray(std::int16_t& bufferIndex, std::int32_t arg2, std::int32_t& count,
                                 VnsrLib::BufferArray destination, std::int32_t kind, float arg6,
                                 float arg7) {
    // The destination is logged by element type and length, not by its contents.
    std::string arr = std::visit(
        [](auto span) {
            using T = typename decltype(span)::element_type;
            const char* tag = std::is_same_v<T, double> ? "dbl" : "i32";
            return std::string("arr ") + tag + '[' + std::to_string(span.size()) + ']';
        },
        destination);
    log_.Add(Line("SR", "call", VnsrLib::SrId::BufferToArray) + ' ' +
             Value(bufferIndex).ToString() + ' ' + Value(arg2).ToString() + ' ' +
             Value(count).ToString() + ' ' + arr + ' ' + Value(kind).ToString() + ' ' +
             Value(arg6).ToString() + ' ' + Value(arg7).ToString());
    // The callback can fill the destination, but the index and count stay as the caller passed
    // them.
    if (onBufferToArray) {
        onBufferToArray(kind, destination);
    }
    return results_.Next(VnsrLib::SrId::BufferToArray, {});
}

void RecordingSR::SetChannelListEntry(std::int16_t& index, std::int16_t& channel) {
    log_.Add(Line("SR", "index", VnsrLib::SrId::ChannelListEntry) + ' ' + Value(index).ToString() +
             ' ' + Value(channel).ToString());
}

void RecordingSR::SetGainCodeListEntry(std::int16_t& index, std::int16_t gainCodeWord) {
    log_.Add(Line("SR", "index", VnsrLib::SrId::GainCodeListEntry) + ' ' + Value(index).ToString() +
             ' ' + Value(gainCodeWord).ToString());
}

// Unlike GetProperty, this adds no log line and ignores the script, so a test can look without
// disturbing either.
Value RecordingSR::Written(DispatchId id) const {
    auto it = written_.find(id);
    return it == written_.end() ? Value{} : it->second;
}

void RecordingLDD::SetProperty(DispatchId id, const Value& value) {
    log_.Add(Line("LDD", "set", id) + ' ' + value.ToString());
    written_[id] = value;
}

Value RecordingLDD::GetProperty(DispatchId id) {
    log_.Add(Line("LDD", "get", id));
    // The script and written values belong to this control alone, so an id also used by the SR
    // double does not clash.
    return reads_.Next(id, written_);
}

}  // namespace TestSupport
