#pragma once

// What the wait form shows, worked out from the two progress counters once a second, without a window.

#include <cstdint>
#include <string>

namespace dialogs {

// Rounds to the nearest whole number, a half to the even neighbour (2.5 gives 2, 3.5 gives 4).
std::int64_t RoundHalfEven(double value);

inline constexpr const char* kRateSuffix = " kayıt/saniye";

// What the wait form shows between two ticks.
struct WaitProgress {
    std::int32_t ticks = 0; // ticks since the form was loaded
    int bar = 0;            // 0..100
    std::string caption;    // "processed/total (%bar)"
    std::string rate;       // "n kayıt/saniye"
};

// One tick: counts it (a counter at its maximum stays there), sets the bar to the rounded percentage (1 when
// that rounds to 0), writes the caption with the bar's value and the rate per tick. A total of 0 leaves the
// bar and caption as they were; a percentage outside the bar's 0..100 leaves the bar as it was.
void AdvanceWaitProgress(WaitProgress& shown, std::int32_t processed, std::int32_t total);

} // namespace dialogs
