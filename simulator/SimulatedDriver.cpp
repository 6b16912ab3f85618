/*
 * Puts a simulated board behind the general driver.
 */
#include "simulator/SimulatedDriver.h"

#include "simulator/SimulatedBoard.h"

namespace TrxSim {

// The base is handed the board's ownership; both get the same pump.
SimulatedDriver::SimulatedDriver(VnsrLib::EventPump& pump, SimConfig config)
    : Driver(std::make_unique<SimulatedBoard>(pump, std::move(config)), pump) {}

}  // namespace TrxSim
