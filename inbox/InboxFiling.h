#pragma once

// One poll's work without widgets: on a worker, the list request, its answer written to the spool as it
// arrives; on the filer's thread, the filing of every kept answer into "SMS Inbox", oldest first, each
// message one item. Both run while the filer holds the spool's lock.

#include "inbox/InboxSpool.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace host {
class Folder;
}

namespace inbox {

// What a poll's worker needs, copied when the poll starts.
struct PollSnapshot {
    std::string url; // the service's page
    std::string user;
    std::string password;
    std::filesystem::path spoolFolder;
};

// An answer with messages that only this process holds (the spool could not keep it), and how many of its
// messages are filed. Its identity names its items as a spool entry's does.
struct HeldAnswer {
    std::string identity;
    std::string answer;
    std::size_t filed = 0;
};

// What the worker brings back.
struct FetchOutcome {
    // The answer as decoded; "-1" when the exchange failed.
    std::string answer;
    // How many messages the answer holds.
    std::size_t messages = 0;
    // The messages are in the spool now: a whole answer, or the complete messages of one that broke off.
    bool kept = false;
    // The answer holds messages but could not be kept (why): the caller holds it in memory.
    std::string keepFailure;
    // The answer was not one of the service's (a cut or malformed list, a page): kept there, never filed.
    std::filesystem::path rejected;
};

// Runs on a worker, while the caller holds the spool's lock: lists the unread messages, writing the answer
// to the spool as it arrives. Reads nothing but the snapshot.
FetchOutcome FetchIntoSpool(const PollSnapshot& snapshot);

// The messages of an answer: (number, date, text) each, in order. Of a cut answer only the complete ones.
struct Message {
    std::string gsmNo, tarih, mesaj;
};
std::vector<Message> MessagesOf(std::string_view answer, bool cut = false);

struct FilingOutcome {
    std::size_t filed = 0;
    // False when a failure stopped the filing; what is not filed stays in the spool (or in memory).
    bool complete = true;
    std::string failure;
    // Answers kept by the spool that turned out to hold no complete message, moved to rejected/.
    std::vector<std::filesystem::path> rejected;
    // The first message filed, for the notice of a poll.
    std::string firstSender;
};

// How many messages are filed in one delivery batch of the folder's store: flushed to disk together and
// appearing together. Small enough that the window stays responsive between batches.
inline constexpr std::size_t kFilingBatch = 256;

// The filing key of message `index` of the answer `identity`: its item's Message-ID.
std::string FilingKey(std::string_view identity, std::size_t index);

// Recovers what killed runs left in the spool, then files every entry, oldest first, in batches of
// kFilingBatch messages, and removes each entry once all its messages are items of the folder. The entry's
// count of filed messages moves past a batch once the batch is committed; a batch that fails leaves none
// of its messages in the folder. An entry whose filing was cut short resumes after the last of its items
// that reached the folder (found by their filing keys), so no message is filed twice. yield, when given,
// runs after each batch, outside it. The caller holds the spool's lock.
FilingOutcome FileSpool(const InboxSpool& spool, const SpoolLock& lock, host::Folder& folder,
                        const std::function<void()>& yield = {});

// Files the messages of an answer held in memory, from held.filed on, in batches likewise; held.filed
// follows every committed batch.
FilingOutcome FileHeld(HeldAnswer& held, host::Folder& folder, const std::function<void()>& yield = {});

// One message as an item of the folder: subject "Tavrilo - Gelen mesaj", the four-line body, its filing
// key, saved, then moved to the folder.
void FileMessage(host::Folder& folder, std::string_view gsmNo, std::string_view tarih, std::string_view mesaj,
                 const std::string& filingKey = {});

} // namespace inbox
