#pragma once
// The block the scope shows, with what it was acquired with: what the export, the scope
// picture's readout and the statistics tooltips describe. Acquire discards the window's data
// arrays while the scope still shows the last block, so the arrays move here then instead of
// being cleared.

#include <cstdint>
#include <memory>
#include <vector>

#include "export/AcquisitionDescription.h"
#include "gui/PixelMap.h"
#include "library/ChannelStatistics.h"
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
    // The list's statistics of the block when they are of its volts over all of its samples
    // (Volts ticked); empty otherwise.
    std::vector<VantrelLibrary::ChannelStats> voltsStatistics;

    // The trace viewer reads the volts where they lie, holding `lent` while it does. While it
    // holds them the window converts the next block into other arrays, and when the block
    // leaves the scope its volts move into `lent` (a move keeps their storage where it is), so
    // they are never copied and freed only when neither needs them.
    std::weak_ptr<VantrelLibrary::VoltsArray> lent;
    bool Lent() const { return !lent.expired(); }
    // The block leaves the scope: the viewer's hold, now owning the volts, or null.
    std::shared_ptr<const VantrelLibrary::VoltsArray> GiveLentVolts() {
        std::shared_ptr<VantrelLibrary::VoltsArray> holder = lent.lock();
        if (holder != nullptr && !inWindowArrays) {
            *holder = std::move(volts);
        }
        return holder;
    }
};

// Arrays an export in progress still reads; volts given to the viewer are kept through it.
struct PinnedArrays {
    VantrelLibrary::VoltsArray volts;
    VantrelLibrary::CountsArray counts;
    std::shared_ptr<const VantrelLibrary::VoltsArray> lent;
};

}  // namespace Forms
