#pragma once
// The device-descriptor control on Comedi: answers for the opened device that `device` and
// `Req_DLL_name` address.
//
// The mapping, descriptor to Comedi:
//   ModelName                     comedi_get_board_name
//   SubsystemMask                 the subdevice types present (OpenBoard::SubsystemMask)
//   DmaResource, InterruptResource of subsystem 1
//                                 the index of the analog-input subdevice when it takes
//                                 commands, otherwise -1; every other subsystem -1
// A device that is not open (its initialisation failed) answers "", 0 and -1.

#include <string>

#include "comedi/Boards.h"
#include "component/VantrelLDD.h"

namespace ComediBackend {

class DeviceDescriptorControl final : public VnsrLib::VantrelLDD {
  public:
    explicit DeviceDescriptorControl(Boards& boards) : boards_(boards) {}

    void SetProperty(VnsrLib::DispatchId id, const VnsrLib::Value& value) override;
    VnsrLib::Value GetProperty(VnsrLib::DispatchId id) override;

  private:
    Boards& boards_;
    std::string driverName_;
    VnsrLib::Value device_;

    OpenBoard* Addressed();
};

}  // namespace ComediBackend
