#pragma once

#include "hostapi/HostApi.h"
#include "mailhost/store/Maildir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mailstore {

class ContactCard;
class MailMessage;
namespace detail {
struct StoreCore;
}

// One folder of the store: a Maildir of mail items, or a directory of .vcf contacts. Subfolders are the
// directories inside it (beside tmp/, new/ and cur/ for a Maildir) and hold the same item type. Listings
// are read from disk once, on first use, and kept up to date by what this store does; refresh() rereads
// them after other programs changed the folder.
class MailFolder final : public host::Folder, public std::enable_shared_from_this<MailFolder> {
public:
    // Made by the store: `relativePath` is the folder's directory under the store root, '/'-separated.
    MailFolder(std::shared_ptr<detail::StoreCore> core, std::weak_ptr<MailFolder> parent,
               std::string relativePath, std::string name, host::ItemType type);
    ~MailFolder() override;
    MailFolder(const MailFolder&) = delete;
    MailFolder& operator=(const MailFolder&) = delete;

    std::string name() const override;
    // For a contacts folder the "AddressBookName=" line of the `.folder` file in its directory, else its
    // name; a mail folder has none and refuses.
    std::string addressBookName() const override;
    host::ItemType defaultItemType() const override;
    host::Folders& folders() override;
    host::Items& items() override;
    // A mailstore::DeliveryBatch over the folder's store.
    std::unique_ptr<host::DeliveryBatch> beginDeliveryBatch() override;

    // The folder's directory relative to the store root, as change listeners receive it.
    const std::string& path() const { return m_path; }
    std::filesystem::path directory() const;
    // Nothing for a top-level folder.
    std::shared_ptr<MailFolder> parent() const { return m_parent.lock(); }

    // Subfolders sorted by name, letter case aside.
    std::vector<std::shared_ptr<MailFolder>> subfolders();
    // The subfolder with exactly this name; nothing when there is none.
    std::shared_ptr<MailFolder> subfolder(const std::string& name);
    // Creates a subfolder. Refused: an empty name, one that is no UTF-8, and one that equals an existing
    // subfolder's name in any letter case (file systems that ignore case and other mail programs would
    // take the two for one folder).
    std::shared_ptr<MailFolder> addSubfolder(const std::string& name);

    // A new unsaved mail item of this folder; a contacts folder refuses.
    std::shared_ptr<MailMessage> newMessage();

    // Forgets the listings, so that the next use reads the directory again. Item and folder objects
    // already handed out stay valid while their files and directories are there.
    void refresh();

private:
    friend class MailMessage;
    friend class DeliveryBatch;
    class FolderList;
    class ItemList;

    struct MessageEntry {
        maildir::OrderKey key;
        std::string file; // "new/<name>" or "cur/<name>:2,<flags>"
        std::weak_ptr<MailMessage> object;
    };

    void loadSubfolders();
    void loadMessages();
    void loadContacts();
    void ensureMaildir();
    int itemCount();
    std::shared_ptr<host::Item> itemAt(int index);

    // The message operations, called by MailMessage.
    // The file holding the item's latest version: the one waiting for a batch's commit, else its own.
    std::filesystem::path fileOf(const MailMessage& message);
    // The item's own file in new/ or cur/.
    std::filesystem::path visibleFileOf(const MailMessage& message);
    void deliver(MailMessage& message, const maildir::OrderKey& key, const std::string& bytes);
    void replace(MailMessage& message, const std::string& bytes);
    void moveHere(MailMessage& message);
    void insertEntry(MailMessage& message);
    void eraseEntry(MailMessage& message);
    std::vector<MessageEntry>::iterator findEntry(const MailMessage& message);

    std::shared_ptr<detail::StoreCore> m_core;
    std::weak_ptr<MailFolder> m_parent;
    std::string m_path;
    std::string m_name;
    host::ItemType m_type;
    std::unique_ptr<FolderList> m_folderList;
    std::unique_ptr<ItemList> m_itemList;

    bool m_subfoldersLoaded = false;
    std::vector<std::shared_ptr<MailFolder>> m_subfolders;
    bool m_messagesLoaded = false;
    std::vector<MessageEntry> m_messages; // in folder order: delivery time, then name
    bool m_contactsLoaded = false;
    std::vector<std::shared_ptr<ContactCard>> m_contacts;
    bool m_maildirReady = false;
};

} // namespace mailstore
