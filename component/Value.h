#pragma once
// A value crossing the driver boundary, carried in exactly the type the wire format gives.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace VnsrLib {

enum class ValueType { Int16, Int32, Single, Double, String };

class Value {
  public:
    Value() : v_(std::int16_t{0}) {}
    Value(std::int16_t v) : v_(v) {}
    Value(std::int32_t v) : v_(v) {}
    Value(float v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}

    ValueType Type() const { return static_cast<ValueType>(v_.index()); }
    bool IsString() const { return Type() == ValueType::String; }
    bool IsNumber() const { return !IsString(); }

    // The number as a double: exact for every numeric type; 0 for a string.
    double AsDouble() const;
    // The text of a string value; "" for a number.
    const std::string& AsString() const;

    // Narrowing as the driver's automation layer does it: a fraction rounds half to even;
    // nothing when the value is a string, not finite, or outside the target type.
    std::optional<std::int32_t> ToInt32() const;
    std::optional<std::int16_t> ToInt16() const;

    bool operator==(const Value& other) const = default;

    // Type tag and value as text, for logs and test tables: "i16 5", "i32 -1", "sng 0.5",
    // "dbl 49152", "str \"TRX5520\"".
    std::string ToString() const;

    const std::variant<std::int16_t, std::int32_t, float, double, std::string>& Raw() const {
        return v_;
    }

  private:
    std::variant<std::int16_t, std::int32_t, float, double, std::string> v_;
};

const char* TypeTag(ValueType t);

}  // namespace VnsrLib
