#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace smscenter {

// The wall clock plus an offset that the admin API moves forward, so that scheduled sends and settle delays
// can be tested without waiting for them.
class ServerClock {
public:
    explicit ServerClock(std::int64_t offset = 0) : m_offset(offset) {}

    // Seconds since the epoch, as the server sees them.
    std::int64_t now() const {
        const auto wall = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration_cast<std::chrono::seconds>(wall).count() + m_offset.load();
    }

    // Moves the clock by `seconds`; the new offset.
    std::int64_t advance(std::int64_t seconds) { return m_offset += seconds; }

private:
    std::atomic<std::int64_t> m_offset;
};

} // namespace smscenter
