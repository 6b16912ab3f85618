#pragma once
// The simulated TRX-5520 driver: both controls of the boundary over one simulated board.
// This is the whole public face of the simulator; app/ and tests build it and hand out the
// two controls.

#include "component/Driver.h"
#include "component/EventPump.h"
#include "simulator/SimConfig.h"

namespace TrxSim {

class SimulatedDriver final : public VnsrLib::Driver {
  public:
    // Events are posted to `pump`, and board time is read from `pump.Now()`; the pump must
    // outlive the driver, which withdraws its undelivered events when it goes.
    explicit SimulatedDriver(VnsrLib::EventPump& pump, SimConfig config = {});
};

}  // namespace TrxSim
