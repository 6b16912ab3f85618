#include "comedi/ComediDriver.h"

#include "comedi/Boards.h"
#include "comedi/ComediBoard.h"
#include "component/DeviceDescriptorControl.h"
#include "component/ServiceRequestControl.h"

namespace ComediBackend {

struct ComediDriver::Impl {
    Impl(VnsrLib::EventPump& pump, std::unique_ptr<ComediDevices> d, std::ostream& diagnostics,
         std::string prefix)
        : devices(std::move(d)),
          boards(devices.get(), std::move(prefix), diagnostics),
          board(boards),
          serviceRequest(board, pump),
          deviceDescriptor(board) {}

    std::unique_ptr<ComediDevices> devices;
    Boards boards;
    ComediBoard board;
    VnsrLib::ServiceRequestControl serviceRequest;
    VnsrLib::DeviceDescriptorControl deviceDescriptor;
};

ComediDriver::ComediDriver(VnsrLib::EventPump& pump, std::unique_ptr<ComediDevices> devices,
                           std::ostream& diagnostics, std::string devicePrefix)
    : impl_(
          std::make_unique<Impl>(pump, std::move(devices), diagnostics, std::move(devicePrefix))) {}

ComediDriver::~ComediDriver() = default;

VnsrLib::VantrelSR& ComediDriver::ServiceRequest() {
    return impl_->serviceRequest;
}

VnsrLib::VantrelLDD& ComediDriver::DeviceDescriptor() {
    return impl_->deviceDescriptor;
}

}  // namespace ComediBackend
