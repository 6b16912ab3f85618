#pragma once
// The simulated device-descriptor control: answers for the device that `device` and
// `Req_DLL_name` address, and "none" answers while they address nothing installed.

#include <string>

#include "component/VantrelLDD.h"
#include "simulator/Installation.h"

namespace TrxSim {

class DeviceDescriptorControl final : public VnsrLib::VantrelLDD {
  public:
    explicit DeviceDescriptorControl(Installation& installation) : installation_(installation) {}

    void SetProperty(VnsrLib::DispatchId id, const VnsrLib::Value& value) override;
    // ModelName "", SubsystemMask 0 and every resource -1 while nothing is addressed.
    VnsrLib::Value GetProperty(VnsrLib::DispatchId id) override;

  private:
    Installation& installation_;
    std::string driverName_;
    VnsrLib::Value device_;

    const InstalledDevice* Addressed() const;
};

// The resource a subsystem of a device has: a DMA channel or an interrupt line, or
// LddId::NoResource.
std::int32_t DmaResourceOf(const SimDevice& device, int subsystem);
std::int32_t InterruptResourceOf(const SimDevice& device, int subsystem);

}  // namespace TrxSim
