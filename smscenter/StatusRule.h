#pragma once

// How a number's delivery ends. Header-only so that tests can predict a report without linking the server.

#include <cstdint>
#include <string>
#include <string_view>

namespace smscenter {

// The final status digit of one number of one message: 3 delivered (70 %), 5 timed out (10 %), 2, 4, 6 or 9
// rejected (5 % each). It depends on the message ID and the number alone, so a report reads the same on every
// run and after a restart.
inline int finalStatusDigit(std::int64_t msgId, std::string_view gsm) {
    std::uint32_t h = 2166136261u;
    auto feed = [&h](std::string_view bytes) {
        for (unsigned char c : bytes) {
            h ^= c;
            h *= 16777619u;
        }
    };
    feed(std::to_string(msgId));
    feed(":");
    feed(gsm);
    // FNV alone leaves the low bits of similar numbers correlated; mix before taking the remainder.
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    static constexpr int digits[20] = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 5, 2, 4, 6, 9};
    return digits[h % 20];
}

// The digit a status line carries at time `now`: "0" until the send is due, "1" while it settles, then final.
inline int statusDigitAt(std::int64_t now, std::int64_t due, std::int64_t settleSeconds, int finalDigit) {
    if (now < due) {
        return 0;
    }
    if (now < due + settleSeconds) {
        return 1;
    }
    return finalDigit;
}

} // namespace smscenter
