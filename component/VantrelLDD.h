#pragma once
// The device-descriptor control: answers reads about one device once `device` and
// `Req_DLL_name` address it (see LddId in DispatchIds.h).

#include "component/DispatchIds.h"
#include "component/Value.h"

namespace VnsrLib {

class VantrelLDD {
  public:
    virtual ~VantrelLDD() = default;
    virtual void SetProperty(DispatchId id, const Value& value) = 0;
    virtual Value GetProperty(DispatchId id) = 0;
};

}  // namespace VnsrLib
