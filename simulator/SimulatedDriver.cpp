#include "simulator/SimulatedDriver.h"

#include "simulator/DeviceDescriptorControl.h"
#include "simulator/Installation.h"
#include "simulator/ServiceRequestControl.h"

namespace TrxSim {

struct SimulatedDriver::Impl {
    Impl(VnsrLib::EventPump& pump, SimConfig config)
        : installation(pump, std::move(config)),
          serviceRequest(installation),
          deviceDescriptor(installation) {}

    Installation installation;
    ServiceRequestControl serviceRequest;
    DeviceDescriptorControl deviceDescriptor;
};

SimulatedDriver::SimulatedDriver(VnsrLib::EventPump& pump, SimConfig config)
    : impl_(std::make_unique<Impl>(pump, std::move(config))) {}

SimulatedDriver::~SimulatedDriver() = default;

VnsrLib::VantrelSR& SimulatedDriver::ServiceRequest() {
    return impl_->serviceRequest;
}

VnsrLib::VantrelLDD& SimulatedDriver::DeviceDescriptor() {
    return impl_->deviceDescriptor;
}

}  // namespace TrxSim
