/*
 * Implements a mail item whose subject, body and Message-ID are read lazily from its message file
 * with mime::read, while edits wait in memory behind change flags until save() hands them to the
 * owning MailFolder. A new item is delivered under a fresh order key; a stored one is rewritten
 * only when its subject or body changed, after which its cached text is reread on next use.
 * close() and move() both go through save(), and move() then passes the file to the target
 * folder's moveHere().
 */
#include "mailhost/store/MailMessage.h"

#include "mailhost/store/MailFolder.h"
#include "mailhost/store/MimeText.h"
#include "mailhost/store/StoreCore.h"
#include "mailhost/store/TextUtil.h"

namespace mailstore {

// A new item counts as loaded, so the getters never try to read a file it does not have yet.
MailMessage::MailMessage(std::shared_ptr<MailFolder> folder) : m_folder(std::move(folder)), m_loaded(true) {}

MailMessage::MailMessage(std::shared_ptr<MailFolder> folder, maildir::OrderKey key, std::string file)
    : m_folder(std::move(folder)), m_stored(true), m_key(std::move(key)), m_file(std::move(file)) {}

void MailMessage::load() const {
    if (m_loaded) {
        return;
    }
    // Only fields without unsaved edits are taken from the file, so load() never overwrites what
    // the caller set; the Message-ID is always taken.
    mime::Content content = mime::read(m_folder->fileOf(*this));
    if (!m_subjectChanged) {
        m_subject = std::move(content.subject);
    }
    if (!m_bodyChanged) {
        m_body = std::move(content.body);
    }
    m_messageId = std::move(content.messageId);
    m_loaded = true;
}

std::string MailMessage::subject() const {
    // An edited subject is returned as it is, without touching the file.
    if (!m_subjectChanged) {
        load();
    }
    return m_subject;
}

void MailMessage::setSubject(const std::string& subject) {
    m_subject = text::singleLine(text::toUtf8(subject, "utf-8"));
    m_subjectChanged = true;
}

std::string MailMessage::body() const {
    if (!m_bodyChanged) {
        load();
    }
    return m_body;
}

void MailMessage::setBody(const std::string& body) {
    m_body = text::toUtf8(body, "utf-8");
    m_bodyChanged = true;
}

std::string MailMessage::filingKey() const {
    load();
    return m_messageId;
}

void MailMessage::setFilingKey(const std::string& key) {
    // A stored item's Message-ID lives in its file, which this setter does not rewrite.
    if (m_stored) {
        throw host::HostError("The filing key of a stored item cannot change.");
    }
    m_messageId = text::singleLine(key);
}

void MailMessage::save() {
    if (!m_stored) {
        // The composed message carries the same time the key holds, so its content and its place
        // in the folder order agree.
        maildir::OrderKey key = maildir::newUniqueName(std::chrono::system_clock::now());
        std::string bytes = mime::compose(m_subject, m_body, maildir::deliveryTimeOf(key), m_messageId);
        m_folder->deliver(*this, key, bytes);
    } else if (m_subjectChanged || m_bodyChanged) {
        // nullopt marks a part as unchanged for mime::rewrite; only an edited subject or body is
        // passed on.
        std::string bytes =
            mime::rewrite(m_folder->fileOf(*this), m_subjectChanged ? std::optional(m_subject) : std::nullopt,
                          m_bodyChanged ? std::optional(m_body) : std::nullopt);
        m_folder->replace(*this, bytes);
        // What was written comes back from the file in its stored form (line breaks as CRLF).
        m_loaded = false;
    }
    // Reached in every case, including an unchanged stored item, which is left on disk as it is.
    m_subjectChanged = false;
    m_bodyChanged = false;
}

void MailMessage::close(int saveMode) {
    if (saveMode == 0) {
        save();
        return;
    }
    if (saveMode != 1) {
        throw host::HostError("Close mode " + std::to_string(saveMode) + " is not supported.");
    }
    // A stored item just forgets its cache so the next getter rereads the file; a new item has no
    // file, so its text is emptied instead, while its filing key is kept.
    if (m_stored) {
        m_loaded = false;
    } else {
        m_subject.clear();
        m_body.clear();
    }
    m_subjectChanged = false;
    m_bodyChanged = false;
}

std::shared_ptr<host::MailItem> MailMessage::move(host::Folder& target) {
    auto* destination = dynamic_cast<MailFolder*>(&target);
    // Comparing the shared core tells whether both folders belong to one store.
    if (destination == nullptr || destination->m_core != m_folder->m_core) {
        throw host::HostError("The item can only be moved into a folder of its own store.");
    }
    if (destination->defaultItemType() != host::MailItemType) {
        throw host::HostError("The folder \"" + destination->name() + "\" holds no mail items.");
    }
    if (!m_stored) {
        // Pointing the unsaved item at the target first makes save() deliver it straight into that
        // folder.
        m_folder = destination->shared_from_this();
        save();
        return shared_from_this();
    }
    save();
    // Moving into the item's own folder stops after the save.
    if (destination != m_folder.get()) {
        destination->moveHere(*this);
    }
    return shared_from_this();
}

std::filesystem::path MailMessage::filePath() const {
    // An empty path, not a directory, is returned while the item is unsaved.
    return m_stored ? m_folder->directory() / m_file : std::filesystem::path();
}

std::chrono::system_clock::time_point MailMessage::deliveryTime() const {
    return m_stored ? maildir::deliveryTimeOf(m_key) : std::chrono::system_clock::time_point();
}

} // namespace mailstore
