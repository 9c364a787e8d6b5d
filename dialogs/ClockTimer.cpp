/*
 * Drives the Timer signal from the injectable clock. A single-shot precise QTimer only wakes poll,
 * which compares the clock with the due time and then either waits again or raises one tick.
 * Enabling the timer, or changing its interval while it is enabled, restarts the count from now.
 */
#include "dialogs/ClockTimer.h"

#include <algorithm>

namespace dialogs {

ClockTimer::ClockTimer(QObject* parent) : QObject(parent) {
    m_wake.setSingleShot(true);
    m_wake.setTimerType(Qt::PreciseTimer);
    connect(&m_wake, &QTimer::timeout, this, &ClockTimer::poll);
}

void ClockTimer::setInterval(std::chrono::milliseconds interval) {
    // A zero or negative interval becomes 1 ms, so the wake timer always has something to wait
    // for.
    m_interval = std::max(interval, std::chrono::milliseconds(1));
    if (m_enabled) {
        m_due = Clock::now() + m_interval;
        schedule();
    }
}

void ClockTimer::setEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    if (enabled) {
        m_due = Clock::now() + m_interval;
        schedule();
    } else {
        m_wake.stop();
    }
}

void ClockTimer::poll() {
    if (!m_enabled) {
        return;
    }
    const Clock::TimePoint now = Clock::now();
    if (now < m_due) {
        schedule();
        return;
    }
    // One tick however long the clock was away, as a window timer does.
    m_due = now + m_interval;
    schedule();
    emit Timer();
}

void ClockTimer::schedule() {
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(m_due - Clock::now());
    // Waits at most one interval, even if the clock was moved back. Waits at least 1 ms when the
    // due time has already passed.
    m_wake.start(std::clamp(left, milliseconds(1), m_interval));
}

} // namespace dialogs
