#include "component/Outcome.h"

#include "component/DispatchIds.h"

namespace VnsrLib {

Outcome FillOutcome(std::int32_t code, std::string_view text,
                    std::initializer_list<std::string> args) {
    Outcome o{code, {}};
    auto arg = args.begin();
    std::string_view rest = text;
    for (auto at = rest.find("{}"); at != std::string_view::npos; at = rest.find("{}")) {
        o.text.append(rest.substr(0, at));
        if (arg != args.end()) {
            o.text.append(*arg++);
        }
        rest.remove_prefix(at + 2);
    }
    o.text.append(rest);
    return o;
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
