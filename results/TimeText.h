#pragma once
// Times in the database: UTC text of one fixed width ("2026-12-25T09:24:35.123456Z"), so that
// both engines order and compare them as text, and a person reading the table reads a date.
// The query options' dates: "YYYY-MM-DD", optionally with "THH:MM" or "THH:MM:SS" (a blank
// for the T), optionally ending in "Z"; always UTC.

#include <chrono>
#include <optional>
#include <string>

namespace TestResults {

using TimePoint = std::chrono::system_clock::time_point;

std::string UtcText(TimePoint t);
std::optional<TimePoint> FromUtcText(const std::string& text);

// A date as the options take it: the first instant it names, and the first instant after it
// (a day for a date, a minute or a second for a time), so `--until 2026-12-24` takes the
// whole of that day.
struct DateRange {
    TimePoint first;
    TimePoint after;
};
struct DateParse {
    std::optional<DateRange> range;
    std::string problem;
};
DateParse ParseDate(const std::string& text);

}  // namespace TestResults
