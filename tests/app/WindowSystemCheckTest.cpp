// The window system read the way Qt reads it, before Qt can abort: what is missing, in one
// line, for each way a start goes wrong; nothing for each way it goes right.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/WindowSystemCheck.h"

namespace {

using ::testing::HasSubstr;

// One row is one start of the program. The arguments leave out the program's name, which Check
// puts in front, and a variable missing from env counts as unset.
struct Case {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::set<std::string> plugins;    // platform plugin names present
    std::vector<std::string> wanted;  // parts of the line; empty: no problem
};

const std::set<std::string> kDebian = {"xcb", "offscreen", "minimal", "eglfs", "linuxfb", "vnc"};
// Neither name is plain "wayland", yet the row wayland_named_without_display asks for "wayland"
// and must get the complaint about the display, not about a missing plugin. So the two names here
// have to count as that plugin.
const std::set<std::string> kWithWayland = {"xcb", "offscreen", "wayland-egl", "wayland-generic"};

// The callbacks hold the case by reference, which is enough because facts lives no longer than
// this call. They answer from the row alone, so the display and Qt plugins of the machine running
// the test do not matter.
std::optional<std::string> Check(const Case& c) {
    App::WindowSystemFacts facts;
    facts.arguments = {"nulbase"};
    facts.arguments.insert(facts.arguments.end(), c.args.begin(), c.args.end());
    // An absent key gives nullopt rather than an empty string, so the check can tell an unset
    // variable from one set to nothing.
    facts.env = [&c](const char* name) -> std::optional<std::string> {
        const auto it = c.env.find(name);
        return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    facts.pluginsFolders = {"/qt/plugins"};
    // A file exists only if the path matches to the letter: "xcb" is there as
    // /qt/plugins/platforms/libqxcb.so and under no other spelling.
    facts.exists = [&c](const std::string& path) {
        for (const std::string& p : c.plugins) {
            if (path == "/qt/plugins/platforms/libq" + p + ".so") {
                return true;
            }
        }
        // This plugin is there in each row, but outside pluginsFolders. Only a QT_PLUGIN_PATH that
        // lists /opt/mine leads to it, which is what sets the two "mine" rows apart.
        if (path == "/opt/mine/platforms/libqmine.so") {
            return true;
        }
        // WAYLAND_SOCKET_FILE is a switch for this fake: count asks only whether the key is
        // present, so its value does not matter.
        return path == "/run/user/1000/wayland-0" && c.env.count("WAYLAND_SOCKET_FILE") != 0;
    };
    return App::WindowSystemProblem(facts);
}

TEST(WindowSystemCheck, SaysWhatIsMissingOrNothing) {
    const std::vector<std::string> noDisplay = {"no display", "DISPLAY and WAYLAND_DISPLAY",
                                                "xvfb-run -a nulbase", "-platform offscreen",
                                                "--help and --version need no display"};
    // Many rows prove a rule by what would fail otherwise. In option_before_environment, xcb would
    // need a display and none is set, so silence means the option won. In fallback_list, kDebian
    // has no Wayland plugin, so silence means the second name was accepted.
    const Case cases[] = {
        {"server", {}, {}, kDebian, noDisplay},
        {"x_session", {}, {{"DISPLAY", ":0"}}, kDebian, {}},
        {"empty_display_is_none", {}, {{"DISPLAY", ""}}, kDebian, noDisplay},
        {"display_option", {"-display", ":1"}, {}, kDebian, {}},
        {"offscreen_option", {"-platform", "offscreen"}, {}, kDebian, {}},
        {"offscreen_double_dash", {"--platform", "offscreen"}, {}, kDebian, {}},
        {"offscreen_environment", {}, {{"QT_QPA_PLATFORM", "offscreen"}}, kDebian, {}},
        {"option_before_environment",
         {"-platform", "offscreen"},
         {{"QT_QPA_PLATFORM", "xcb"}},
         kDebian,
         {}},
        {"plugin_options", {"-platform", "offscreen:size=800x600"}, {}, kDebian, {}},
        {"fallback_list", {}, {{"QT_QPA_PLATFORM", "wayland;offscreen"}}, kDebian, {}},
        {"unknown_plugin",
         {"-platform", "bogus"},
         {{"DISPLAY", ":0"}},
         kDebian,
         {"-platform \"bogus\" names no window system", "no plugin \"bogus\"",
          "-platform offscreen"}},
        {"unknown_plugin_escaped",
         {},
         {{"QT_QPA_PLATFORM", "x\ncb\x1b"}},
         kDebian,
         {"QT_QPA_PLATFORM \"x\\ncb\\x1b\""}},
        {"xcb_without_display",
         {},
         {{"QT_QPA_PLATFORM", "xcb"}},
         kDebian,
         {"QT_QPA_PLATFORM \"xcb\" needs an X display, and DISPLAY is not set", "xvfb-run"}},
        {"wayland_session",
         {},
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         kWithWayland,
         {}},
        {"wayland_socket_without_variable",
         {},
         {{"XDG_SESSION_TYPE", "wayland"},
          {"XDG_RUNTIME_DIR", "/run/user/1000"},
          {"WAYLAND_SOCKET_FILE", ""}},
         kWithWayland,
         {}},
        {"wayland_without_its_plugin",
         {},
         {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-0"}},
         kDebian,
         {"DISPLAY is not set", "no Wayland plugin (Debian: qt6-wayland)"}},
        {"wayland_display_outside_a_wayland_session",
         {},
         {{"WAYLAND_DISPLAY", "wayland-0"}},
         kWithWayland,
         {"DISPLAY is not set", "-platform wayland"}},
        {"wayland_named_without_display",
         {"-platform", "wayland"},
         {},
         kWithWayland,
         {"needs a Wayland display, and WAYLAND_DISPLAY is not set"}},
        {"plugin_path_given",
         {"-platformpluginpath", "/elsewhere", "-platform", "custom"},
         {},
         kDebian,
         {}},
        // Qt takes an empty name as a name, and aborts on it.
        {"empty_platform",
         {"-platform", ""},
         {{"DISPLAY", ":0"}},
         kDebian,
         {"-platform \"\" names no window system"}},
        // A plugin in a folder of QT_PLUGIN_PATH is found there.
        {"plugin_in_qt_plugin_path",
         {"-platform", "mine"},
         {{"QT_PLUGIN_PATH", "/elsewhere:/opt/mine"}},
         kDebian,
         {}},
        {"plugin_not_in_qt_plugin_path",
         {"-platform", "mine"},
         {{"QT_PLUGIN_PATH", "/elsewhere"}},
         kDebian,
         {"no plugin \"mine\""}},
        {"very_long_platform",
         {"-platform", std::string(100000, 'p')},
         {},
         kDebian,
         {"... (100000 characters)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto problem = Check(c);
        if (c.wanted.empty()) {
            // The streamed text is evaluated only when the expectation fails, that is when problem
            // holds a line, so an empty optional is not dereferenced.
            EXPECT_FALSE(problem) << *problem;
            continue;
        }
        // ASSERT, because the lines below dereference problem. It leaves the whole test, so the
        // rows after a failing one are not run.
        ASSERT_TRUE(problem);
        EXPECT_TRUE(problem->starts_with("nulbase: ")) << *problem;
        // One line, whatever the names hold.
        EXPECT_EQ(problem->find('\n'), problem->size() - 1) << *problem;
        // The limit matters for very_long_platform, whose name of 100000 characters has to be cut
        // and its length given instead.
        EXPECT_LT(problem->size(), 400u);
        for (const std::string& part : c.wanted) {
            EXPECT_THAT(*problem, HasSubstr(part));
        }
    }
}

// The reason passed in holds a real newline and an escape byte. Both must come out as visible
// backslash sequences, so the only real newline is the one at the end.
TEST(WindowSystemCheck, QtsOwnFailureIsOneLineToo) {
    const std::string line = App::WindowSystemFailedText("could not connect to display :99\n\x1b");
    EXPECT_EQ(line,
              "nulbase: the window system did not start (could not connect to display "
              ":99\\n\\x1b); run it in a desktop session, under xvfb-run (xvfb-run -a nulbase), "
              "or with -platform offscreen to run without a screen; nulbase --help and --version "
              "need no display\n");
}

}  // namespace
