#include "inbox/InboxPoll.h"

#include <utility>

namespace inbox {

void Delivery::add(const Delivery& more) {
    if (filed == 0) {
        firstSender = more.firstSender;
    }
    filed += more.filed;
    rejected.insert(rejected.end(), more.rejected.begin(), more.rejected.end());
    if (complete && !more.complete) {
        complete = false;
        failure = more.failure;
    }
}

Delivery InboxPollReporter::handOutSpool(const InboxSpool&) {
    return {};
}

Delivery InboxPollReporter::handOutHeld(std::vector<HeldAnswer>&) {
    return {};
}

InboxPoll::InboxPoll(InboxPollReporter& reporter, std::vector<HeldAnswer>& held,
                     std::filesystem::path spoolFolder)
    : m_reporter(reporter), m_held(held), m_spool(std::move(spoolFolder)) {}

bool InboxPoll::take(std::chrono::milliseconds wait) {
    m_lock = SpoolLock::acquire(m_spool.folder(), wait);
    return m_lock.has_value();
}

void InboxPoll::takeWithoutSpool() {
    m_lock = SpoolLock::none();
}

Delivery InboxPoll::deliver() {
    return deliver(true);
}

Delivery InboxPoll::deliver(bool spool) {
    const std::shared_ptr<host::Folder> folder = m_reporter.folder();
    Delivery delivery;
    if (!folder) {
        if (spool) {
            delivery.add(m_reporter.handOutSpool(m_spool));
        }
        delivery.add(m_reporter.handOutHeld(m_held));
        return delivery;
    }
    const auto yield = [this] { m_reporter.yield(); };
    if (spool) {
        const FilingOutcome spooled = FileSpool(m_spool, *m_lock, *folder, yield);
        delivery.add(
            {spooled.filed, spooled.firstSender, spooled.rejected, spooled.complete, spooled.failure});
    }
    // Oldest first; one that still cannot be filed keeps its place and those after it wait too.
    while (!m_held.empty()) {
        HeldAnswer held = std::move(m_held.front());
        m_held.erase(m_held.begin());
        const FilingOutcome outcome = FileHeld(held, *folder, yield);
        delivery.add({outcome.filed, outcome.firstSender, {}, outcome.complete, outcome.failure});
        if (!outcome.complete) {
            m_held.insert(m_held.begin(), std::move(held));
            break;
        }
    }
    return delivery;
}

FetchOutcome InboxPoll::Fetch(const PollSnapshot& snapshot) {
    return FetchIntoSpool(snapshot);
}

Delivery InboxPoll::end(const FetchOutcome& fetched) {
    if (!fetched.kept && !fetched.keepFailure.empty() && fetched.messages > 0) {
        // The spool could not keep the answer (the disk full, say): this filer holds it. The spool is left
        // alone until the next poll: what the failed keep may have left there holds the same messages.
        m_reporter.notKept(fetched.keepFailure);
        m_held.push_back({NewAnswerIdentity(), fetched.answer, 0});
        return deliver(false);
    }
    return deliver(true);
}

} // namespace inbox
