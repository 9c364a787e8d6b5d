#include "inbox/InboxFiling.h"

#include "hostapi/HostApi.h"
#include "inbox/mdlInteraktif.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace inbox {

namespace {

struct Message {
    std::string gsmNo, mesaj, tarih;
};

std::vector<Message> messagesOf(std::string_view answer) {
    db::Recordset list = mdlInteraktif::InteraktifParse(answer);
    std::vector<Message> messages;
    messages.reserve(static_cast<std::size_t>(list.recordCount()));
    list.forEachRow([&messages](const db::RowRef& row) {
        messages.push_back({std::string(row.text(0)), std::string(row.text(1)), std::string(row.text(2))});
    });
    return messages;
}

// How many items of a cut-short filing a crash may have left without their count: the items of one
// batch, which are all in the folder before the (flushed) count moves past them.
constexpr std::size_t kRecheckWindow = kFilingBatch;

// Files messages[from, to) inside one delivery batch of the folder's store, so that they are flushed to
// disk together and appear together; nothing of them is kept when it fails.
void fileBatch(host::Folder& folder, const std::vector<Message>& messages, std::size_t from, std::size_t to) {
    const std::unique_ptr<host::DeliveryBatch> batch = folder.beginDeliveryBatch();
    for (std::size_t i = from; i < to; ++i) {
        FileMessage(folder, messages[i].gsmNo, messages[i].tarih, messages[i].mesaj);
    }
    if (batch) {
        batch->commit();
    }
}

// How many of messages[from...] are already the newest items of the folder, in order: the items a filing
// saved before it was cut short, without their count recorded.
std::size_t alreadyInFolder(host::Folder& folder, const std::vector<Message>& messages, std::size_t from) {
    host::Items& items = folder.items();
    const int count = items.count();
    const std::size_t window =
        std::min({messages.size() - from, static_cast<std::size_t>(std::max(count, 0)), kRecheckWindow});
    // The newest `window` items, oldest of them first; empty for one that is not ours.
    std::vector<std::string> newest;
    for (std::size_t i = 0; i < window; ++i) {
        const auto item = items.item(count - static_cast<int>(window) + 1 + static_cast<int>(i));
        const auto mail = item ? item->asMail() : nullptr;
        newest.push_back(mail && mail->subject() == mdlInteraktif::kInboxSubject ? mail->body()
                                                                                 : std::string());
    }
    for (std::size_t k = window; k > 0; --k) {
        bool same = true;
        for (std::size_t i = 0; i < k && same; ++i) {
            const Message& m = messages[from + i];
            same = newest[window - k + i] == mdlInteraktif::InboxItemBody(m.gsmNo, m.tarih, m.mesaj);
        }
        if (same) {
            return k;
        }
    }
    return 0;
}

} // namespace

FetchOutcome FetchIntoSpool(const PollSnapshot& snapshot) {
    FetchOutcome outcome;
    outcome.answer = mdlInteraktif::InteraktifListTo(snapshot.url, snapshot.user, snapshot.password,
                                                     mdlInteraktif::kListUnread);
    if (mdlInteraktif::EndsPoll(outcome.answer) ||
        mdlInteraktif::InteraktifParse(outcome.answer).recordCount() == 0) {
        return outcome;
    }
    try {
        // An answer kept already (or filed lately) is the same messages again: kept counts for both.
        InboxSpool(snapshot.spoolFolder).keep(outcome.answer);
        outcome.kept = true;
    } catch (const std::exception& failure) {
        outcome.keepFailure = failure.what();
    }
    return outcome;
}

void FileMessage(host::Folder& folder, std::string_view gsmNo, std::string_view tarih,
                 std::string_view mesaj) {
    const std::shared_ptr<host::MailItem> item = folder.items().addMail();
    if (!item) {
        throw host::HostError("Object variable not set");
    }
    item->setSubject(mdlInteraktif::kInboxSubject);
    item->setBody(mdlInteraktif::InboxItemBody(gsmNo, tarih, mesaj));
    item->save();
    item->move(folder);
}

FilingOutcome FileSpool(const InboxSpool& spool, host::Folder& folder, const std::function<void()>& yield) {
    FilingOutcome outcome;
    try {
        for (const SpoolEntry& entry : spool.pending()) {
            const std::vector<Message> messages = messagesOf(spool.read(entry));
            std::size_t done = 0;
            if (spool.filingBegan(entry)) {
                done = std::min(spool.filedCount(entry), messages.size());
                done += alreadyInFolder(folder, messages, done);
            }
            spool.setFiledCount(entry, done);
            // The count moves only past a committed batch: a crash before it leaves the batch's items in
            // the folder, found there by the next filing, or none of them.
            while (done < messages.size()) {
                const std::size_t to = std::min(messages.size(), done + kFilingBatch);
                fileBatch(folder, messages, done, to);
                outcome.filed += to - done;
                done = to;
                spool.setFiledCount(entry, done);
                if (yield) {
                    yield();
                }
            }
            spool.finish(entry);
        }
    } catch (const std::exception& failure) {
        outcome.complete = false;
        outcome.failure = failure.what();
    }
    return outcome;
}

FilingOutcome FileAnswer(std::string_view answer, host::Folder& folder, const std::function<void()>& yield) {
    FilingOutcome outcome;
    try {
        const std::vector<Message> messages = messagesOf(answer);
        for (std::size_t done = 0; done < messages.size();) {
            const std::size_t to = std::min(messages.size(), done + kFilingBatch);
            fileBatch(folder, messages, done, to);
            outcome.filed += to - done;
            done = to;
            if (yield) {
                yield();
            }
        }
    } catch (const std::exception& failure) {
        outcome.complete = false;
        outcome.failure = failure.what();
    }
    return outcome;
}

} // namespace inbox
