#pragma once

// One poll's work without widgets: on a worker, the list request and the durable keeping of an answer that
// holds messages; on the user-interface thread, the filing of every kept answer into "SMS Inbox", oldest
// first, each message one item.

#include "inbox/InboxSpool.h"

#include <cstddef>
#include <functional>
#include <string>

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

// What the worker brings back.
struct FetchOutcome {
    std::string answer;
    // The answer holds messages and is in the spool now.
    bool kept = false;
    // The answer holds messages but could not be kept (why): it is then filed from memory.
    std::string keepFailure;
};

// Runs on a worker: lists the unread messages and keeps an answer that holds any. Reads nothing but the
// snapshot.
FetchOutcome FetchIntoSpool(const PollSnapshot& snapshot);

struct FilingOutcome {
    std::size_t filed = 0;
    // False when a failure stopped the filing; what is not filed stays in the spool.
    bool complete = true;
    std::string failure;
};

// How many messages are filed in one delivery batch of the folder's store: flushed to disk together and
// appearing together. Small enough that the window stays responsive between batches.
inline constexpr std::size_t kFilingBatch = 256;

// Files every entry of the spool, oldest first, in batches of kFilingBatch messages, and removes each
// entry once all its messages are items of the folder. The entry's count of filed messages moves past a
// batch once the batch is committed; a batch that fails leaves none of its messages in the folder. An
// entry whose filing was cut short resumes after the last item that reached the folder, so no message is
// filed twice. yield, when given, runs after each batch, outside it.
FilingOutcome FileSpool(const InboxSpool& spool, host::Folder& folder,
                        const std::function<void()>& yield = {});

// Files the messages of an answer straight from memory, when it could not be kept; in batches likewise.
FilingOutcome FileAnswer(std::string_view answer, host::Folder& folder,
                         const std::function<void()>& yield = {});

// One message as an item of the folder: subject "Tavrilo - Gelen mesaj", the four-line body, saved, then
// moved to the folder.
void FileMessage(host::Folder& folder, std::string_view gsmNo, std::string_view tarih,
                 std::string_view mesaj);

} // namespace inbox
