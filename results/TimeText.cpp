/*
 * Turns instants into fixed-width UTC text and back, and reads the shorter dates a user types.
 * UtcText and FromUtcText are a pair working to the microsecond, so digits finer than that are
 * lost on the way through text. ParseDate is more lenient about shape and returns either a range
 * or a message. Both readers take their fields through Digits and share the same year limits.
 */
#include "results/TimeText.h"

#include <charconv>
#include <cstdio>

namespace TestResults {

namespace {
using namespace std::chrono;

// Checked before the other messages quote the text, which bounds how much input they can echo.
constexpr std::size_t kLongestDate = 64;
// The clock counts nanoseconds in 64 bits: about 1677 to 2262 fit. Test records live well
// inside this.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2200;

// Exactly `width` digits at text[at]; nothing else.
std::optional<int> Digits(const std::string& text, std::size_t at, std::size_t width) {
    // This test comes before the loop so that text[i] stays inside the string. Signs and blanks
    // fail the digit test below, so "-1" or " 1" is no number here.
    if (at + width > text.size()) {
        return std::nullopt;
    }
    int v = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        v = v * 10 + (text[i] - '0');
    }
    return v;
}
}  // namespace

std::string UtcText(TimePoint t) {
    const auto micros = time_point_cast<microseconds>(t);
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970: one
    // microsecond before the epoch gives 1969-12-31 and 23:59:59.999999.
    const auto day = floor<days>(micros);
    const year_month_day ymd{day};
    const hh_mm_ss hms{micros - day};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()),
                  static_cast<long long>(hms.subseconds().count()));
    return buf;
}

std::optional<TimePoint> FromUtcText(const std::string& text) {
    // The size test must come first, since it makes the fixed indexes after it valid.
    if (text.size() != 27 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[26] != 'Z') {
        return std::nullopt;
    }
    const auto y = Digits(text, 0, 4), mo = Digits(text, 5, 2), d = Digits(text, 8, 2),
               h = Digits(text, 11, 2), mi = Digits(text, 14, 2), s = Digits(text, 17, 2),
               us = Digits(text, 20, 6);
    if (!y || !mo || !d || !h || !mi || !s || !us) {
        return std::nullopt;
    }
    const year_month_day ymd{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    // ok() refuses days such as 2026-02-30. The year limits must hold before the sum below, which
    // is counted in the clock's fine units and could overflow. A leap second written as 60 is
    // refused.
    if (!ymd.ok() || *y < kFirstYear || *y > kLastYear || *h > 23 || *mi > 59 || *s > 59) {
        return std::nullopt;
    }
    return time_point_cast<system_clock::duration>(sys_days{ymd} + hours{*h} + minutes{*mi} +
                                                   seconds{*s} + microseconds{*us});
}

// The length of the text, less a final Z, sets the precision: 10 characters name a day, 16 a
// minute, 19 a second. So "2026-12-24T09:24" gives first = 09:24:00 and after = 09:25:00.
DateParse ParseDate(const std::string& text) {
    const char* accepted = "use YYYY-MM-DD, YYYY-MM-DDTHH:MM or YYYY-MM-DDTHH:MM:SS (UTC)";
    if (text.size() > kLongestDate) {
        return {std::nullopt, "the date is too long; " + std::string(accepted)};
    }
    std::string t = text;
    if (!t.empty() && (t.back() == 'Z' || t.back() == 'z')) {
        t.pop_back();
    }
    // The length is compared first, so t[4] and t[7] exist; t[10] and t[13] are read for 16 or 19
    // characters, and t[16] for 19.
    const bool shapeOk = (t.size() == 10 || t.size() == 16 || t.size() == 19) && t[4] == '-' &&
                         t[7] == '-' &&
                         (t.size() == 10 || ((t[10] == 'T' || t[10] == 't' || t[10] == ' ') &&
                                             t[13] == ':' && (t.size() == 16 || t[16] == ':')));
    if (!shapeOk) {
        return {std::nullopt, "'" + text + "' is not a date; " + accepted};
    }
    const auto y = Digits(t, 0, 4), mo = Digits(t, 5, 2), d = Digits(t, 8, 2);
    if (!y || !mo || !d) {
        return {std::nullopt, "'" + text + "' is not a date; " + accepted};
    }
    const year_month_day ymd{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    if (!ymd.ok()) {
        return {std::nullopt, "'" + text + "' is not a day of the calendar"};
    }
    if (*y < kFirstYear || *y > kLastYear) {
        return {std::nullopt, "'" + text + "' is outside the years " + std::to_string(kFirstYear) +
                                  " to " + std::to_string(kLastYear)};
    }
    TimePoint first = time_point_cast<system_clock::duration>(sys_days{ymd});
    system_clock::duration length = days{1};
    if (t.size() >= 16) {
        const auto h = Digits(t, 11, 2), mi = Digits(t, 14, 2);
        // A 16-character time has no seconds field, so zero stands in and the checks below serve
        // both forms.
        const auto s = t.size() == 19 ? Digits(t, 17, 2) : std::optional<int>(0);
        if (!h || !mi || !s) {
            return {std::nullopt, "'" + text + "' is not a date; " + accepted};
        }
        if (*h > 23 || *mi > 59 || *s > 59) {
            return {std::nullopt, "'" + text + "' is not a time of day"};
        }
        first += hours{*h} + minutes{*mi} + seconds{*s};
        length = t.size() == 19 ? system_clock::duration(seconds{1})
                                : system_clock::duration(minutes{1});
    }
    return {DateRange{first, first + length}, {}};
}

}  // namespace TestResults
