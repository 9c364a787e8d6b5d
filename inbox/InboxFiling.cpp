#include "inbox/InboxFiling.h"

#include "gateway/Answers.h"
#include "hostapi/HostApi.h"
#include "inbox/mdlInteraktif.h"
#include "platform/xml/XmlDocument.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_set>

namespace inbox {

namespace {

// How many `name` elements the text closes: "</name>" and "<name/>" (with attributes or blanks, too).
// Answers escape "<" in their texts, so markup is all this finds.
std::size_t closedElements(std::string_view text, std::string_view name) {
    std::size_t closed = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        const bool end = at + 1 < text.size() && text[at + 1] == '/';
        const std::size_t nameAt = at + (end ? 2 : 1);
        if (text.substr(nameAt, name.size()) != name || nameAt + name.size() >= text.size()) {
            continue;
        }
        const char next = text[nameAt + name.size()];
        if (next != '>' && next != '/' && next != ' ' && next != '\t' && next != '\r' && next != '\n') {
            continue; // a longer name
        }
        const std::size_t close = text.find('>', nameAt);
        if (close == std::string_view::npos) {
            break; // the tag itself is cut
        }
        if (end || text[close - 1] == '/') {
            ++closed;
        }
    }
    return closed;
}

// A cut answer that never held a message: the beginning of "ok 08", of an error code or of nothing.
bool holdsNoAnswer(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return true;
    }
    text.remove_prefix(first);
    const auto startsAnswer = [text](std::string_view whole) {
        return whole.substr(0, text.size()) == text.substr(0, whole.size());
    };
    return startsAnswer(mdlInteraktif::kNoMessages) || startsAnswer(mdlInteraktif::kErrorPrefix) ||
           startsAnswer(gateway::code::Failed);
}

// Files messages[from, to) inside one delivery batch of the folder's store, so that they are flushed to
// disk together and appear together; nothing of them is kept when it fails.
void fileBatch(host::Folder& folder, const std::vector<Message>& messages, std::string_view identity,
               std::size_t from, std::size_t to) {
    const std::unique_ptr<host::DeliveryBatch> batch = folder.beginDeliveryBatch();
    for (std::size_t i = from; i < to; ++i) {
        FileMessage(folder, messages[i].gsmNo, messages[i].tarih, messages[i].mesaj, FilingKey(identity, i));
    }
    if (batch) {
        batch->commit();
    }
}

// How many of the messages from `from` on are items of the folder already: a filing cut short after a
// batch reached the folder but before its count was recorded. Items arrive in the order saved, so they
// are the first few after `from`; they are found by their filing keys among the newest items.
std::size_t arrivedAfter(host::Folder& folder, std::string_view identity, std::size_t total,
                         std::size_t from) {
    host::Items& items = folder.items();
    const int count = items.count();
    const std::size_t window =
        std::min({total - from, static_cast<std::size_t>(std::max(count, 0)), kFilingBatch});
    std::unordered_set<std::string> keys;
    for (std::size_t i = 0; i < window; ++i) {
        const auto item = items.item(count - static_cast<int>(i));
        if (const auto mail = item ? item->asMail() : nullptr) {
            keys.insert(mail->filingKey());
        }
    }
    std::size_t arrived = 0;
    for (std::size_t k = 0; k < window; ++k) {
        if (keys.count(FilingKey(identity, from + k)) != 0) {
            arrived = k + 1;
        }
    }
    return arrived;
}

// Files messages from `done` on in batches; `committed` is told after each batch.
void fileFrom(host::Folder& folder, const std::vector<Message>& messages, std::string_view identity,
              std::size_t done, FilingOutcome& outcome, const std::function<void(std::size_t)>& committed,
              const std::function<void()>& yield) {
    while (done < messages.size()) {
        const std::size_t to = std::min(messages.size(), done + kFilingBatch);
        fileBatch(folder, messages, identity, done, to);
        if (outcome.filed == 0) {
            outcome.firstSender = messages[done].gsmNo;
        }
        outcome.filed += to - done;
        done = to;
        committed(done);
        if (yield) {
            yield();
        }
    }
}

} // namespace

std::string FilingKey(std::string_view identity, std::size_t index) {
    return "sms." + std::string(identity) + "." + std::to_string(index) + "@tavrilo.invalid";
}

