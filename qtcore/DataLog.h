#pragma once
// The data log: the channel/gain list, the acquisition parameters and one line per sample with
// every channel's counts and volts. Lines end in CR LF.

#include <QIODevice>
#include <QStringList>
#include <cstdint>

#include "library/DataArray.h"

namespace Forms {

struct DataLogContent {
    QStringList entries;  // the list's items, first to last
    float frequency = 0.0f;
    std::int32_t samples = 0;  // samples per channel of the last Acquire
    std::int16_t channelCount = 0;
    std::int32_t sampleCount = 0;  // sample lines to write
    const VantrelLibrary::CountsArray* counts = nullptr;
    const VantrelLibrary::VoltsArray* volts = nullptr;
};

// Writes the log to `out`; false when a write fails.
bool WriteDataLog(QIODevice& out, const DataLogContent& content);

}  // namespace Forms
