/*
 * Answers property reads about the installed board that two written properties address. A write
 * just stores the driver name or the device number, and a read looks the board up again through
 * Addressed(), so the two may be written in either order and no pointer is kept between calls.
 * Reads that find no board give neutral values instead of failing.
 */
#include "simulator/DeviceDescriptorControl.h"

#include <algorithm>

namespace TrxSim {

using VnsrLib::DispatchId;
using VnsrLib::Value;
namespace LddId = VnsrLib::LddId;
namespace Sub = VnsrLib::SubsystemCode;

namespace {
// The subsystem whose resource property `id` is, or -1.
int SubsystemOfProperty(const auto& table, DispatchId id) {
    // The index into the table is the subsystem code itself. A 0 entry marks a subsystem without
    // this property, so an id of 0 gives -1 instead of matching such an entry.
    for (std::size_t sub = 0; sub < table.size(); ++sub) {
        if (table[sub] != 0 && table[sub] == id) {
            return static_cast<int>(sub);
        }
    }
    return -1;
}
}  // namespace

std::int32_t DmaResourceOf(const SimDevice& device, int subsystem) {
    // Only the converter has a DMA channel.
    if (subsystem == Sub::AnalogInput && device.hasAnalogInput) {
        return AnalogInputDmaChannel;
    }
    return LddId::NoResource;
}

std::int32_t InterruptResourceOf(const SimDevice& device, int subsystem) {
    switch (subsystem) {
        case Sub::AnalogInput:
            return device.hasAnalogInput ? InterruptLine : LddId::NoResource;
        case Sub::AnalogOutput:
        case Sub::DigitalInput:
        case Sub::DigitalOutput:
        case Sub::CounterTimer:
            return InterruptLine;
        default:
            return LddId::NoResource;
    }
}

void DeviceDescriptorControl::SetProperty(DispatchId id, const Value& value) {
    if (id == LddId::Req_DLL_name) {
        driverName_ = value.AsString();
    } else if (id == LddId::device) {
        device_ = value;
    }
}

const InstalledDevice* DeviceDescriptorControl::Addressed() const {
    if (!installation_.DriverOpens(driverName_)) {
        return nullptr;
    }
    const auto number = device_.ToInt32();
    // A stored value that does not convert to a number addresses nothing, just like a number that
    // no board has.
    return number ? installation_.Device(*number) : nullptr;
}

Value DeviceDescriptorControl::GetProperty(DispatchId id) {
    if (id == LddId::Req_DLL_name) {
        return driverName_;
    }
    if (id == LddId::device) {
        auto n = device_.ToInt16();
        // Reads back as a 16-bit number where the value converts to one; otherwise the caller gets
        // what was written, even if no board has that number.
        return n ? Value(*n) : device_;
    }
    const InstalledDevice* device = Addressed();
    if (id == LddId::ModelName) {
        return device != nullptr ? device->config.model : std::string();
    }
    if (id == LddId::SubsystemMask) {
        return device != nullptr ? Installation::SubsystemMask(device->config) : std::int32_t{0};
    }
    if (int sub = SubsystemOfProperty(LddId::DmaResource, id); sub >= 0) {
        return device != nullptr ? DmaResourceOf(device->config, sub) : LddId::NoResource;
    }
    if (int sub = SubsystemOfProperty(LddId::InterruptResource, id); sub >= 0) {
        return device != nullptr ? InterruptResourceOf(device->config, sub) : LddId::NoResource;
    }
    return Value{};
}

}  // namespace TrxSim
