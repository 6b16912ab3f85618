/*
 * Keeps the driver name and device number the host writes, and answers the other properties from
 * the board's description of that device. Writing checks nothing, so the two may come in either
 * order; Addressed tests them at each read. No description is stored, so an answer follows the
 * board's state at that moment.
 */
#include "component/DeviceDescriptorControl.h"

namespace VnsrLib {

namespace {
// The subsystem whose resource property `id` is, or -1.
int SubsystemOfProperty(const auto& table, DispatchId id) {
    for (std::size_t sub = 0; sub < table.size(); ++sub) {
        // Zero marks a subsystem without the property and must not match an id. In DmaResource, id
        // 37 gives subsystem 2.
        if (table[sub] != 0 && table[sub] == id) {
            return static_cast<int>(sub);
        }
    }
    return -1;
}
}  // namespace

void DeviceDescriptorControl::SetProperty(DispatchId id, const Value& value) {
    if (id == LddId::Req_DLL_name) {
        driverName_ = value.AsString();
    } else if (id == LddId::device) {
        device_ = value;
    }
}

std::optional<DeviceDescription> DeviceDescriptorControl::Addressed() {
    if (!board_.DriverOpens(driverName_)) {
        return std::nullopt;
    }
    const auto number = device_.ToInt32();
    return number ? board_.Describe(*number) : std::nullopt;
}

Value DeviceDescriptorControl::GetProperty(DispatchId id) {
    if (id == LddId::Req_DLL_name) {
        return driverName_;
    }
    if (id == LddId::device) {
        // Reads back as a 16-bit number where the value converts, otherwise just as it was
        // written.
        auto n = device_.ToInt16();
        return n ? Value(*n) : device_;
    }
    const std::optional<DeviceDescription> device = Addressed();
    if (id == LddId::ModelName) {
        return device ? device->model : std::string();
    }
    if (id == LddId::SubsystemMask) {
        return device ? device->subsystemMask : std::int32_t{0};
    }
    if (int sub = SubsystemOfProperty(LddId::DmaResource, id); sub >= 0) {
        return device ? device->dmaResource[static_cast<std::size_t>(sub)] : LddId::NoResource;
    }
    if (int sub = SubsystemOfProperty(LddId::InterruptResource, id); sub >= 0) {
        return device ? device->interruptResource[static_cast<std::size_t>(sub)]
                      : LddId::NoResource;
    }
    return Value{};
}

}  // namespace VnsrLib
