#pragma once
// What a board is to the shared controls (component/ServiceRequestControl and
// DeviceDescriptorControl): how it opens and finds its devices, what it refuses with which code
// and text, how it starts, stops and fills a block, and its single values. The controls keep
// the request, its events, the one buffer and the dispatch; a board keeps only its own state.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "component/Outcome.h"
#include "component/RequestTable.h"
#include "component/Value.h"

namespace VnsrLib {

class BlockFeed;

// The results the shared control reports itself, each in the board's own code and text; in the
// order the control checks a request.
enum class SharedResult {
    Ok,
    UnknownOperation,
    DriverNotOpen,
    SubsystemTakesNoTransfer,
    UnknownSubsystem,
    NoSuchSubsystemOnDevice,
    UnknownTransferMode,
    SingleValuesOnly,
    Busy,
    UnknownRequestStyle,
};

// What a single value read gives the host in IoValue; nothing when it is refused.
using ReadBack = std::optional<std::int32_t>;

// A backend's own result of the same name: its Result enum names every shared result.
template <class Result>
constexpr Result ResultOf(SharedResult result) {
    switch (result) {
        case SharedResult::Ok:
            return Result::Ok;
        case SharedResult::UnknownOperation:
            return Result::UnknownOperation;
        case SharedResult::DriverNotOpen:
            return Result::DriverNotOpen;
        case SharedResult::SubsystemTakesNoTransfer:
            return Result::SubsystemTakesNoTransfer;
        case SharedResult::UnknownSubsystem:
            return Result::UnknownSubsystem;
        case SharedResult::NoSuchSubsystemOnDevice:
            return Result::NoSuchSubsystemOnDevice;
        case SharedResult::UnknownTransferMode:
            return Result::UnknownTransferMode;
        case SharedResult::SingleValuesOnly:
            return Result::SingleValuesOnly;
        case SharedResult::UnknownRequestStyle:
            return Result::UnknownRequestStyle;
        case SharedResult::Busy:
            break;
    }
    return Result::Busy;
}

// A device as a request starts on it: its name in texts and its subsystem bits.
struct DeviceFacts {
    std::string label;
    std::int32_t subsystemMask = 0;
};

// A device as the descriptor answers for it; resources by subsystem code, LddId::NoResource
// where there is none.
struct DeviceDescription {
    std::string model;
    std::int32_t subsystemMask = 0;
    std::array<std::int32_t, 6> dmaResource{};
    std::array<std::int32_t, 6> interruptResource{};
};

class Backend {
  public:
    virtual ~Backend() = default;

    // Whether writing `name` to Req_DLL_name opens this board's driver.
    virtual bool DriverOpens(const std::string& name) = 0;
    // Device `number`, opened if the board opens devices: its facts, or the refusal.
    virtual std::optional<Outcome> OpenDevice(std::int32_t number, DeviceFacts& facts) = 0;
    // An open (installed) device for the descriptor, or nothing.
    virtual std::optional<DeviceDescription> Describe(std::int32_t number) = 0;
    // Gives every device up: the driver is closed.
    virtual void CloseDevices() = 0;

    virtual Outcome Report(SharedResult result, std::initializer_list<std::string> args) = 0;

    virtual Value GainToCode(float& gain) = 0;
    virtual Value SecondsToTics(std::int16_t base, float seconds) = 0;

    // A buffered analog-input request on an opened device, no other block running: checks it
    // and, when the board runs it, calls feed.Started() before it posts its first step. The
    // outcome, or the refusal.
    virtual Outcome StartBlock(const RequestCopy& request, BlockFeed& feed) = 0;
    // Ends the running block at once (a stop, a release); its steps are already withdrawn.
    virtual void CancelBlock() = 0;

    // Single values on an opened device; `read` is what the host reads back from IoValue.
    // An analog input is not read while a block runs.
    virtual Outcome ReadAnalogInput(const RequestCopy& request, ReadBack& read) = 0;
    virtual Outcome WriteAnalogOutput(const RequestCopy& request) = 0;
    virtual Outcome ReadDigitalInput(const RequestCopy& request, ReadBack& read) = 0;
    virtual Outcome WriteDigitalOutput(const RequestCopy& request) = 0;
};

}  // namespace VnsrLib
