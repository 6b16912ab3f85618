/*
 * Answers property reads about one device, chosen by the driver name and device number the program
 * has stored beforehand. The board is looked up again on each read other than those two, so the
 * answers follow what is open at that moment. Without a board, the reads fall back to fixed
 * values.
 */
#include "comedi/DeviceDescriptorControl.h"

#include "comedi/ServiceRequestControl.h"

namespace ComediBackend {

using VnsrLib::DispatchId;
using VnsrLib::Value;
namespace LddId = VnsrLib::LddId;

namespace {
// The subsystem whose resource property `id` is, or -1.
int SubsystemOfProperty(const auto& table, DispatchId id) {
    for (std::size_t sub = 0; sub < table.size(); ++sub) {
        // A 0 in the table is skipped, so it cannot match an id of 0.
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

OpenBoard* DeviceDescriptorControl::Addressed() {
    if (!DriverNameOpens(driverName_)) {
        return nullptr;
    }
    const auto number = device_.ToInt32();
    // A device value that does not convert to a number addresses no board.
    return number ? boards_.Find(*number) : nullptr;
}

Value DeviceDescriptorControl::GetProperty(DispatchId id) {
    if (id == LddId::Req_DLL_name) {
        return driverName_;
    }
    if (id == LddId::device) {
        auto n = device_.ToInt16();
        // If the stored value does not fit the conversion, it is returned just as it was set.
        return n ? Value(*n) : device_;
    }
    OpenBoard* board = Addressed();
    if (id == LddId::ModelName) {
        return board != nullptr ? board->Name() : std::string();
    }
    if (id == LddId::SubsystemMask) {
        return board != nullptr ? board->SubsystemMask() : std::int32_t{0};
    }
    const int dma = SubsystemOfProperty(LddId::DmaResource, id);
    const int interrupt = SubsystemOfProperty(LddId::InterruptResource, id);
    if (dma >= 0 || interrupt >= 0) {
        // Comedi chooses DMA or interrupts itself; what the program may rely on is whether the
        // analog input runs commands at all.
        const int sub = dma >= 0 ? dma : interrupt;
        const SubdeviceInfo* ai = board != nullptr ? board->AcquisitionSubdevice() : nullptr;
        if (sub == VnsrLib::SubsystemCode::AnalogInput && ai != nullptr) {
            return static_cast<std::int32_t>(ai->index);
        }
        return LddId::NoResource;
    }
    // Ids not handled above get an empty value.
    return Value{};
}

}  // namespace ComediBackend
