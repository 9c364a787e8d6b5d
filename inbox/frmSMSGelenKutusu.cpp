#include "inbox/frmSMSGelenKutusu.h"

#include "common/DoEvents.h"
#include "common/HostTexts.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "common/WebAddresses.h"
#include "inbox/InboxFiling.h"
#include "inbox/InboxForms.h"
#include "inbox/InboxPoll.h"
#include "inbox/mdlInteraktif.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"

#include <QCloseEvent>
#include <QPointer>

#include <charconv>
#include <chrono>
#include <limits>
#include <optional>
#include <vector>

namespace inbox {

namespace {

constexpr int kTickMs = 1000;

// Answers with messages that neither the spool nor the folder could take (both disks full): this process
// is their only keeper, and each poll tries to file them first.
std::vector<HeldAnswer> g_held;

// The form's polls file into "SMS Inbox" while it exists, letting the window run between batches, and
// show nothing else.
class FormPollReporter final : public InboxPollReporter {
public:
    std::shared_ptr<host::Folder> folder() override { return mdlGenel::SmsInboxFolder; }
    void yield() override { DoEvents(); }
};
FormPollReporter g_reporter;

// interaktif_kontrol as a whole number; the default when it is absent, not a whole number or out of range.
std::int32_t readPollPeriod() {
    std::string text;
    try {
        text = store::ReadParam("interaktif_kontrol");
    } catch (...) {
        return kDefaultPollPeriod;
    }
    std::int32_t period = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, period);
    return error == std::errc() && stop == end && !text.empty() ? period : kDefaultPollPeriod;
}

} // namespace

frmSMSGelenKutusu::frmSMSGelenKutusu(QWidget* parent) : QWidget(parent) {
    setObjectName(kPollingFormName);
    setAttribute(Qt::WA_DontShowOnScreen);
    m_period = readPollPeriod();
    m_counter = 0;
    Timer1.setObjectName("Timer1");
    Timer1.setInterval(kTickMs);
    connect(&Timer1, &QTimer::timeout, this, &frmSMSGelenKutusu::Timer1_Timer);
    Timer1.start();
    // Not here: filing yields to the event loop, which a constructor must not do.
    QTimer::singleShot(0, this, &frmSMSGelenKutusu::fileLeftovers);
}

frmSMSGelenKutusu::~frmSMSGelenKutusu() = default;

void frmSMSGelenKutusu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Never seen on screen.
    QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

void frmSMSGelenKutusu::closeEvent(QCloseEvent* event) {
    // Unloaded: no tick and no poll any more, though the widget lives until the event loop deletes it.
    m_unloaded = true;
    Timer1.stop();
    event->accept();
}

void frmSMSGelenKutusu::Timer1_Timer() {
    if (m_unloaded) {
        return;
    }
    if (m_counter < std::numeric_limits<std::int32_t>::max()) {
        ++m_counter;
    }
    if (m_counter == m_period) {
        Timer1.stop();
        CheckInbox();
    }
}

void frmSMSGelenKutusu::announce(const Delivery& filed) {
    if (filed.filed > 0) {
        Beep();
        mdlGenel::NotifyFiled(filed.filed, filed.firstSender);
    }
}

std::shared_ptr<InboxPoll> frmSMSGelenKutusu::startPoll() {
    auto poll = std::make_shared<InboxPoll>(g_reporter, g_held);
    try {
        // Never waits: the other filer (the tavrilo command, another window) files this round's messages.
        if (!poll->take(std::chrono::milliseconds(0))) {
            return nullptr;
        }
    } catch (...) {
        // A spool that cannot even be made: the poll still files what it fetches, from memory.
        poll->takeWithoutSpool();
    }
    return poll;
}

void frmSMSGelenKutusu::fileLeftovers() {
    if (m_polling || m_unloaded) {
        return;
    }
    // Filed as a poll would file them: no tick is counted meanwhile.
    m_polling = true;
    Timer1.stop();
    QPointer<frmSMSGelenKutusu> self(this);
    Delivery filed;
    if (const std::shared_ptr<InboxPoll> poll = startPoll()) {
        filed = poll->deliver();
    }
    if (!self) {
        return;
    }
    announce(filed);
    m_polling = false;
    if (!m_unloaded) {
        Timer1.start();
    }
    emit pollEnded();
}

void frmSMSGelenKutusu::CheckInbox() {
    if (m_polling || m_unloaded) {
        return;
    }
    const bool fromTick = !Timer1.isActive();
    m_polling = true;
    const std::shared_ptr<InboxPoll> poll = startPoll();
    if (!poll) {
        endPoll({}, fromTick);
        return;
    }
    QPointer<frmSMSGelenKutusu> self(this);
    // Answers kept by an earlier poll that could not file them (or by a run that ended first).
    const Delivery leftovers = poll->deliver();
    if (!self) {
        return;
    }
    PollSnapshot snapshot;
    try {
        if (store::ReadParam("flg_interaktif_kullan") == "0") {
            endPoll(leftovers, fromTick);
            return;
        }
        mdlInteraktif::InteraktifKullanici = store::ReadParam("interaktif_kullanici");
        mdlInteraktif::InteraktifSifre = store::InteractivePassword();
        snapshot = {mdlGenel::ColvaneUrl(), mdlInteraktif::InteraktifKullanici,
                    mdlInteraktif::InteraktifSifre, DefaultSpoolFolder()};
    } catch (...) {
        endPoll(leftovers, fromTick);
        return;
    }
    requests::Options options;
    // Once the list request is out, the service marks what it lists as read: its answer is received and
    // kept even if the form (or the add-in) goes meanwhile.
    options.keepOnceSent = true;
    requests::Start<FetchOutcome>(
        this,
        [snapshot] {
            try {
                return InboxPoll::Fetch(snapshot);
            } catch (...) {
                // Whatever went wrong, the poll must end.
                FetchOutcome failed;
                failed.answer = "-1";
                return failed;
            }
        },
        // The poll, and with it the lock, goes with this function: released once the filing ends, or when
        // the result is dropped.
        [this, poll, leftovers, fromTick](FetchOutcome fetched) {
            if (m_unloaded) {
                // The next form files what was kept.
                return;
            }
            QPointer<frmSMSGelenKutusu> self(this);
            Delivery filed = leftovers;
            filed.add(poll->end(fetched));
            if (self) {
                endPoll(filed, fromTick);
            }
        },
        options);
}

void frmSMSGelenKutusu::endPoll(const Delivery& filed, bool fromTick) {
    announce(filed);
    m_polling = false;
    if (fromTick && !m_unloaded) {
        m_counter = 0;
        Timer1.start();
    }
    emit pollEnded();
}

} // namespace inbox
