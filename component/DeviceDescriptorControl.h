#pragma once
// The device-descriptor control of every board: answers for the device that `device` and
// `Req_DLL_name` address, and "none" answers while they address nothing the board describes.

#include <string>

#include "component/Backend.h"
#include "component/VantrelLDD.h"

namespace VnsrLib {

class DeviceDescriptorControl final : public VantrelLDD {
  public:
    // The board outlives the control.
    explicit DeviceDescriptorControl(Backend& board) : board_(board) {}

    void SetProperty(DispatchId id, const Value& value) override;
    // ModelName "", SubsystemMask 0 and every resource -1 while nothing is addressed.
    Value GetProperty(DispatchId id) override;

  private:
    Backend& board_;
    std::string driverName_;
    Value device_;

    std::optional<DeviceDescription> Addressed();
};

}  // namespace VnsrLib
