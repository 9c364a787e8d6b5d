/*
 * Works out what the wait form shows, one call per tick, from the processed and total counters,
 * keeping its state in the WaitProgress passed in.
 */
#include "dialogs/WaitProgress.h"

#include <cmath>
#include <limits>

namespace dialogs {

std::int64_t RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double rounded = lower;
    if (fraction > 0.5) {
        rounded = lower + 1;
    } else if (fraction == 0.5) {
        // At an exact half the even neighbour wins: 2.5 has lower 2, which is even, giving 2; -2.5
        // has lower -3, odd, giving -2.
        rounded = std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
    }
    return static_cast<std::int64_t>(rounded);
}

void AdvanceWaitProgress(WaitProgress& shown, std::int32_t processed, std::int32_t total) {
    if (shown.ticks < std::numeric_limits<std::int32_t>::max()) {
        ++shown.ticks;
    }
    if (total != 0) {
        const std::int64_t percent =
            RoundHalfEven(static_cast<double>(processed) / static_cast<double>(total) * 100.0);
        // The bar refuses a value outside its range and keeps the one it has.
        if (percent >= 0 && percent <= 100) {
            // A small start still shows movement: 1 of 1000 is 0.1%, which rounds to 0 and is
            // shown as 1.
            shown.bar = percent != 0 ? static_cast<int>(percent) : 1;
        }
        shown.caption =
            std::to_string(processed) + "/" + std::to_string(total) + " (%" + std::to_string(shown.bar) + ")";
    }
    // ticks is at least 1 here.
    shown.rate = std::to_string(RoundHalfEven(static_cast<double>(processed) / shown.ticks)) + kRateSuffix;
}

} // namespace dialogs
