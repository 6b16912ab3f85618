#pragma once
// A board's driver as app/ and tests hold it: the board and the two controls over it, handed out
// as the boundary's interfaces. Each backend's driver is this with its own board.

#include <memory>

#include "component/Backend.h"
#include "component/DeviceDescriptorControl.h"
#include "component/EventPump.h"
#include "component/ServiceRequestControl.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"

namespace VnsrLib {

class Driver {
  public:
    virtual ~Driver() = default;
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    VantrelSR& ServiceRequest() { return serviceRequest_; }
    VantrelLDD& DeviceDescriptor() { return deviceDescriptor_; }

  protected:
    // Events are posted to `pump`, which must outlive the driver; the driver withdraws its
    // undelivered events when it goes.
    Driver(std::unique_ptr<Backend> board, EventPump& pump)
        : board_(std::move(board)), serviceRequest_(*board_, pump), deviceDescriptor_(*board_) {}

  private:
    // First: the controls release the board through it when they go.
    std::unique_ptr<Backend> board_;
    ServiceRequestControl serviceRequest_;
    DeviceDescriptorControl deviceDescriptor_;
};

}  // namespace VnsrLib
