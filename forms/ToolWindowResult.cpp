#include "forms/ToolWindowResult.h"

#include <string>

#include "library/DeviceAccess.h"

namespace Forms {

void ShowRefusal(VnsrLib::VantrelSR& serviceRequest, VnsrLib::HostServices& host) {
    std::string text;
    const std::int16_t code = VantrelLibrary::GetResult(serviceRequest, text);
    if (code == 0) {
        return;
    }
    // A board that gives no text still must not look as if it had accepted the request.
    if (text.empty()) {
        text = "The board refused the request (result code " + std::to_string(code) + ").";
    }
    host.ShowMessage(text);
}

}  // namespace Forms
