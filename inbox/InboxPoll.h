#pragma once

// One poll of the incoming-SMS service, without widgets, shared by the polling form and the tavrilo command:
// the spool's lock, the answers kept by earlier polls, the list request into the spool, the answers the spool
// could not keep held in memory, and the filing of everything kept into "SMS Inbox" (or, without a folder,
// whatever the caller does with it). The poll runs in two halves so that the request can run on a worker:
// begin() and end() on the filer's thread, Fetch() anywhere.

#include "inbox/InboxFiling.h"
#include "inbox/InboxSpool.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {
class Folder;
}

namespace inbox {

// What one delivery of the kept answers gave.
struct Delivery {
    std::size_t filed = 0;
    // Who sent the first message filed.
    std::string firstSender;
    // Answers that turned out to hold no complete message, moved to rejected/.
    std::vector<std::filesystem::path> rejected;
    // False when a failure stopped the delivery: what is not delivered stays in the spool, or held.
    bool complete = true;
    std::string failure;
    void add(const Delivery& more);
};

// How a poll reaches its user.
class InboxPollReporter {
public:
    virtual ~InboxPollReporter() = default;
    // The folder messages are filed into; null when there is none (then the two below decide).
    virtual std::shared_ptr<host::Folder> folder() = 0;
    // Without a folder: delivers the answers of the spool some other way, each leaving the spool once it
    // is delivered. By default nothing is delivered: the answers wait for a folder.
    virtual Delivery handOutSpool(const InboxSpool& spool);
    // Without a folder: the same for the answers held in memory, removing those it delivered.
    virtual Delivery handOutHeld(std::vector<HeldAnswer>& held);
    // Runs between two filing batches.
    virtual void yield() {}
    // The spool could not keep an answer that holds messages (why): the poll holds it in memory.
    virtual void notKept(const std::string& reason) { (void)reason; }
};

class InboxPoll {
public:
    // `held` keeps the answers with messages that neither the spool nor the folder took, from one poll to the
    // next of the same filer, oldest first.
    InboxPoll(InboxPollReporter& reporter, std::vector<HeldAnswer>& held,
              std::filesystem::path spoolFolder = DefaultSpoolFolder());

    // Takes the spool's lock, waiting up to `wait` for another filer; false when that one still holds it.
    // Throws std::system_error when the spool folder or its lock file cannot be made.
    bool take(std::chrono::milliseconds wait);
    // Goes on without a spool that cannot even be made: only the answers held in memory are filed.
    void takeWithoutSpool();

    // Delivers every kept answer, oldest first: the spool's, then those held. Only after take().
    Delivery deliver();

    // The list request, its answer written to the spool as it arrives; safe on a worker, as it reads nothing
    // but the snapshot. A failed exchange is the answer "-1"; a failure of this computer throws.
    static FetchOutcome Fetch(const PollSnapshot& snapshot);

    // After Fetch: everything kept is delivered; an answer with messages that the spool could not keep is
    // held and delivered with the other held answers, the spool then waiting for the next poll.
    Delivery end(const FetchOutcome& fetched);

private:
    Delivery deliver(bool spool);

    InboxPollReporter& m_reporter;
    std::vector<HeldAnswer>& m_held;
    InboxSpool m_spool;
    std::optional<SpoolLock> m_lock;
};

} // namespace inbox
