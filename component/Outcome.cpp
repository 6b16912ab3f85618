/*
 * Builds the pieces of a result's text: FillOutcome puts arguments into a template, while
 * DecimalText and SubsystemName supply numbers and names in the form such texts use.
 */
#include "component/Outcome.h"

#include <charconv>
#include <cmath>

#include "component/DispatchIds.h"

namespace VnsrLib {

Outcome FillOutcome(std::int32_t code, std::string_view text,
                    std::initializer_list<std::string> args) {
    Outcome o{code, {}};
    auto arg = args.begin();
    std::string_view rest = text;
    for (auto at = rest.find("{}"); at != std::string_view::npos; at = rest.find("{}")) {
        // Arguments go straight to the output and only the template is searched, so a "{}" inside
        // an argument stays as it is. Arguments left over are dropped.
        o.text.append(rest.substr(0, at));
        if (arg != args.end()) {
            o.text.append(*arg++);
        }
        rest.remove_prefix(at + 2);
    }
    o.text.append(rest);
    return o;
}

std::string DecimalText(double value, int decimals) {
    if (!std::isfinite(value)) {
        return value != value ? "NaN" : (value < 0 ? "-infinity" : "infinity");
    }
    char buf[512];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string text(buf, res.ptr);
    // Without a decimal point the zeros are significant: "100" must not shrink to "1", whereas
    // "2.50" becomes "2.5" and "2.00" becomes "2".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') {
            text.pop_back();
        }
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    // A small negative can round to this: -0.001 with two decimals gives "-0.00", trimmed to "-0".
    return text == "-0" ? "0" : text;
}

const char* SubsystemName(std::int32_t subsystem) {
    namespace Sub = VnsrLib::SubsystemCode;
    switch (subsystem) {
        case Sub::Device:
            return "device";
        case Sub::AnalogInput:
            return "analog input";
        case Sub::AnalogOutput:
            return "analog output";
        case Sub::DigitalInput:
            return "digital input";
        case Sub::DigitalOutput:
            return "digital output";
        case Sub::CounterTimer:
            return "counter/timer";
        default:
            return "";
    }
}

}  // namespace VnsrLib
