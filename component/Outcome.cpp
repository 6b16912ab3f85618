#include "component/Outcome.h"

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

}  // namespace VnsrLib
