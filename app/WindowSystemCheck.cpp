/*
 * Works out which Qt platforms would be tried and whether one of them has both its plugin file and
 * a display to talk to, and words the error line when none does. The arguments, environment and
 * file system come in through WindowSystemFacts, so nothing here asks the system directly.
 * ChoiceOf settles the requested platforms, WindowSystemProblem splits them into candidates and
 * tests each with HasPlugin and Set, and the first to pass ends the check with no message. Only
 * files and variables are looked at, no display is opened, so Qt may still fail later;
 * WindowSystemFailedText words that case.
 */
#include "app/WindowSystemCheck.h"

#include "component/MessageText.h"

namespace App {

namespace {
const char* const kWhatToDo =
    "run it in a desktop session, under xvfb-run (xvfb-run -a nulbase), or with -platform "
    "offscreen to run without a screen; nulbase --help and --version need no display";

// Keeps empty parts: "a;;b" gives "a", "" and "b", and an empty string gives one empty part, so
// the result has at least one element.
std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(sep, from);
        parts.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) {
            return parts;
        }
        from = at + 1;
    }
}

struct Choice {
    std::string platforms;  // as given, ';' between fallbacks
    // Also the flag for "nothing was asked for": an empty value selects the default candidates and
    // their own messages.
    std::string from;       // "-platform", "QT_QPA_PLATFORM" or empty for the default
    bool pluginPathGiven = false;
    bool displayOption = false;
};

// Qt's own reading: every argument that starts with a dash, "--x" taken as "-x", the value the
// next argument whatever it is.
Choice ChoiceOf(const WindowSystemFacts& facts) {
    Choice c;
    const auto& args = facts.arguments;
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (!arg.starts_with('-')) {
            continue;
        }
        if (arg.starts_with("--")) {
            arg.erase(0, 1);
        }
        // An option without a following argument is ignored. Stepping over the value keeps one
        // that starts with a dash from being read as an option, and a later -platform replaces an
        // earlier one.
        if (arg == "-platform" && i + 1 < args.size()) {
            c.platforms = args[++i];
            c.from = "-platform";
        } else if (arg == "-platformpluginpath" && i + 1 < args.size()) {
            c.pluginPathGiven = true;
            ++i;
        } else if (arg == "-display" && i + 1 < args.size()) {
            c.displayOption = true;
            ++i;
        }
    }
    // The variable counts only when no -platform was read.
    if (c.from.empty()) {
        if (const auto env = facts.env("QT_QPA_PLATFORM"); env && !env->empty()) {
            c.platforms = *env;
            c.from = "QT_QPA_PLATFORM";
        }
    }
    if (const auto path = facts.env("QT_QPA_PLATFORM_PLUGIN_PATH"); path && !path->empty()) {
        c.pluginPathGiven = true;
    }
    return c;
}

// The plugin file of a platform: libq<name>.so, except that both Wayland plugins answer to
// "wayland".
bool HasPlugin(const WindowSystemFacts& facts, const std::string& name) {
    std::vector<std::string> folders = facts.pluginsFolders;
    // QT_PLUGIN_PATH adds folders of its own, separated by colons.
    if (const auto extra = facts.env("QT_PLUGIN_PATH"); extra && !extra->empty()) {
        for (const std::string& folder : Split(*extra, ':')) {
            folders.push_back(folder);
        }
    }
    for (const std::string& base : folders) {
        const std::string folder = base + "/platforms/";
        const bool found = name == "wayland" ? facts.exists(folder + "libqwayland-egl.so") ||
                                                   facts.exists(folder + "libqwayland-generic.so")
                                             : facts.exists(folder + "libq" + name + ".so");
        if (found) {
            return true;
        }
    }
    return false;
}

// A variable set to an empty string counts as not set.
bool Set(const WindowSystemFacts& facts, const char* name) {
    const auto v = facts.env(name);
    return v && !v->empty();
}
}  // namespace

