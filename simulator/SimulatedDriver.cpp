#include "simulator/SimulatedDriver.h"

#include "component/DeviceDescriptorControl.h"
#include "component/ServiceRequestControl.h"
#include "simulator/Installation.h"
#include "simulator/SimulatedBoard.h"

namespace TrxSim {

struct SimulatedDriver::Impl {
    Impl(VnsrLib::EventPump& pump, SimConfig config)
        : installation(pump, std::move(config)),
          board(installation),
          serviceRequest(board, pump),
          deviceDescriptor(board) {}

    Installation installation;
    SimulatedBoard board;
    VnsrLib::ServiceRequestControl serviceRequest;
    VnsrLib::DeviceDescriptorControl deviceDescriptor;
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
