#pragma once

// The delivery-status model: the one-digit status the message center reports for each number, the text a
// report row carries for it, and the class it is counted in.

#include <array>
#include <cstdint>
#include <string_view>

namespace reports {

// The four classes a report counts, in the order of its summary boxes.
enum class StatusClass : std::uint8_t { Pending = 0, Delivered = 1, TimedOut = 2, Rejected = 3 };

inline constexpr std::string_view kBeklemede = "Beklemede";
inline constexpr std::string_view kIletildi = "İletildi";
inline constexpr std::string_view kZamanAsimi = "Zaman Aşımı";
inline constexpr std::string_view kReddedildi = "Reddedildi";

// The class of each status digit: 0 and 1 pending, 3 delivered, 5 timed out, the others rejected.
inline constexpr std::array<StatusClass, 10> kClassOfDigit{
    StatusClass::Pending,  StatusClass::Pending,  StatusClass::Rejected, StatusClass::Delivered,
    StatusClass::Rejected, StatusClass::TimedOut, StatusClass::Rejected, StatusClass::Rejected,
    StatusClass::Rejected, StatusClass::Rejected};

// The class of a status; every value that is no digit, negative ones and those above 9, is rejected.
constexpr StatusClass statusClass(std::int16_t gel) {
    return gel >= 0 && gel <= 9 ? kClassOfDigit[static_cast<std::size_t>(gel)] : StatusClass::Rejected;
}

// The text of each class, as the report list's Durum field and the status filters spell it.
inline constexpr std::array<std::string_view, 4> kStatusTexts{kBeklemede, kIletildi, kZamanAsimi,
                                                              kReddedildi};

constexpr std::string_view statusText(StatusClass status) {
    return kStatusTexts[static_cast<std::size_t>(status)];
}

// The Durum text of a status.
constexpr std::string_view MesajDurumu(std::int16_t gel) {
    return statusText(statusClass(gel));
}

// The four counts of a report.
struct StatusCounts {
    std::array<std::int64_t, 4> byClass{};

    std::int64_t& operator[](StatusClass status) { return byClass[static_cast<std::size_t>(status)]; }
    std::int64_t operator[](StatusClass status) const { return byClass[static_cast<std::size_t>(status)]; }
    std::int64_t pending() const { return (*this)[StatusClass::Pending]; }
    std::int64_t delivered() const { return (*this)[StatusClass::Delivered]; }
    std::int64_t timedOut() const { return (*this)[StatusClass::TimedOut]; }
    std::int64_t rejected() const { return (*this)[StatusClass::Rejected]; }
    bool operator==(const StatusCounts&) const = default;
};

} // namespace reports
