#include "comedi/ComediDriver.h"

#include "comedi/Boards.h"
#include "comedi/DeviceDescriptorControl.h"
#include "comedi/ServiceRequestControl.h"

namespace ComediBackend {

struct ComediDriver::Impl {
    Impl(VnsrLib::EventPump& pump, std::unique_ptr<ComediDevices> d, std::ostream& diagnostics,
         std::string prefix)
        : devices(std::move(d)),
          boards(devices.get(), std::move(prefix), diagnostics),
          serviceRequest(boards, pump),
          deviceDescriptor(boards) {}

    std::unique_ptr<ComediDevices> devices;
    Boards boards;
    ServiceRequestControl serviceRequest;
    DeviceDescriptorControl deviceDescriptor;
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
