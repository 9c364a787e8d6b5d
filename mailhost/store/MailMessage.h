#pragma once

#include "hostapi/HostApi.h"
#include "mailhost/store/Maildir.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace mailstore {

class MailFolder;

// A mail item: one message file in a folder's Maildir, or a new item not saved yet. Subject and body are
// read from the file when first asked for. Bodies come back with CRLF line breaks, whatever the file has.
class MailMessage final : public host::Item,
                          public host::MailItem,
                          public std::enable_shared_from_this<MailMessage> {
public:
    // A new unsaved item of `folder`.
    explicit MailMessage(std::shared_ptr<MailFolder> folder);
    // The stored item `file` ("new/..." or "cur/...") of `folder`.
    MailMessage(std::shared_ptr<MailFolder> folder, maildir::OrderKey key, std::string file);

    host::ItemType type() const override { return host::MailItemType; }
    std::shared_ptr<host::MailItem> asMail() override { return shared_from_this(); }
    std::shared_ptr<host::ContactItem> asContact() override { return nullptr; }

    std::string subject() const override;
    // Line breaks in a subject become blanks: a header holds one line.
    void setSubject(const std::string& subject) override;
    std::string body() const override;
    void setBody(const std::string& body) override;
    // The key is the message's Message-ID: given to a new item, read from a stored one.
    std::string filingKey() const override;
    void setFilingKey(const std::string& key) override;
    // A new item is delivered into its folder's Maildir (through tmp/, flushed, then renamed into new/);
    // a stored item with changes is rewritten the same way over its own file. An unchanged one is left as it
    // is. Inside a delivery batch the file waits in tmp/ for the batch's commit (see DeliveryBatch).
    void save() override;
    // 0 saves, 1 drops unsaved changes; other modes are refused.
    void close(int saveMode) override;
    // Saves pending changes, then renames the file into the target folder's Maildir (an unsaved item is
    // delivered there directly) and returns this same item, now in the target. The target must be a mail
    // folder of the same store; moving into the item's own folder only saves.
    std::shared_ptr<host::MailItem> move(host::Folder& target) override;

    // The folder the item is in (or will be saved in).
    std::shared_ptr<MailFolder> folder() const { return m_folder; }
    bool isSaved() const { return m_stored; }
    // The message file; empty while the item is not saved.
    std::filesystem::path filePath() const;
    // When the item was delivered (its place in the folder's order); the epoch while it is not saved.
    std::chrono::system_clock::time_point deliveryTime() const;

private:
    friend class MailFolder;
    friend class DeliveryBatch;

    void load() const;

    std::shared_ptr<MailFolder> m_folder;
    bool m_stored = false;
    maildir::OrderKey m_key;
    mutable std::string m_file; // corrected when another program moved the file within the folder
    // Inside a delivery batch: the tmp/ file holding the item's latest version until the commit, and
    // whether that is a new item that is in no listing yet.
    std::filesystem::path m_pendingFile;
    bool m_pendingNew = false;

    mutable bool m_loaded = false;
    mutable std::string m_subject;
    mutable std::string m_body;
    mutable std::string m_messageId;
    bool m_subjectChanged = false;
    bool m_bodyChanged = false;
};

} // namespace mailstore