std::vector<Message> MessagesOf(std::string_view answer, bool cut) {
    std::vector<Message> messages;
    if (answer == mdlInteraktif::kNoMessages) {
        return messages;
    }
    xml::Document document;
    const bool whole = cut ? document.loadPartialXml(answer) : document.loadXml(answer);
    const std::vector<xml::Node> dates = document.selectNodes("//msgdate");
    const std::vector<xml::Node> bodies = document.selectNodes("//msgbody");
    const std::vector<xml::Node> numbers = document.selectNodes("//gsmno");
    std::size_t complete = bodies.size();
    if (!whole) {
        // Of a cut answer, the messages whose elements are all closed; a name the answer never uses is
        // no message's.
        complete = std::min(complete, closedElements(answer, "msgbody"));
        if (!numbers.empty()) {
            complete = std::min(complete, closedElements(answer, "gsmno"));
        }
        if (!dates.empty()) {
            complete = std::min(complete, closedElements(answer, "msgdate"));
        }
    }
    const auto textAt = [](const std::vector<xml::Node>& nodes, std::size_t i) {
        return i < nodes.size() ? nodes[i].text() : std::string();
    };
    messages.reserve(complete);
    for (std::size_t i = 0; i < complete; ++i) {
        messages.push_back({textAt(numbers, i), textAt(dates, i), bodies[i].text()});
    }
    return messages;
}

FetchOutcome FetchIntoSpool(const PollSnapshot& snapshot) {
    FetchOutcome outcome;
    const InboxSpool spool(snapshot.spoolFolder);
    IncomingAnswer incoming(spool);
    outcome.answer = mdlInteraktif::InteraktifPostTo(
        snapshot.url,
        mdlInteraktif::ListRequestBody(snapshot.user, snapshot.password, mdlInteraktif::kListUnread),
        [&incoming](std::string_view bytes) { incoming.append(bytes); });
    const std::string& answer = outcome.answer;
    if (answer == gateway::code::Failed) {
        // Broken off while it came: the service may have marked every message of it read.
        if (incoming.received() > 0) {
            try {
                incoming.cut();
                outcome.kept = true;
            } catch (const std::exception& failure) {
                outcome.keepFailure = failure.what();
            }
        } else {
            incoming.discard();
        }
        return outcome;
    }
    if (mdlInteraktif::EndsPoll(answer)) {
        incoming.discard();
        return outcome;
    }
    xml::Document document;
    if (!document.loadXml(answer)) {
        try {
            outcome.rejected = incoming.reject(answer);
        } catch (const std::exception& failure) {
            outcome.keepFailure = failure.what();
        }
        return outcome;
    }
    outcome.messages = document.selectNodes("//msgbody").size();
    if (outcome.messages == 0) {
        incoming.discard();
        return outcome;
    }
    try {
        incoming.complete(answer);
        outcome.kept = true;
    } catch (const std::exception& failure) {
        outcome.keepFailure = failure.what();
    }
    return outcome;
}

void FileMessage(host::Folder& folder, std::string_view gsmNo, std::string_view tarih, std::string_view mesaj,
                 const std::string& filingKey) {
    const std::shared_ptr<host::MailItem> item = folder.items().addMail();
    if (!item) {
        throw host::HostError("Object variable not set");
    }
    item->setSubject(mdlInteraktif::kInboxSubject);
    item->setBody(mdlInteraktif::InboxItemBody(gsmNo, tarih, mesaj));
    if (!filingKey.empty()) {
        item->setFilingKey(filingKey);
    }
    item->save();
    item->move(folder);
}

FilingOutcome FileSpool(const InboxSpool& spool, const SpoolLock& lock, host::Folder& folder,
                        const std::function<void()>& yield) {
    (void)lock; // held by the caller for as long as this runs
    FilingOutcome outcome;
    try {
        spool.recover();
        for (const SpoolEntry& entry : spool.pending()) {
            const std::string text = spool.read(entry);
            const std::vector<Message> messages = MessagesOf(text, entry.cut);
            if (messages.empty()) {
                if (entry.cut && !holdsNoAnswer(text)) {
                    outcome.rejected.push_back(spool.rejectEntry(entry));
                } else {
                    spool.finish(entry);
                }
                continue;
            }
            std::size_t done = 0;
            if (spool.filingBegan(entry)) {
                done = std::min(spool.filedCount(entry), messages.size());
                done += arrivedAfter(folder, entry.identity, messages.size(), done);
            }
            spool.setFiledCount(entry, done);
            // The count moves only past a committed batch: a crash before it leaves the batch's items in
            // the folder, found there by their keys at the next filing, or none of them.
            fileFrom(
                folder, messages, entry.identity, done, outcome,
                [&spool, &entry](std::size_t filed) { spool.setFiledCount(entry, filed); }, yield);
            spool.finish(entry);
        }
    } catch (const std::exception& failure) {
        outcome.complete = false;
        outcome.failure = failure.what();
    }
    return outcome;
}

FilingOutcome FileHeld(HeldAnswer& held, host::Folder& folder, const std::function<void()>& yield) {
    FilingOutcome outcome;
    try {
        const std::vector<Message> messages = MessagesOf(held.answer);
        fileFrom(
            folder, messages, held.identity, std::min(held.filed, messages.size()), outcome,
            [&held](std::size_t filed) { held.filed = filed; }, yield);
    } catch (const std::exception& failure) {
        outcome.complete = false;
        outcome.failure = failure.what();
    }
    return outcome;
}

} // namespace inbox
