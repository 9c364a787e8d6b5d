#include "inbox/frmSMSGelenKutusu.h"

#include "common/DoEvents.h"
#include "common/RequestRunner.h"
#include "common/State.h"
#include "common/WebAddresses.h"
#include "inbox/InboxFiling.h"
#include "inbox/InboxForms.h"
#include "inbox/mdlInteraktif.h"
#include "store/AccountStore.h"
#include "store/LocalStore.h"

#include <QCloseEvent>
#include <QPointer>

#include <charconv>
#include <limits>

namespace inbox {

namespace {

constexpr int kTickMs = 1000;

// One filing at a time in the whole program: a form loaded again while the old one still files (its
// yields run the event loop) waits for its next poll instead of filing the same entries.
bool g_filing = false;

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

std::size_t frmSMSGelenKutusu::fileSpool() {
    const std::shared_ptr<host::Folder> folder = mdlGenel::SmsInboxFolder;
    if (g_filing || !folder) {
        return 0;
    }
    g_filing = true;
    const FilingOutcome outcome = FileSpool(InboxSpool(DefaultSpoolFolder()), *folder, [] { DoEvents(); });
    g_filing = false;
    return outcome.filed;
}

void frmSMSGelenKutusu::fileLeftovers() {
    if (m_polling || m_unloaded) {
        return;
    }
    // Filed as a poll would file them: no tick is counted meanwhile.
    m_polling = true;
    Timer1.stop();
    QPointer<frmSMSGelenKutusu> self(this);
    const std::size_t filed = fileSpool();
    if (!self) {
        return;
    }
    if (filed > 0) {
        Beep();
    }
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
    QPointer<frmSMSGelenKutusu> self(this);
    // Answers kept by an earlier poll that could not file them (or by a run that ended first).
    const std::size_t leftovers = fileSpool();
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
    requests::Start<FetchOutcome>(
        this,
        [snapshot] {
            try {
                return FetchIntoSpool(snapshot);
            } catch (...) {
                // Whatever went wrong, the poll must end.
                return FetchOutcome{"-1", false, {}};
            }
        },
        [this, leftovers, fromTick](FetchOutcome fetched) {
            if (m_unloaded) {
                // The next form files what was kept.
                return;
            }
            QPointer<frmSMSGelenKutusu> self(this);
            std::size_t filed = leftovers;
            if (fetched.kept) {
                filed += fileSpool();
            } else if (!fetched.keepFailure.empty()) {
                // The spool refused the answer (the disk full, say): filing it now is its only chance.
                if (const std::shared_ptr<host::Folder> folder = mdlGenel::SmsInboxFolder;
                    folder && !g_filing) {
                    g_filing = true;
                    filed += FileAnswer(fetched.answer, *folder, [] { DoEvents(); }).filed;
                    g_filing = false;
                }
            }
            if (self) {
                endPoll(filed, fromTick);
            }
        });
}

void frmSMSGelenKutusu::endPoll(std::size_t filed, bool fromTick) {
    if (filed > 0) {
        Beep();
    }
    m_polling = false;
    if (fromTick && !m_unloaded) {
        m_counter = 0;
        Timer1.start();
    }
    emit pollEnded();
}

} // namespace inbox
