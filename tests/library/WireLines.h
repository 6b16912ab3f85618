/*
 * Spells the log text that tests expect from a recording control. Each line is a control prefix, a
 * verb, the decimal dispatch id and then any arguments, joined by single spaces, so SrGet(5) gives
 * "SR get 5". Arguments are printed by Value::ToString, which leaves number formatting to the
 * library, and the small helpers at the top choose which Value constructor runs.
 */
#pragma once
// Expected log lines of the recording controls, spelled with the property names.

#include <cstdint>
#include <string>

#include "component/DispatchIds.h"
#include "component/Value.h"

namespace WireLines {

// The cast selects a 16-bit Value, so v must lie within -32768 to 32767 to keep its number.
inline VnsrLib::Value I16(int v) {
    return VnsrLib::Value(static_cast<std::int16_t>(v));
}
inline VnsrLib::Value I32(std::int32_t v) {
    return VnsrLib::Value(v);
}
inline VnsrLib::Value Sng(float v) {
    return VnsrLib::Value(v);
}
inline VnsrLib::Value Dbl(double v) {
    return VnsrLib::Value(v);
}
inline VnsrLib::Value Str(const char* v) {
    return VnsrLib::Value(v);
}

inline std::string SrSet(VnsrLib::DispatchId id, const VnsrLib::Value& v) {
    return "SR set " + std::to_string(id) + ' ' + v.ToString();
}
inline std::string SrGet(VnsrLib::DispatchId id) {
    return "SR get " + std::to_string(id);
}
inline std::string SrRefresh() {
    return "SR call " + std::to_string(VnsrLib::SrId::Refresh);
}
inline std::string SrGainToCode(float gain) {
    return "SR call " + std::to_string(VnsrLib::SrId::GainToCode) + ' ' + Sng(gain).ToString();
}
// The base goes before the seconds, as a 16-bit argument; swapping the two changes the expected
// line.
inline std::string SrSecondsToTics(float seconds) {
    return "SR call " + std::to_string(VnsrLib::SrId::SecondsToTics) + ' ' +
           I16(VnsrLib::TicsBase).ToString() + ' ' + Sng(seconds).ToString();
}
inline std::string SrChannelEntry(int index, int channel) {
    return "SR index " + std::to_string(VnsrLib::SrId::ChannelListEntry) + ' ' +
           I16(index).ToString() + ' ' + I16(channel).ToString();
}
inline std::string SrGainCodeEntry(int index, int word) {
    return "SR index " + std::to_string(VnsrLib::SrId::GainCodeListEntry) + ' ' +
           I16(index).ToString() + ' ' + I16(word).ToString();
}
inline std::string LddSet(VnsrLib::DispatchId id, const VnsrLib::Value& v) {
    return "LDD set " + std::to_string(id) + ' ' + v.ToString();
}
inline std::string LddGet(VnsrLib::DispatchId id) {
    return "LDD get " + std::to_string(id);
}

}  // namespace WireLines
