#pragma once
// The one shared record of the program: which controls, driver and device every window uses,
// and the acquisition parameters of the acquisition window.

#include <cstdint>
#include <string>

#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"

namespace VantrelLibrary {

struct DeviceSession {
    VnsrLib::VantrelSR* ServiceRequest = nullptr;
    std::string DriverName;
    VnsrLib::VantrelLDD* DeviceDescriptor = nullptr;
    std::int16_t DeviceNumber = 0;
    float Frequency = 0.0f;        // samples per second per channel
    std::int32_t Samples = 0;      // samples per channel
    std::int16_t TransferChoice = 0;  // 2 DMA, 1 interrupt
};

// Transfer choices as the windows pass them.
namespace TransferChoice {
inline constexpr std::int16_t None = 0;
inline constexpr std::int16_t Interrupt = 1;
inline constexpr std::int16_t Dma = 2;
}  // namespace TransferChoice

// 16-bit booleans of the program's procedures.
inline constexpr std::int16_t True16 = -1;
inline constexpr std::int16_t False16 = 0;

}  // namespace VantrelLibrary
