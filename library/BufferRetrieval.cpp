#include "library/BufferRetrieval.h"

#include <optional>

#include "component/DispatchIds.h"
#include "library/LibraryError.h"
#include "library/WireReads.h"

namespace VantrelLibrary {

namespace SrId = VnsrLib::SrId;

namespace {
// Arguments 2, 6 and 7 of BufferToArray: their meaning is the driver's; the program passes 0.
constexpr std::int32_t ConvertArg2 = 0;
constexpr float ConvertArg6 = 0.0f;
constexpr float ConvertArg7 = 0.0f;
}  // namespace

void MyGetVantrelAIBuffer(VnsrLib::VantrelSR& serviceRequest, std::int16_t bufferIndex,
                          VoltsArray& VoltsData, CountsArray& CountsData) {
    constexpr const char* routine = "MyGetVantrelAIBuffer";
    const std::optional<std::int32_t> samples =
        serviceRequest.GetProperty(SrId::BufferSamples).ToInt32();
    if (!samples) {
        RaiseLibraryError(routine, LibraryErrorCode::InvalidSizeCode,
                          "BufferSamples does not fit a 32-bit integer!");
    }
    // One variable serves both conversions. A count beyond an array is passed as read: the
    // driver gets the array's own extent and refuses what does not fit it.
    std::int32_t count = *samples;
    VnsrLib::Value r =
        serviceRequest.BufferToArray(bufferIndex, ConvertArg2, count, CountsData.Data(),
                                     VnsrLib::ConversionKind::Counts, ConvertArg6, ConvertArg7);
    if (r.ToInt32() != VnsrLib::BufferToArraySuccess) {
        RaiseLibraryError(routine, LibraryErrorCode::ArrayConvertFailure,
                          "Can't convert Counts data!");
    }
    r = serviceRequest.BufferToArray(bufferIndex, ConvertArg2, count, VoltsData.Data(),
                                     VnsrLib::ConversionKind::Volts, ConvertArg6, ConvertArg7);
    if (r.ToInt32() != VnsrLib::BufferToArraySuccess) {
        RaiseLibraryError(routine, LibraryErrorCode::ArrayConvertFailure,
                          "Can't convert Volts data!");
    }
}

std::int16_t GetVantrelDISingleValue(VnsrLib::VantrelSR& serviceRequest) {
    constexpr const char* routine = "GetVantrelDISingleValue";
    if (serviceRequest.GetProperty(SrId::Subsystem).ToInt32() !=
        std::int32_t{VnsrLib::SubsystemCode::DigitalInput}) {
        RaiseLibraryError(routine, LibraryErrorCode::IncorrectSubsystem,
                          "Service Request Subsystem is not VN_DI!");
    }
    // After a refused read IoValue still holds what an earlier request wrote, which may be any
    // number the operator typed; that must not end the program, so it is taken as a 16-bit
    // register would hold it.
    return Low16BitsOf(serviceRequest.GetProperty(SrId::IoValue));
}

}  // namespace VantrelLibrary
