#pragma once
// Taking data out of an executed request: the filled buffer into counts and volts, and the
// value of a digital input.

#include <cstdint>

#include "component/VantrelSR.h"
#include "library/DataArray.h"

namespace VantrelLibrary {

// Converts buffer `bufferIndex` into CountsData, then into VoltsData, in place. A conversion
// that fails ends in library error code 1; the counts are converted (and checked) first. A
// BufferSamples that does not read as a 32-bit integer ends in library error code 3 before
// either conversion.
void MyGetVantrelAIBuffer(VnsrLib::VantrelSR& serviceRequest, std::int16_t bufferIndex,
                          VoltsArray& VoltsData, CountsArray& CountsData);

// The IoValue of an executed digital-input request. Another subsystem ends in library error
// code 2; an IoValue that does not fit 16 bits gives its low 16 bits (0 when it is no number).
std::int16_t GetVantrelDISingleValue(VnsrLib::VantrelSR& serviceRequest);

}  // namespace VantrelLibrary
