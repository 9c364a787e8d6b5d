#pragma once

// A form timer that reads the one injectable clock: it raises Timer once the clock has passed the interval
// since the last tick, so tests move the clock and poll instead of sleeping.

#include <QObject>
#include <QTimer>

#include "common/Clock.h"

#include <chrono>

namespace dialogs {

class ClockTimer final : public QObject {
    Q_OBJECT
public:
    explicit ClockTimer(QObject* parent = nullptr);

    void setInterval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const { return m_interval; }

    // Enabling starts a full interval from the clock's now; disabling drops any tick not yet raised.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // Raises Timer once when the clock has reached the due time, the next interval counted from now. The
    // event loop calls it when the interval has passed in real time; tests call it after moving the clock.
    void poll();

signals:
    void Timer();

private:
    void schedule();

    QTimer m_wake;
    std::chrono::milliseconds m_interval{1000};
    bool m_enabled = false;
    Clock::TimePoint m_due{};
};

} // namespace dialogs
