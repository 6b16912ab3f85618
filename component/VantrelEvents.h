#pragma once
// The service request's events, as the acquisition window handles them. Arguments the program
// ignores are not carried.

#include <cstdint>

namespace VnsrLib {

class VantrelSREvents {
  public:
    virtual ~VantrelSREvents() = default;
    virtual void RequestStarted() = 0;
    virtual void RequestDone() = 0;
    // bufferIndex: the index of the filled buffer, passed by reference.
    virtual void BufferReady(std::int16_t& bufferIndex) = 0;
    virtual void DataOverrun() = 0;
};

}  // namespace VnsrLib
