/*
 * Reads time from a replaceable source kept in a function-local static, falling back to the system
 * clock when that source is empty. It also converts instants to and from local broken-down time
 * and the database's text form.
 */
#include "common/Clock.h"

#include <cstdio>
#include <ctime>

namespace {
Clock::Source& source() {
    static Clock::Source current;
    return current;
}
} // namespace

Clock::TimePoint Clock::now() {
    const Source& s = source();
    return s ? s() : std::chrono::system_clock::now();
}

void Clock::setSource(Source s) {
    source() = std::move(s);
}

void Clock::setFixed(TimePoint instant) {
    setSource([instant] { return instant; });
}

LocalDateTime toLocal(Clock::TimePoint instant) {
    const std::time_t t = std::chrono::system_clock::to_time_t(instant);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

Clock::TimePoint fromLocal(const LocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = local.year - 1900;
    tm.tm_mon = local.month - 1;
    tm.tm_mday = local.day;
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // -1 lets mktime decide whether daylight saving applies. mktime also normalises out-of-range
    // fields, so month 13 becomes January of the next year.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

std::string formatDbDateTime(Clock::TimePoint instant) {
    const LocalDateTime l = toLocal(instant);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", l.year, l.month, l.day, l.hour,
                  l.minute, l.second);
    return text;
}
