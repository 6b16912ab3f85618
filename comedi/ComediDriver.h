#pragma once
// Real boards through Comedi: both controls of the boundary over the device files /dev/comedi<n>.
// This is the whole public face of the backend; app/ and tests build it and hand out the two
// controls.

#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

#include "comedi/ComediCalls.h"
#include "component/EventPump.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"

namespace ComediBackend {

// How often a running command's data are read from the device file.
inline constexpr VnsrLib::EventPump::Clock PollInterval = std::chrono::milliseconds(10);

class ComediDriver {
  public:
    // `devices` opens the device files (null: a build without Comedi, whose driver does not
    // open); device n is `devicePrefix` followed by n. Events go to `pump`, which must outlive
    // the driver; the system's reasons for failures go to `diagnostics`.
    ComediDriver(VnsrLib::EventPump& pump, std::unique_ptr<ComediDevices> devices,
                 std::ostream& diagnostics, std::string devicePrefix = "/dev/comedi");
    ~ComediDriver();
    ComediDriver(const ComediDriver&) = delete;
    ComediDriver& operator=(const ComediDriver&) = delete;

    VnsrLib::VantrelSR& ServiceRequest();
    VnsrLib::VantrelLDD& DeviceDescriptor();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ComediBackend
