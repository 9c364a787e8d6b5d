#pragma once

// Dates as the protocol writes them, read and written in the server's local time zone.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace smscenter {

// "ddMMyyyyHHmm" (a scheduled send); nullopt unless it is twelve digits naming a real minute.
std::optional<std::int64_t> parseScheduleDate(std::string_view text);

// "yyyy-MM-dd": the local midnight that starts the day; nullopt unless it names a real day.
std::optional<std::int64_t> parseDay(std::string_view text);

// The local midnight one calendar day after `midnight` (not always 86400 s later).
std::int64_t nextDay(std::int64_t midnight);

// "dd.MM.yyyy HH:mm:ss" in local time.
std::string formatDateTime(std::int64_t time);

} // namespace smscenter
