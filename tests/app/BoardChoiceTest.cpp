// Choosing the board by name: the simulated board, Comedi, and names that are neither.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/BoardChoice.h"
#include "comedi/LibraryDevices.h"
#include "component/DeterministicPump.h"
#include "library/DeviceAccess.h"
#include "library/DeviceSession.h"
#include "tests/support/RecordingHost.h"

namespace {

// Turns board names into drivers through MakeBoardDriver and checks both what the driver then does
// and what is written for a name it does not know. Each test gets a fresh pump, recording host,
// error stream and session. A test makes a driver, StartUp points the session at the driver's two
// interfaces and opens device 0, and the assertions read host.messages and err. The session keeps
// plain pointers into the driver, so the driver must stay alive for as long as the session is
// used.
struct BoardChoiceTest : testing::Test {
    VnsrLib::DeterministicPump pump;
    TestSupport::RecordingHost host{&pump};
    std::ostringstream err;
    VantrelLibrary::DeviceSession session;

    // The window's start-up on the driver.
    void StartUp(NulbaseApp::BoardDriver& driver) {
        session.ServiceRequest = &driver.ServiceRequest();
        session.DeviceDescriptor = &driver.DeviceDescriptor();
        session.DriverName = "TRX5520";
        session.DeviceNumber = 0;
        VantrelLibrary::OpenAndValidateDevice(session, host);
    }
};

}  // namespace

TEST_F(BoardChoiceTest, SimIsTheSimulatedBoard) {
    EXPECT_STREQ(NulbaseApp::DefaultBoard, "sim");
    auto driver = NulbaseApp::MakeBoardDriver("sim", pump, err);
    ASSERT_NE(driver, nullptr);
    StartUp(*driver);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(VantrelLibrary::GetModelName(*session.ServiceRequest, *session.DeviceDescriptor),
              "TRX-5520");
    EXPECT_EQ(err.str(), "");
}

TEST_F(BoardChoiceTest, ComediReachesTheDeviceFilesAndReportsTheSystemsReason) {
    const auto dir = std::filesystem::temp_directory_path() / "nulbase-board-choice-none";
    // A folder left by an earlier run could hold a device file, so it is removed first; the open
    // must fail because the path does not exist.
    std::filesystem::remove_all(dir);
    NulbaseApp::BoardOptions options;
    options.comediDevicePrefix = (dir / "comedi").string();
    auto driver = NulbaseApp::MakeBoardDriver("comedi", pump, err, options);
    ASSERT_NE(driver, nullptr);
    // A driver is made in either build, so the difference shows only at start-up: one build tries
    // the device file, the other ends the program, which the recording host turns into an
    // exception.
    if (ComediBackend::BuiltWithComedi()) {
        StartUp(*driver);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text,
                  "Device:  0 is not valid in your configuration.. Change the Device number on the "
                  "form to an existing one.");
        // The device number is appended to the prefix, so device 0 is looked for at a path ending
        // in "comedi0".
        EXPECT_EQ(err.str(), "nulbase: cannot open " + options.comediDevicePrefix +
                                 "0: No such file or directory\n");
    } else {
        // The program's own message, after the line that says why.
        EXPECT_THROW(StartUp(*driver), TestSupport::ProgramEnded);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "Vantrel driver not opened.");
        EXPECT_NE(err.str().find("built without Comedi"), std::string::npos) << err.str();
    }
}

TEST_F(BoardChoiceTest, AnyOtherNameIsRefusedWithOneLineNamingIt) {
    struct Case {
        std::string name;
        std::string shown;
    };
    // Names match exactly: capitals, a trailing space or a device number are enough to be refused.
    // A long name is cut to its first 24 characters, followed by its full length.
    const Case cases[] = {
        {"", "\"\""},
        {"SIM", "\"SIM\""},
        {"comedi0", "\"comedi0\""},
        {"sim ", "\"sim \""},
        {std::string(100000, 'x'), "\"" + std::string(24, 'x') + "... (100000 characters)\""},
        // Shown on one line, whatever the name holds.
        {"sim\n", "\"sim\\n\""},
        {"\x1b]0;title\x07\xff", "\"\\x1b]0;title\\x07\\xff\""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},
    };
    for (const Case& c : cases) {
        // The stream gathers text across calls, so it is emptied to let the comparison below see
        // one case's line alone.
        err.str("");
        EXPECT_EQ(NulbaseApp::MakeBoardDriver(c.name, pump, err), nullptr) << c.shown;
        EXPECT_EQ(err.str(), "nulbase: unknown board " + c.shown +
                                 "; use --board sim (the simulated TRX-5520) or --board comedi "
                                 "(real boards through Comedi)\n");
    }
}
