#pragma once
// Opening the driver, initialising and validating the device, device queries, results, stop
// and release.

#include <cstdint>
#include <string>

#include "component/HostServices.h"
#include "component/VantrelLDD.h"
#include "component/VantrelSR.h"
#include "library/DeviceSession.h"

namespace VantrelLibrary {

// Exit status of the fatal paths of OpenAndValidateDevice.
inline constexpr int FatalExitStatus = 1;

// Writes the driver name ("*.DLL" when empty, "$" appended when dollarFlag is non-zero) and
// returns it as read back: "" when the driver did not open.
std::string OpenDriver(VnsrLib::VantrelSR& serviceRequest, const std::string& driverName,
                       std::int16_t dollarFlag);

// Initialises the device and returns the result code (0 = success).
std::int16_t InitializeDevice(VnsrLib::VantrelSR& serviceRequest, std::int16_t deviceNumber);

void PrepareDeviceInit(VnsrLib::VantrelSR& serviceRequest, std::int16_t deviceNumber);

void ClearChannelList(VnsrLib::VantrelSR& serviceRequest);

// True16 when bit `bit` (0 to 14) of the device's subsystem mask is set. False16, with nothing
// read, for a bit outside 0 to 14.
std::int16_t HasSubsystem(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor,
                          std::int16_t bit);

// The board's model name; leaves the device descriptor addressed.
std::string GetModelName(VnsrLib::VantrelSR& serviceRequest, VnsrLib::VantrelLDD& deviceDescriptor);

// Opens the driver named in `session`, initialises its device and checks for analog input.
// Ends the program through `host` when the driver does not open or the board has no analog
// input; only shows a message when the device number is refused.
void OpenAndValidateDevice(const DeviceSession& session, VnsrLib::HostServices& host);

// Result code of the last execution; `resultText` receives its text.
std::int16_t GetResult(VnsrLib::VantrelSR& serviceRequest, std::string& resultText);

// Result code of the last execution; a non-zero code is followed by the result check.
std::int16_t CheckLastResult(VnsrLib::VantrelSR& serviceRequest);

// Executes a stop, leaving Operation as it was, and returns the stop's result code.
std::int16_t StopRequest(VnsrLib::VantrelSR& serviceRequest);

// Frees the buffers (when there are any) and releases the driver.
void ReleaseDriver(VnsrLib::VantrelSR& serviceRequest);

// True16 when the subsystem has a DMA (interrupt) resource.
std::int16_t HasDmaResource(VnsrLib::VantrelSR& serviceRequest,
                            VnsrLib::VantrelLDD& deviceDescriptor, const std::int16_t& subsystem);
std::int16_t HasInterruptResource(VnsrLib::VantrelSR& serviceRequest,
                                  VnsrLib::VantrelLDD& deviceDescriptor,
                                  const std::int16_t& subsystem);

}  // namespace VantrelLibrary
