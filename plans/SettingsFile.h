#pragma once
// Settings files: the JSON written beside an export or a recording says how its block was
// taken, so reading it back takes the block again the same way. Fields this reader does not
// know are ignored; a field it needs that is missing or wrong is refused by name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "component/VantrelSR.h"
#include "export/AcquisitionDescription.h"
#include "library/AcquisitionSequence.h"

namespace TestPlans {

struct SettingsRead {
    std::optional<VantrelLibrary::AcquisitionRequest> request;
    bool analogTriggerRequested = false;
    std::string error;  // when there is no request: names the file and the field
};

// A settings file larger than this is refused unread (a day's recording lists each block).
inline constexpr std::size_t LargestSettingsBytes = std::size_t{64} << 20;

SettingsRead ParseSettingsText(std::string_view text, const std::string& fileName);
SettingsRead ReadSettingsFile(const std::string& path);

// The plain description of a request the export and the sidecar take. The gain codes come from
// the driver (GainToCode), the rate from the scan period the request held.
DataExport::AcquisitionDescription DescribeRequest(const VantrelLibrary::AcquisitionRequest& r,
                                                   std::int32_t ratePeriodTics,
                                                   VnsrLib::VantrelSR& serviceRequest,
                                                   const std::string& programVersion);

// Writes a settings file (the sidecar's format, with no CSV beside it); false with the reason.
bool WriteSettingsFile(const std::string& path, const DataExport::AcquisitionDescription& d,
                       std::string& reason);

}  // namespace TestPlans
