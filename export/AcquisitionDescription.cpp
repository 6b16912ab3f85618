/*
 * Derives what the writers print from an acquisition's settings: rates, input ranges, mode names,
 * unique column names and UTC times. The functions keep no state between calls, and only
 * TimeColumnRate builds on another, taking ActualRate's result where there is one.
 */
#include "export/AcquisitionDescription.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>

namespace DataExport {

std::optional<double> ActualRate(std::int32_t ratePeriodTics) {
    if (ratePeriodTics <= 0) {
        return std::nullopt;
    }
    return TimeBaseHz / static_cast<double>(ratePeriodTics);
}

double TimeColumnRate(const AcquisitionDescription& d) {
    // A period of 10000 tics gives 1000 samples per second whatever rate was typed. Without a
    // period the requested rate comes back as it is, so a caller that divides by it must handle 0.
    return ActualRate(d.ratePeriodTics).value_or(d.requestedRate);
}

std::optional<InputRange> InputRangeOfGain(float gain) {
    const float magnitude = std::fabs(gain);
    // Exact comparison works because these powers of two are exact floats; NaN differs from all
    // four and gets nothing. Gain -2 gives -5 to 5 V, gain 4 gives 0 to 2.5 V.
    if (magnitude != 1.0f && magnitude != 2.0f && magnitude != 4.0f && magnitude != 8.0f) {
        return std::nullopt;
    }
    const double span = 10.0 / static_cast<double>(magnitude);
    if (gain < 0.0f) {
        return InputRange{-span, span};
    }
    return InputRange{0.0, span};
}

std::string InputModeName(std::int16_t mode) {
    switch (mode) {
        case 0:
            return "single-ended";
        case 2:
            return "differential";
        case 3:
            return "pseudo-differential";
        default:
            return "mode " + std::to_string(mode);
    }
}

std::vector<EntryColumns> ColumnNames(const std::vector<ListEntry>& entries) {
    std::vector<EntryColumns> names;
    names.reserve(entries.size());
    std::map<std::int16_t, int> seen;
    for (const ListEntry& e : entries) {
        // Channels 3, 5, 3 give ch3_V, ch5_V and ch3_V_2.
        const int n = ++seen[e.channel];
        const std::string base = "ch" + std::to_string(e.channel);
        // Appended, not "_" + a temporary: GCC 12 at -O3 warns of an overlapping copy there.
        std::string suffix;
        if (n > 1) {
            suffix = '_';
            suffix += std::to_string(n);
        }
        names.push_back({base + "_V" + suffix, base + "_counts" + suffix});
    }
    return names;
}

std::string IsoUtcText(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(t);
    // Rounding down keeps the milliseconds within 0 to 999 before 1970 too: -0.25 s is second -1
    // plus 750 ms.
    const auto secs = floor<seconds>(ms);
    const std::time_t tt = system_clock::to_time_t(secs);
    std::tm utc{};
    gmtime_r(&tt, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>((ms - secs).count()));
    return text;
}

}  // namespace DataExport
