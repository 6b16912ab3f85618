#pragma once
// Whether the window system the program would start on is there, asked before the
// QApplication exists: Qt aborts the program when no platform plugin starts. The platform is
// read the way Qt reads it (-platform, then QT_QPA_PLATFORM, then the default: wayland in a
// Wayland session, else xcb), and each candidate is checked for its plugin and its display.

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace App {

struct WindowSystemFacts {
    std::vector<std::string> arguments;                          // as main() gets them
    std::function<std::optional<std::string>(const char*)> env;  // an environment variable
    std::vector<std::string> pluginsFolders;  // where Qt looks for plugins, its own folder first
    std::function<bool(const std::string&)> exists;  // whether a path exists
};

// One line (ending in a newline) saying what is missing and what to do; nothing when the
// window system looks usable.
std::optional<std::string> WindowSystemProblem(const WindowSystemFacts& facts);

// The line for a window system that failed to start after all, with Qt's own reason.
std::string WindowSystemFailedText(const std::string& qtReason);

}  // namespace App
