/*
 * Builds a ComediBoard from the device opener, diagnostics stream and path prefix, and hands it to
 * the Driver base with the pump.
 */
#include "comedi/ComediDriver.h"

#include "comedi/ComediBoard.h"

namespace ComediBackend {

ComediDriver::ComediDriver(VnsrLib::EventPump& pump, std::unique_ptr<ComediDevices> devices,
                           std::ostream& diagnostics, std::string devicePrefix)
    : Driver(
          std::make_unique<ComediBoard>(std::move(devices), diagnostics, std::move(devicePrefix)),
          pump) {}

}  // namespace ComediBackend
