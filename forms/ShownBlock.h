#pragma once
// The block the scope shows, with what it was acquired with: what the export, the scope
// picture's readout and the statistics tooltips describe. Acquire discards the window's data
// arrays while the scope still shows the last block, so the arrays move here then instead of
// being cleared.

#include <cstdint>
#include <vector>

#include "export/AcquisitionDescription.h"
#include "gui/PixelMap.h"
#include "library/DataArray.h"

namespace Forms {

struct ShownBlock {
    bool valid = false;
    DataExport::AcquisitionDescription description;
    std::int16_t channels = 0;
    std::int32_t samples = 0;
    float frequency = 0.0f;  // the scope's time axis
    float xLimit = 0.0f;     // the scale width the traces were drawn within
    // The scope's scale when the traces were drawn: the picture stays when the scale changes.
    VantrelGUIInterface::UserScale drawnScale;
    // True while the block is still the window's VoltsData and CountsData.
    bool inWindowArrays = false;
    VantrelLibrary::VoltsArray volts;
    VantrelLibrary::CountsArray counts;
    // The times the traces were drawn at, summed when the pointer first asks.
    std::vector<float> plottedTimes;
};

}  // namespace Forms
