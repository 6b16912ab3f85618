/*
 * Turns the held variant into a double, a narrower integer or text. Both integer conversions
 * refuse a string, widen through AsDouble and leave rounding and range checks to NarrowDouble. A
 * type that does not fit the question gives nothing, 0 or an empty string instead of an exception.
 */
#include "component/Value.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace VnsrLib {

namespace {
// AsString returns a reference, so its empty result has to outlive the call.
const std::string kEmpty;

template <typename T>
std::optional<T> NarrowDouble(double d) {
    if (!std::isfinite(d)) {
        return std::nullopt;
    }
    const double r = std::nearbyint(d);  // default rounding mode: half to even
    // Tested after rounding, which can cross the limit: for int16, 32767.4 becomes 32767 and fits,
    // 32767.5 becomes 32768 and does not. Both limits are exact as doubles for the two types used
    // here.
    if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
        r > static_cast<double>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(r);
}

template <typename F>
std::string FloatText(F f) {
    char buf[64];
    // Gives the shortest digits that read back to the same F, so a float 0.1 prints as 0.1 and not
    // as its longer double expansion. No terminator is written, hence res.ptr.
    auto res = std::to_chars(buf, buf + sizeof buf, f);
    return std::string(buf, res.ptr);
}
}  // namespace

double Value::AsDouble() const {
    // Type() is the variant's index, so ValueType and the variant's alternatives must keep the
    // same order, or std::get throws.
    switch (Type()) {
        case ValueType::Int16:
            return std::get<std::int16_t>(v_);
        case ValueType::Int32:
            return std::get<std::int32_t>(v_);
        case ValueType::Single:
            return std::get<float>(v_);
        case ValueType::Double:
            return std::get<double>(v_);
        case ValueType::String:
            break;
    }
    return 0.0;
}

const std::string& Value::AsString() const {
    if (const auto* s = std::get_if<std::string>(&v_)) {
        return *s;
    }
    return kEmpty;
}

std::optional<std::int32_t> Value::ToInt32() const {
    if (IsString()) {
        return std::nullopt;
    }
    return NarrowDouble<std::int32_t>(AsDouble());
}

std::optional<std::int16_t> Value::ToInt16() const {
    if (IsString()) {
        return std::nullopt;
    }
    return NarrowDouble<std::int16_t>(AsDouble());
}

const char* TypeTag(ValueType t) {
    switch (t) {
        case ValueType::Int16:
            return "i16";
        case ValueType::Int32:
            return "i32";
        case ValueType::Single:
            return "sng";
        case ValueType::Double:
            return "dbl";
        case ValueType::String:
            return "str";
    }
    return "?";
}

std::string Value::ToString() const {
    std::string out = TypeTag(Type());
    out += ' ';
    switch (Type()) {
        case ValueType::Int16:
            out += std::to_string(std::get<std::int16_t>(v_));
            break;
        case ValueType::Int32:
            out += std::to_string(std::get<std::int32_t>(v_));
            break;
        case ValueType::Single:
            out += FloatText(std::get<float>(v_));
            break;
        case ValueType::Double:
            out += FloatText(std::get<double>(v_));
            break;
        case ValueType::String:
            out += '"' + std::get<std::string>(v_) + '"';
            break;
    }
    return out;
}

}  // namespace VnsrLib
