#include "comedi/ReadTypes.h"

#include <array>

namespace ComediBackend {

using VnsrLib::ReadType;
using VnsrLib::ValueType;
namespace SrId = VnsrLib::SrId;

namespace {

// The properties the program reads back, and as what. The others read as written.
constexpr std::array kReadTypes{
    ReadType{SrId::IoValue, ValueType::Int32},       ReadType{SrId::RatePeriod, ValueType::Int32},
    ReadType{SrId::BufferSamples, ValueType::Int32}, ReadType{SrId::Operation, ValueType::Int32},
    ReadType{SrId::Subsystem, ValueType::Int32},     ReadType{SrId::BufferCount, ValueType::Int16},
    ReadType{SrId::DeviceNumber, ValueType::Int16},
};

}  // namespace

std::span<const ReadType> ReadTypes() {
    return kReadTypes;
}

}  // namespace ComediBackend
