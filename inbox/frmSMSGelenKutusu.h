#pragma once

// The hidden polling form: a one-second timer counts ticks and, every poll period, asks the incoming-SMS
// service for the unread messages and files them as items of "SMS Inbox". The request runs on a worker;
// the answer is kept in the spool before filing, and the filing runs here, on the user-interface thread.

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

namespace inbox {

class InboxPoll;
struct Delivery;

inline constexpr const char* kPollingFormName = "frmSMSGelenKutusu";

// The poll period used when interaktif_kontrol is absent or not a whole number: the settings dialog's
// default.
inline constexpr std::int32_t kDefaultPollPeriod = 60;

class frmSMSGelenKutusu final : public QWidget {
    Q_OBJECT
public:
    // Form_Load: hidden, the period read from interaktif_kontrol, the counter at 0, Timer1 running. Answers
    // left in the spool by an earlier run are filed as soon as the event loop runs.
    explicit frmSMSGelenKutusu(QWidget* parent = nullptr);
    ~frmSMSGelenKutusu() override;

    // One tick: the counter goes up by one; when it reaches the period, Timer1 stops and a poll starts,
    // and when the poll ends Timer1 runs again with the counter back at 0.
    void Timer1_Timer();

    // One poll: files what the spool holds, then (unless flg_interaktif_kullan is "0") lists the unread
    // messages on a worker and files them when the answer is back. One beep when anything was filed. Shows
    // no message, whatever happens. A call while a poll runs does nothing.
    void CheckInbox();

    std::int32_t pollPeriod() const { return m_period; }
    std::int32_t tickCount() const { return m_counter; }
    bool timerEnabled() const { return Timer1.isActive(); }
    bool polling() const { return m_polling; }

signals:
    // A poll (or the filing of the leftovers at load) has ended.
    void pollEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void fileLeftovers();
    // A poll holding the spool's lock, or nothing while another filer holds it.
    static std::shared_ptr<InboxPoll> startPoll();
    // One beep and a desktop notification when anything was filed.
    static void announce(const Delivery& filed);
    void endPoll(const Delivery& filed, bool fromTick);

    QTimer Timer1;
    std::int32_t m_period = 0;
    std::int32_t m_counter = 0;
    bool m_polling = false;
    bool m_unloaded = false;
};

} // namespace inbox