std::optional<std::string> WindowSystemProblem(const WindowSystemFacts& facts) {
    const Choice choice = ChoiceOf(facts);
    std::vector<std::string> candidates;
    if (choice.from.empty()) {
        const auto session = facts.env("XDG_SESSION_TYPE");
        if (session && *session == "wayland") {
            candidates.push_back("wayland");
        }
        // Comes after wayland, so in a Wayland session it is the fallback.
        candidates.push_back("xcb");
    } else {
        for (const std::string& part : Split(choice.platforms, ';')) {
            // "name:option,option": the plugin is the name.
            candidates.push_back(part.substr(0, part.find(':')));
        }
    }
    const bool display = Set(facts, "DISPLAY") || choice.displayOption;
    const auto runtime = facts.env("XDG_RUNTIME_DIR");
    const bool wayland = Set(facts, "WAYLAND_DISPLAY") ||
                         (runtime && !runtime->empty() && facts.exists(*runtime + "/wayland-0"));
    std::string missingPlugin;
    std::string missingDisplay;
    for (const std::string& name : candidates) {
        if (name.empty()) {
            continue;
        }
        // With a plugin path given the plugin is taken as present without looking, as that folder
        // is not among those searched.
        const bool plugin = choice.pluginPathGiven || HasPlugin(facts, name);
        if (!plugin) {
            if (missingPlugin.empty()) {
                missingPlugin = name;
            }
            continue;
        }
        // Only xcb and the names starting with "wayland" need a display; another platform, such as
        // offscreen, passes on its plugin alone.
        if (name == "xcb" && !display) {
            missingDisplay = missingDisplay.empty() ? "xcb" : missingDisplay;
            continue;
        }
        if (name.starts_with("wayland") && !wayland) {
            missingDisplay = missingDisplay.empty() ? name : missingDisplay;
            continue;
        }
        return std::nullopt;
    }
    if (choice.from.empty()) {
        if (!wayland) {
            return std::string(
                       "nulbase: no display to show the window on (DISPLAY and "
                       "WAYLAND_DISPLAY are not set); ") +
                   kWhatToDo + "\n";
        }
        // If the plugin is there, the session type cannot have been wayland: that candidate would
        // have passed the loop, since a Wayland display was found.
        const std::string why = !(choice.pluginPathGiven || HasPlugin(facts, "wayland"))
                                    ? "this Qt has no Wayland plugin (Debian: qt6-wayland)"
                                    : "Qt takes Wayland only in a Wayland session "
                                      "(XDG_SESSION_TYPE=wayland) or with -platform wayland";
        return "nulbase: no X display (DISPLAY is not set), and for WAYLAND_DISPLAY " + why + "; " +
               kWhatToDo + "\n";
    }
    const std::string given = choice.from + " " + VnsrLib::QuotedForMessage(choice.platforms);
    // Reported ahead of a missing plugin, as this candidate lacked only its display: "foo;xcb"
    // without DISPLAY asks for an X display if only xcb has its plugin.
    if (!missingDisplay.empty()) {
        const std::string need = missingDisplay == "xcb" ? "an X display, and DISPLAY is not set"
                                                         : "a Wayland display, and "
                                                           "WAYLAND_DISPLAY is not set";
        return "nulbase: " + given + " needs " + need + "; " + kWhatToDo + "\n";
    }
    // No candidate got as far as the display test, so the first name without a plugin is reported.
    return "nulbase: " + given + " names no window system this Qt has (no plugin " +
           VnsrLib::QuotedForMessage(missingPlugin) +
           "); use -platform xcb or wayland in a desktop session, or -platform offscreen to run "
           "without a screen\n";
}

std::string WindowSystemFailedText(const std::string& qtReason) {
    return "nulbase: the window system did not start (" +
           VnsrLib::EscapedForMessage(qtReason, 200) + "); " + kWhatToDo + "\n";
}

}  // namespace App
