/*
 * Turns the protocol's two date forms into Unix seconds in the server's local time, and seconds
 * back into text. Both parsers check the fixed length and separators, read digit runs at fixed
 * positions, and leave range checks and the real-day test to localTime. nextDay steps a calendar
 * day and lets mktime normalise it.
 */
#include "smscenter/TimeText.h"

#include <cstdio>
#include <ctime>

namespace smscenter {

namespace {

// Callers must have checked the length first: indices are not bounded here. Only plain digits
// pass, so the value is never negative.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// mktime normalises 30 February into March; a date that comes back changed did not exist.
std::optional<std::int64_t> localTime(int year, int month, int day, int hour, int minute) {
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    // -1 lets mktime decide whether daylight saving is in force on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // Example: day 31, month 2, 2024 comes back as 2 March, so the month differs and the date is
    // rejected.
    if (t == static_cast<std::time_t>(-1) || tm.tm_year != year - 1900 || tm.tm_mon != month - 1 ||
        tm.tm_mday != day) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(t);
}

} // namespace

std::optional<std::int64_t> parseScheduleDate(std::string_view text) {
    if (text.size() != 12) {
        return std::nullopt;
    }
    // Example: "150320241430" reads as day 15, month 3, year 2024, 14:30.
    const auto day = digits(text, 0, 2), month = digits(text, 2, 2), year = digits(text, 4, 4),
               hour = digits(text, 8, 2), minute = digits(text, 10, 2);
    if (!day || !month || !year || !hour || !minute) {
        return std::nullopt;
    }
    return localTime(*year, *month, *day, *hour, *minute);
}

std::optional<std::int64_t> parseDay(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    return localTime(*year, *month, *day, 0, 0);
}

std::int64_t nextDay(std::int64_t midnight) {
    const std::time_t t = static_cast<std::time_t>(midnight);
    std::tm tm{};
    localtime_r(&t, &tm);
    // An overflowing day is normalised by mktime, so 31 January becomes 1 February; across a clock
    // change the step is 23 or 25 hours.
    tm.tm_mday += 1;
    tm.tm_hour = 0;
    tm.tm_min = 0;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

std::string formatDateTime(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[80];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

} // namespace smscenter
