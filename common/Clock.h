#pragma once

#include <chrono>
#include <functional>
#include <string>

// The one clock the add-in reads. Tests set it to a fixed or stepping time.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Source = std::function<TimePoint()>;

    static TimePoint now();
    // Replaces the time source; an empty source puts the system clock back.
    static void setSource(Source source);
    // Makes now() return the same instant until changed.
    static void setFixed(TimePoint instant);
    static void reset() { setSource({}); }
};

// Broken-down local time of an instant.
struct LocalDateTime {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

LocalDateTime toLocal(Clock::TimePoint instant);
Clock::TimePoint fromLocal(const LocalDateTime& local);

// "yyyy-MM-dd HH:mm:ss": how times are written to the database, so that text order is time order.
std::string formatDbDateTime(Clock::TimePoint instant);
