#pragma once
// Which board the program runs on: the simulated TRX-5520 (--board sim, the default) or real
// boards through Comedi (--board comedi). The one place that knows both backends.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "component/EventPump.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"

namespace NulbaseApp {

inline constexpr const char* DefaultBoard = "sim";
// Every name --board takes.
inline constexpr std::array<const char*, 2> BoardNames{"sim", "comedi"};
// For --help.
inline constexpr const char* BoardHelp =
    "The board to run on: sim (the simulated TRX-5520, the default) or comedi (real boards "
    "through Comedi; the device number n selects /dev/comedi<n>).";

// Both driver controls of one backend.
class BoardDriver {
  public:
    virtual ~BoardDriver() = default;
    virtual VnsrLib::VantrelSR& ServiceRequest() = 0;
    virtual VnsrLib::VantrelLDD& DeviceDescriptor() = 0;
};

struct BoardOptions {
    // Where Comedi's device files are: device n is this followed by n.
    std::string comediDevicePrefix = "/dev/comedi";
};

// The driver for `board`, posting its events to `pump`. An unknown name gives nothing and one
// line on `err`. The system's reasons for what fails later (a device file that does not open)
// go to `err` too. A build without Comedi gives, for "comedi", a driver that does not open,
// after a line on `err` saying so.
std::unique_ptr<BoardDriver> MakeBoardDriver(std::string_view board, VnsrLib::EventPump& pump,
                                             std::ostream& err, BoardOptions options = {});

// The device numbers worth asking `board` about (for `nulbase boards`): the simulator's
// configured devices; for Comedi the numbers of the device files that exist (0 to 15).
std::vector<std::int16_t> CandidateDevices(std::string_view board, std::ostream& err,
                                           const BoardOptions& options = {});

}  // namespace NulbaseApp
